// HtmlView: the web view that takes the article editor's place for a title whose page
// or picture is among its attachments. The main window decides when (HtmlViewAction,
// its idle update calls chooseView); the view extracts what it shows.
//
// A page kept in a library is not trusted: it reads only the copies extracted for it
// (served under a scheme of the program's own, one host per shown page), reaches no
// other file and no network, and a link leaves the program, for the desktop's browser,
// only when the user clicked it.
#pragma once

#include "store/attachment_list.h"

#include <QElapsedTimer>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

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

    // Opens a link the user clicked to a place outside the library (http, https,
    // mailto): the desktop's browser.
    std::function<void(const QUrl&)> openOutside;

    ~THtmlView() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands `url` to openOutside when it is the link the user clicked a moment ago.
    void followOutside(const QUrl& url);
    // Shows the first of `copies`, which it may read all, under a host of its own.
    void showShared(const std::vector<std::string>& copies);
    void stopSharing();

    AttachmentPane& pane_;
    QWidget* editor_ = nullptr;
    bool on_ = false;
    QString sharedHost_;  // the host the shown page's files are served under
    // The link under the mouse (as the page reports it), at the last press, and at the
    // last click whose press and release were on the same link, with its time.
    QString hoveredLink_, pressedLink_, clickedLink_;
    QElapsedTimer clickTime_;
};

}  // namespace ovk
