/*
 * Builds either the find or the replace dialog from one constructor: a grid of text boxes and the
 * two option boxes, beside a column of buttons. The buttons only emit findNext, replaceOne,
 * replaceAll or reject; the dialog does no searching itself, and callers read the texts and
 * options through the getters. Because the dialog is modeless, closed is emitted from done, so the
 * owner learns of every way it is hidden.
 */
#include "editor/find_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovk {

TFindDialog::TFindDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
    const bool replacing = kind == Kind::Replace;
    setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replacing ? QStringLiteral("替换") : QStringLiteral("查找"));
    // Non-modal: the editor keeps taking input while the dialog is shown.
    setModal(false);

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto* grid = new QGridLayout;
    // A text box in `row` with its label.
    auto textRow = [this, grid, &named](int row, const char* labelName, const QString& caption,
                                        const char* editName) {
        auto* label = new QLabel(caption, this);
        named(label, labelName);
        auto* edit = new QLineEdit(this);
        named(edit, editName);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    find_ = textRow(0, "FindLabel", QStringLiteral("查找内容(&N):"), "FindEdit");
    // Only the replace dialog gets row 1. In the find dialog replace_ stays null, which
    // replaceText and setReplaceText check.
    if (replacing)
        replace_ = textRow(1, "ReplaceLabel", QStringLiteral("替换为(&P):"), "ReplaceEdit");
    wholeWord_ = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    named(wholeWord_, "WholeWordBox");
    matchCase_ = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    named(matchCase_, "MatchCaseBox");
    // The check boxes sit in rows 2 and 3 for both kinds, so the find dialog has an empty row 1.
    grid->addWidget(wholeWord_, 2, 0, 1, 2);
    grid->addWidget(matchCase_, 3, 0, 1, 2);

    auto* buttons = new QVBoxLayout;
    findButton_ = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
    named(findButton_, "FindButton");
    // As the default button, it is pressed by Enter in either text box.
    findButton_->setDefault(true);
    buttons->addWidget(findButton_);
    connect(findButton_, &QPushButton::clicked, this, &TFindDialog::findNext);
    if (replacing) {
        replaceButton_ = new QPushButton(QStringLiteral("替换(&R)"), this);
        named(replaceButton_, "ReplaceButton");
        replaceAllButton_ = new QPushButton(QStringLiteral("全部替换(&A)"), this);
        named(replaceAllButton_, "ReplaceAllButton");
        buttons->addWidget(replaceButton_);
        buttons->addWidget(replaceAllButton_);
        connect(replaceButton_, &QPushButton::clicked, this, &TFindDialog::replaceOne);
        connect(replaceAllButton_, &QPushButton::clicked, this, &TFindDialog::replaceAll);
    }
    closeButton_ = new QPushButton(replacing ? QStringLiteral("关闭") : QStringLiteral("取消"), this);
    named(closeButton_, "CloseButton");
    buttons->addWidget(closeButton_);
    buttons->addStretch(1);
    // reject passes through the overridden done, so this button also emits closed.
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    connect(find_, &QLineEdit::textChanged, this, &TFindDialog::updateButtons);
    // Run once so that the buttons start disabled while the find box is empty.
    updateButtons();
}

QString TFindDialog::findText() const { return find_->text(); }

void TFindDialog::setFindText(const QString& text) { find_->setText(text); }

QString TFindDialog::replaceText() const { return replace_ ? replace_->text() : QString(); }

void TFindDialog::setReplaceText(const QString& text) {
    if (replace_)
        replace_->setText(text);
}

bool TFindDialog::matchCase() const { return matchCase_->isChecked(); }

void TFindDialog::setMatchCase(bool on) { matchCase_->setChecked(on); }

bool TFindDialog::wholeWord() const { return wholeWord_->isChecked(); }

void TFindDialog::setWholeWord(bool on) { wholeWord_->setChecked(on); }

void TFindDialog::updateButtons() {
    // Nothing to look for: only closing is possible.
    const bool any = !find_->text().isEmpty();
    // The null checks skip the replace buttons, which only the replace dialog creates.
    for (QPushButton* b : {findButton_, replaceButton_, replaceAllButton_})
        if (b)
            b->setEnabled(any);
}

void TFindDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and selection are set after the base show on every showing, not only the first.
    find_->setFocus();
    find_->selectAll();
}

void TFindDialog::done(int result) {
    QDialog::done(result);
    // Emitted after the base done has hidden the dialog, whatever the result code.
    emit closed();
}

}  // namespace ovk
