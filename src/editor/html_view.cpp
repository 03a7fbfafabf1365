#include "editor/html_view.h"

#include "editor/attachment_pane.h"
#include "store/format.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <cctype>
#include <string_view>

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

// Shown pages come from the temporary folder and reach nothing outside this computer:
// a page kept in a library cannot send what it reads anywhere.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
            scheme != QLatin1String("about") && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

// A link the user clicks in a shown page opens in the desktop's browser.
class ViewPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked && !url.isLocalFile()) {
            QDesktopServices::openUrl(url);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

QWebEngineProfile* viewProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
        p->setUrlRequestInterceptor(new LocalOnly(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        return p;
    }();
    return profile;
}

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
    setPage(new ViewPage(viewProfile(), this));
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Pages kept in a library without a declared charset are in the library's code page.
    page()->settings()->setDefaultTextEncoding(QStringLiteral("GBK"));
    setUrl(QUrl(QStringLiteral("about:blank")));
    hide();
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
        return;
    }
    if (editor_)
        editor_->hide();
    show();
    const int target = HtmlTarget;
    const std::string path = pane_.extractToTemp(target);
    if (isPageName(list->at(target).Name)) {
        for (int row = 0; row < list->size(); ++row) {
            if (row == target)
                continue;
            pane_.extractToTemp(row);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    setUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

}  // namespace ovk
