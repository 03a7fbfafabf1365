// CaptureCommands: StoreCapture, turning captured content into library data.
#include "capture/capture_commands.h"

#include "capture/html_format.h"
#include "capture/page_collector.h"
#include "editor/attachment_pane.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "store/format.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

namespace ovk {

namespace {

// The wait cursor for as long as the scope lasts.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Players of sound files that return at once when started on their own.
const char* const kSoundPlayers[] = {"paplay", "pw-play", "aplay"};

}  // namespace

TitleNode* CaptureCommands::newTitle(int placement, const std::string& text, int icon) {
    TreeOperations& ops = form_.treeCommands()->operations();
    TitleNode* selected = form_.library().selected();
    TreeOperations::NewTitlePlace place = TreeOperations::NewTitlePlace::FirstSibling;
    if (placement == PlaceFirstChild && ops.mayEdit(selected))
        place = TreeOperations::NewTitlePlace::FirstChild;
    else if (placement == PlaceLastSibling && selected)
        place = TreeOperations::NewTitlePlace::LastSibling;
    // The kind button only: the title left is stored with its own kind.
    if (auto* plain = form_.findChild<QToolButton*>(QStringLiteral("PlainTxtSpeedBtn")))
        plain->setChecked(true);
    TitleNode* node = ops.addTitle(selected, place, text, icon);
    return node && form_.library().selected() == node ? node : nullptr;
}

void CaptureCommands::StoreCapture(int format, const std::string& data, int placement) {
    if (!form_.library().writable())
        return;
    {
        WaitCursor wait;
        if (format == CaptureHtml)
            storeHtml(data, placement);
        else
            storeText(data, placement);
        form_.setTitleChangePending();
    }
    TreeOperations& ops = form_.treeCommands()->operations();
    ops.autoSort = form_.settings().AutoSort;
    ops.AutoSortSiblings();
    form_.refreshStatusBar();
    playSuccessSound();
}

void CaptureCommands::storeText(const std::string& text, int placement) {
    TRichEdit* edit = form_.richEdit();
    if (!makesNewTitle(placement)) {
        if (!form_.library().selected())
            return;
        const int at = placement == PlaceArticleStart ? 0
                       : placement == PlaceArticleCaret ? edit->selectionStart()
                                                        : edit->length();
        edit->select(at, 0);
        edit->replaceSelection(fromGbk(text));
        edit->setModified(true);
        return;
    }
    const TAppIni& ini = form_.settings();
    const std::string title = clipTitle(text, ini.ClipTitleChecked, ini.ClipTitleLength);
    if (!newTitle(placement, title, IconText))
        return;
    if (auto* label = form_.findChild<QLabel*>(QStringLiteral("TitleLabel")))
        label->setText(fromGbk(title));
    edit->setText(fromGbk(text));
    edit->setModified(true);
}

void CaptureCommands::storeHtml(const std::string& htmlFormat, int placement) {
    if (!makesNewTitle(placement))
        placement = PlaceFirstSibling;  // a page always becomes a title of its own
    const CapturedPage page = readHtmlFormat(htmlFormat);
    TitleNode* node = newTitle(placement, std::string(), IconHtml);
    if (!node)
        return;
    TOvkObject* lib = form_.library().library();
    const int level = form_.settings().CompressLevel;
    PageCollector collector(
        page.sourceAddress,
        {[lib, level](std::string& content, const std::string& name) {
             lib->AddAttachment(content, name, level);
         },
         [this](int wParam, int lParam) { form_.ProgressMessage(wParam, lParam); },
         [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }});
    form_.ProgressMessage(1, 1);
    struct ProgressEnd {
        TOvkForm& form;
        ~ProgressEnd() { form.ProgressMessage(-1, 1); }
    } progressEnd{form_};
    try {
        collector.CollectPage(page.page, 0);
    } catch (...) {
        lib->SetAttachmentsDirty(true);  // what was stored before the failure stays
        throw;
    }
    lib->SetAttachmentsDirty(true);
    node->text = collector.title();
    form_.treeModel()->nodeChanged(node);
    if (auto* label = form_.findChild<QLabel*>(QStringLiteral("TitleLabel")))
        label->setText(fromGbk(collector.title()));
    form_.attachmentPane()->titleShown();  // the tab caption with the count
}

void CaptureCommands::playSuccessSound() const {
    const QString file = QString::fromStdString(form_.settings().DragSuccessSound);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    for (const char* player : kSoundPlayers) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(player));
        if (!program.isEmpty()) {
            QProcess::startDetached(program, {QFileInfo(file).absoluteFilePath()});
            return;
        }
    }
}

}  // namespace ovk
