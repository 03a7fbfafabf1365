// The commands that take selected text as the selected title's text, author or keywords
// (SetTitleAction, SetAuthorAction, SetIndexAction), and the article editor's right-button
// menu RichEditPopupMenu that offers them beside the clipboard commands and two Chinese
// text tools.
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMouseEvent;
class QPoint;

namespace ovk {

class TOvkForm;

// The keywords `keywords` (code page 936 bytes) with `source` appended as one more keyword:
// leading bytes 1 to 32 of `source` dropped, "&" between the two unless `keywords` is empty
// or already ends with "&"; `keywords` unchanged when nothing is left of `source`. Nothing
// when the two together have 52 bytes or more.
std::optional<std::string> appendKeyword(std::string_view keywords, std::string_view source);

class SelectionCommands : public QObject {
    Q_OBJECT
public:
    // Creates the three actions (children of `form`, tag 0: they need a writable
    // library) and the editor's right-button menu.
    explicit SelectionCommands(TOvkForm& form);

    // The text the commands take: the selection of the page the HTML view shows while
    // HtmlViewAction is checked, else the editor's selected text.
    QString sourceText() const;

    void SetTitlePopMenuItemClick();
    void SetAuthorPopMenuItemClick();
    void SetIndexPopMenuItemClick();

    // RichEditMouseUp: the right button opens the editor's menu at the mouse.
    void RichEditMouseUp(QMouseEvent* event);
    // Fills RichEditPopupMenu with the commands the window has and sets the enabled state
    // of its three set items; RichEditMouseUp calls it before the menu opens.
    QMenu* preparePopupMenu();

private:
    // A writable library is open and a title other than the recycle bin is selected.
    bool mayChangeTitle() const;

    TOvkForm& form_;
    QMenu* popup_;
    QAction* setTitleItem_;
    QAction* setIndexItem_;
    QAction* setAuthorItem_;
};

}  // namespace ovk
