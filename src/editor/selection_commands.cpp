/*
 * Copies text selected in the article editor or the HTML view into the selected title's name,
 * author field or keywords field, and builds the editor's right-button menu. The constructor
 * creates one window action per row of kSetCommands, plus a separate menu item per action that
 * runs the same handler. preparePopupMenu refills the menu on every right-button release and
 * enables the three items together. Each of the three handlers reads sourceText and stops unless
 * mayChangeTitle holds. Author and keywords go into the form's edit fields and mark the record
 * dirty, while the title is handed to the tree commands' edit handler.
 */
#include "editor/selection_commands.h"

#include "editor/gbk_text.h"
#include "editor/html_view.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/tree_commands.h"
#include "frame/catalogue.h"
#include "transfer/title_text.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

namespace ovk {

namespace {


// One row per set command: the window action's object name, the menu item's object name, caption,
// hint, shortcut, and the handler that both of them run.
struct SetCommand {
    const char* action;
    const char* item;  // its entry in the editor's right-button menu
    const char* caption;
    const char* hint;
    QKeyCombination key;
    void (SelectionCommands::*run)();
};

const SetCommand kSetCommands[] = {
    {"SetTitleAction", "SetTitlePopMenuItem", "设为标题", "将所选的文字设为标题",
     Qt::CTRL | Qt::Key_T, &SelectionCommands::SetTitlePopMenuItemClick},
    {"SetIndexAction", "SetIndexPopMenuItem", "设为关键字", "将所选的文字设为关键字",
     Qt::CTRL | Qt::Key_K, &SelectionCommands::SetIndexPopMenuItemClick},
    {"SetAuthorAction", "SetAuthorPopMenuItem", "设为作者", "将所选的文字设为作者",
     Qt::CTRL | Qt::Key_E, &SelectionCommands::SetAuthorPopMenuItemClick},
};

// The editor's right-button menu in its order; null is a separator. Commands the window
// does not have are left out.
const char* const kPopupCommands[] = {"CutAction",      "CopyAction",  "PasteAction",
                                      "SelAllAction",   nullptr,       "DelSpaceAction",
                                      "CParaAction"};

}  // namespace

// Worked: keywords "a&b" and source "  c" give "a&b&c"; keywords "a&" and source "c" give "a&c"; a
// source of blanks only returns the keywords as they are.
std::optional<std::string> appendKeyword(std::string_view keywords, std::string_view source) {
    // Together they must stay within what the record holds.
    if (keywords.size() + source.size() > kKeywordsLimit)
        return std::nullopt;
    // The limit is checked on the raw sizes, before the leading bytes are dropped and before any
    // separator is added.
    size_t start = 0;
    while (start < source.size() && static_cast<unsigned char>(source[start]) >= 1 &&
           static_cast<unsigned char>(source[start]) <= 32)
        ++start;
    std::string result(keywords);
    if (start == source.size())
        return result;
    if (!result.empty() && result.back() != '&')
        result += '&';
    result += source.substr(start);
    return result;
}

SelectionCommands::SelectionCommands(TOvkForm& form) : QObject(&form), form_(form) {
    popup_ = new QMenu(&form_);
    popup_->setObjectName(QStringLiteral("RichEditPopupMenu"));
    // Filled in table order, so items 0, 1 and 2 are the title, keywords and author items.
    QAction* items[3];
    int i = 0;
    for (const SetCommand& c : kSetCommands) {
        auto* a = new QAction(QString::fromUtf8(c.caption), &form_);
        a->setObjectName(QLatin1String(c.action));
        a->setToolTip(QString::fromUtf8(c.hint));
        a->setStatusTip(QString::fromUtf8(c.hint));
        a->setShortcut(QKeySequence(c.key));
        a->setProperty("tag", 0);  // needs a writable library
        connect(a, &QAction::triggered, this, c.run);
        // Added to the form so that its shortcut is active in the form's window.
        form_.addAction(a);

        // The menu's own item, so that its enabled state follows the editor's selection
        // without touching the command.
        auto* item = new QAction(a->text(), this);
        item->setObjectName(QLatin1String(c.item));
        // Keeps the menu item's caption equal to the action's whenever the action changes.
        connect(a, &QAction::changed, item, [a, item] { item->setText(a->text()); });
        connect(item, &QAction::triggered, this, c.run);
        items[i++] = item;
    }
    setTitleItem_ = items[0];
    setIndexItem_ = items[1];
    setAuthorItem_ = items[2];
    connect(form_.richEdit(), &TRichEdit::mouseUp, this, &SelectionCommands::RichEditMouseUp);
}

QString SelectionCommands::sourceText() const {
    // HtmlViewAction may be absent from the form; in that case the editor's selection is used.
    QAction* view = form_.action(QStringLiteral("HtmlViewAction"));
    if (view && view->isChecked())
        return form_.htmlView()->selectedText();
    return form_.richEdit()->selectedText();
}

bool SelectionCommands::mayChangeTitle() const {
    const OpenLibrary& lib = form_.library();
    return lib.writable() && lib.selected() && !lib.isRecycleBin(lib.selected());
}

void SelectionCommands::SetTitlePopMenuItemClick() {
    const QString source = sourceText();
    if (source.isEmpty() || !mayChangeTitle())
        return;
    // A selection of blanks only would leave the title without text.
    if (CleanTitleText(toGbk(source)).empty())
        return;
    // The uncleaned selection is passed on; CleanTitleText only served the check above.
    form_.treeCommands()->TreeViewEdited(form_.library().selected(), source);
}

void SelectionCommands::SetAuthorPopMenuItemClick() {
    const QString source = sourceText();
    if (source.isEmpty() || !mayChangeTitle())
        return;
    // The edit takes no more than the record holds: the first 15 bytes, on a character
    // boundary.
    if (auto* author = form_.findChild<QLineEdit*>(QStringLiteral("ContextAuthorEdit")))
        author->setText(fromGbk(cutText(toGbk(source), kAuthorLimit)));
    // Runs whether or not ContextAuthorEdit was found.
    form_.library().library()->SetRecordDirty(true);
}

void SelectionCommands::SetIndexPopMenuItemClick() {
    const QString source = sourceText();
    auto* index = form_.findChild<QLineEdit*>(QStringLiteral("ContextIndexEdit"));
    // Unlike the author command, a missing keywords field stops this command before anything is
    // marked dirty.
    if (source.isEmpty() || !index || !mayChangeTitle())
        return;
    const std::optional<std::string> keywords = appendKeyword(toGbk(index->text()), toGbk(source));
    if (!keywords) {
        QMessageBox::warning(&form_, msgText(MsgAppTitle), msgText(MsgKeywordsTooLong));
        return;
    }
    if (*keywords == toGbk(index->text()))
        return;  // only blanks and control characters were selected
    // The separator may take the last byte: the field keeps what it holds.
    index->setText(fromGbk(cutText(*keywords, kKeywordsLimit)));
    form_.library().library()->SetRecordDirty(true);
}

QMenu* SelectionCommands::preparePopupMenu() {
    // Rebuilt on every opening, so actions the window lacks are skipped and the three set items
    // come last.
    popup_->clear();
    for (const char* name : kPopupCommands) {
        if (!name) {
            popup_->addSeparator();
        } else if (QAction* a = form_.action(QLatin1String(name))) {
            popup_->addAction(a);
        }
    }
    // All three items share one state: the editor must have selected text and SetTitleAction must
    // be enabled. The HTML view's selection is not consulted here.
    const bool enabled = !form_.richEdit()->selectedText().isEmpty() &&
                         form_.action(QStringLiteral("SetTitleAction"))->isEnabled();
    const QAction* sources[] = {form_.action(QStringLiteral("SetTitleAction")),
                                form_.action(QStringLiteral("SetIndexAction")),
                                form_.action(QStringLiteral("SetAuthorAction"))};
    QAction* items[] = {setTitleItem_, setIndexItem_, setAuthorItem_};
    for (int i = 0; i < 3; ++i) {
        items[i]->setText(sources[i]->text());  // the language of the commands
        items[i]->setEnabled(enabled);
        popup_->addAction(items[i]);
    }
    return popup_;
}

void SelectionCommands::RichEditMouseUp(QMouseEvent* event) {
    if (event->button() != Qt::RightButton)
        return;
    // Opened without blocking, at the release point in screen coordinates.
    preparePopupMenu()->popup(event->globalPosition().toPoint());
}

}  // namespace ovk
