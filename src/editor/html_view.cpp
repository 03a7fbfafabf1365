#include "editor/html_view.h"

#include "editor/attachment_files.h"
#include "editor/attachment_pane.h"
#include "store/format.h"

#include <QAction>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk {
namespace {

enum class Viewable { None, Page, Picture, Document };

std::string lowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c < 0x80 ? std::tolower(c) : c); });
    return ext;
}

Viewable viewable(const std::string& name) {
    const std::string ext = lowerExtension(name);
    if (ext == ".htm" || ext == ".html")
        return Viewable::Page;
    for (std::string_view e : {".gif", ".jpg", ".jpeg", ".swf", ".mht", ".eml"})
        if (ext == e)
            return Viewable::Picture;
    return ext == ".doc" ? Viewable::Document : Viewable::None;
}

// The scheme shown pages are served under: ovkpage://<host>/<file>, one host per page.
constexpr char kPageScheme[] = "ovkpage";

// The web engine takes new schemes only before the application object exists: every
// program that links the view has it registered before its main() runs.
const bool kPageSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A page's scripts may read its own files, and nothing of another host.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Answers the page scheme: a host names the files shared for one shown page.
class PageScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Serves `files` under a new host, which it returns.
    QString share(PageFiles files) {
        QString host;
        do
            host = QString::number(QRandomGenerator::system()->generate64(), 16);
        while (shared_.count(host));
        shared_.emplace(host, std::move(files));
        return host;
    }
    void withdraw(const QString& host) { shared_.erase(host); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const auto files = shared_.find(url.host());
        if (files == shared_.end() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString name = url.path(QUrl::FullyDecoded).mid(1);
        const std::string path = files->second.find(QFile::encodeName(name).toStdString());
        auto* file = new QFile(QFile::decodeName(path.c_str()));
        connect(job, &QObject::destroyed, file, &QObject::deleteLater);
        if (path.empty() || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        job->reply(type.name().toLatin1(), file);
    }

private:
    std::map<QString, PageFiles> shared_;
};

// True for what a shown page may load or navigate to: its own scheme, and what a page
// makes of itself (data, blob, about:blank).
bool withinPages(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String(kPageScheme) || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

// Every other request of a page is refused: no file of this computer, nothing of the
// network.
class PagesOnly : public QWebEngineUrlRequestInterceptor {
public:
    PagesOnly(std::function<bool(const QUrl&)> allowed, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), allowed_(std::move(allowed)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!allowed_(info.requestUrl()))
            info.block(true);
    }

private:
    std::function<bool(const QUrl&)> allowed_;
};

// A page stays among the shown pages; a link out of them is offered to `outside`.
class ViewPage : public QWebEnginePage {
public:
    ViewPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> outside,
             QObject* parent)
        : QWebEnginePage(profile, parent), outside_(std::move(outside)) {
        setUrlRequestInterceptor(
            new PagesOnly([this](const QUrl& url) { return allowed(url); }, this));
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    if (allowed(request.requestedUrl()))
                        request.openIn(this);
                    else
                        outside_(request.requestedUrl());
                });
    }

    // The saved web archive (.mht, .eml) shown, if any: the engine opens an archive only
    // as a local file, and runs none of its scripts.
    QUrl archive;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (allowed(url))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        if (type == NavigationTypeLinkClicked)
            outside_(url);
        return false;
    }

private:
    bool allowed(const QUrl& url) const {
        return withinPages(url) || (!archive.isEmpty() && url == archive);
    }

    std::function<void(const QUrl&)> outside_;
};

// The profile of every HTML view (off the record) and the server of its pages.
struct ViewProfile {
    QWebEngineProfile* profile;
    PageScheme* pages;
};

const ViewProfile& viewProfile() {
    static const ViewProfile made = [] {
        auto* profile = new QWebEngineProfile(QCoreApplication::instance());
        auto* pages = new PageScheme(profile);
        profile->installUrlSchemeHandler(kPageScheme, pages);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        return ViewProfile{profile, pages};
    }();
    return made;
}

// How long after the user's click the page's navigation to the clicked link may come.
constexpr int kClickMs = 3000;

}  // namespace

HtmlTargetChoice chooseHtmlTarget(const AttachmentList& list) {
    int picture = -1, document = -1;
    for (int i = 0; i < list.size(); ++i) {
        switch (viewable(list.at(i).Name)) {
        case Viewable::Page: return {i, false};
        case Viewable::Picture:
            if (picture < 0)
                picture = i;
            break;
        case Viewable::Document:
            if (document < 0)
                document = i;
            break;
        case Viewable::None: break;
        }
    }
    if (picture >= 0)
        return {picture, false};
    return {document, document >= 0};
}

