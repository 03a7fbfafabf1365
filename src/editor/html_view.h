// HtmlView: the web view that takes the article editor's place for a title whose page
// or picture is among its attachments. The main window decides when (HtmlViewAction,
// its idle update calls chooseView); the view extracts what it shows.
#pragma once

#include "store/attachment_list.h"

#include <QWebEngineView>

#include <functional>

class QAction;

namespace ovk {

class AttachmentPane;

// Which attachment the HTML view shows: the first .htm/.html entry; else the first
// picture or page (.gif .jpg .jpeg .swf .mht .eml); else the first .doc, which never
// switches the view by itself.
struct HtmlTargetChoice {
    int index = -1;
    bool documentOnly = false;
    bool found() const { return index >= 0; }
};
HtmlTargetChoice chooseHtmlTarget(const AttachmentList& list);

// True when the attachment name ends in .htm or .html (any case).
bool isPageName(const std::string& gbkName);

class THtmlView : public QWebEngineView {
    Q_OBJECT
public:
    // Shows attachments of `pane`'s list, extracted to its temporary folder.
    explicit THtmlView(AttachmentPane& pane, QWidget* parent = nullptr);

    // The widget the view takes turns with (the article editor).
    void setEditor(QWidget* editor) { editor_ = editor; }
    // Told whether the ruler is wanted: only with the view off and an RTF article.
    std::function<void(bool)> showRuler;

    // HtmlTarget: the list index of the attachment the view shows, or -1.
    int HtmlTarget = -1;

    // The idle update of HtmlViewAction: chooses the target and enables the action. Once
    // per shown title (`titleChangePending`, cleared here) it also switches: on when the
    // target is a page or picture and the article is empty, else off.
    void chooseView(QAction* htmlViewAction, bool& titleChangePending, bool articleEmpty,
                    int recordKind);
    // HtmlViewActionExecute: `on` brings the view to the front with the target extracted
    // (for a page, the title's other attachments beside it); off brings the editor back
    // and shows "about:blank".
    void HtmlViewActionExecute(bool on, int recordKind);
    bool viewOn() const { return on_; }

private:
    AttachmentPane& pane_;
    QWidget* editor_ = nullptr;
    bool on_ = false;
};

}  // namespace ovk