bool isPageName(const std::string& gbkName) { return viewable(gbkName) == Viewable::Page; }

THtmlView::THtmlView(AttachmentPane& pane, QWidget* parent) : QWebEngineView(parent), pane_(pane) {
    setObjectName(QStringLiteral("HtmlView"));
    openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setPage(new ViewPage(viewProfile().profile, [this](const QUrl& url) { followOutside(url); },
                         this));
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Pages kept in a library without a declared charset are in the library's code page.
    settings->setDefaultTextEncoding(QStringLiteral("GBK"));
    connect(page(), &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { hoveredLink_ = url; });
    setUrl(QUrl(QStringLiteral("about:blank")));
    hide();
}

THtmlView::~THtmlView() { stopSharing(); }

// The page is drawn, and takes the mouse, in a child the engine makes (and may make
// again): each is watched for the user's clicks.
bool THtmlView::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool THtmlView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        pressedLink_ = hoveredLink_;
    } else if (event->type() == QEvent::MouseButtonRelease && !hoveredLink_.isEmpty() &&
               hoveredLink_ == pressedLink_) {
        clickedLink_ = hoveredLink_;
        clickTime_.start();
    }
    return QWebEngineView::eventFilter(watched, event);
}

void THtmlView::followOutside(const QUrl& url) {
    // A script can make and click links, or send the page anywhere, at any time; it
    // cannot move the user's mouse.
    const bool clicked = !clickedLink_.isEmpty() && QUrl(clickedLink_) == url &&
                         clickTime_.isValid() && clickTime_.elapsed() < kClickMs;
    const QString scheme = url.scheme();
    if (!clicked || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                      scheme == QLatin1String("mailto")))
        return;
    clickedLink_.clear();
    openOutside(url);
}

void THtmlView::stopSharing() {
    if (!sharedHost_.isEmpty())
        viewProfile().pages->withdraw(std::exchange(sharedHost_, QString()));
}

void THtmlView::chooseView(QAction* htmlViewAction, bool& titleChangePending, bool articleEmpty,
                           int recordKind) {
    const AttachmentList* list = pane_.attachments();
    const HtmlTargetChoice choice = list ? chooseHtmlTarget(*list) : HtmlTargetChoice{};
    HtmlTarget = choice.index;
    htmlViewAction->setEnabled(choice.found());
    if (!titleChangePending)
        return;
    titleChangePending = false;
    const bool on = choice.found() && !choice.documentOnly && articleEmpty;
    htmlViewAction->setChecked(on);
    try {
        HtmlViewActionExecute(on, recordKind);
    } catch (const StoreError&) {
        htmlViewAction->setChecked(false);
        HtmlViewActionExecute(false, recordKind);
    }
}

void THtmlView::HtmlViewActionExecute(bool on, int recordKind) {
    const AttachmentList* list = pane_.attachments();
    if (!list || HtmlTarget < 0 || HtmlTarget >= list->size())
        on = false;
    on_ = on;
    if (showRuler)
        showRuler(!on && (recordKind == KindRtfOld || recordKind == KindRtf));
    if (!on) {
        if (editor_)
            editor_->show();
        hide();
        setUrl(QUrl(QStringLiteral("about:blank")));
        stopSharing();
        return;
    }
    if (editor_)
        editor_->hide();
    show();
    const int target = HtmlTarget;
    std::vector<std::string> copies{pane_.extractToTemp(target)};
    if (isPageName(list->at(target).Name)) {
        for (int row = 0; row < list->size(); ++row) {
            if (row == target)
                continue;
            copies.push_back(pane_.extractToTemp(row));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    stopSharing();
    clickedLink_.clear();
    auto* shown = static_cast<ViewPage*>(page());
    shown->archive.clear();
    const std::string ext = lowerExtension(list->at(target).Name);
    if (copies.front().empty()) {  // no temporary folder: nothing to show
        setUrl(QUrl(QStringLiteral("about:blank")));
    } else if (ext == ".mht" || ext == ".eml") {
        shown->archive = QUrl::fromLocalFile(QFile::decodeName(copies.front().c_str()));
        setUrl(shown->archive);
    } else {
        showShared(copies);
    }
}

void THtmlView::showShared(const std::vector<std::string>& copies) {
    sharedHost_ = viewProfile().pages->share(PageFiles(copies));
    QUrl url;
    url.setScheme(QLatin1String(kPageScheme));
    url.setHost(sharedHost_);
    url.setPath(u'/' + QFile::decodeName(
                           std::filesystem::path(copies.front()).filename().string().c_str()));
    setUrl(url);
}

}  // namespace ovk
