// TOvkForm: the selected title, its article, its kind and its properties.
#include "editor/ovk_form.h"

#include "editor/attachment_pane.h"
#include "editor/format_commands.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "store/format.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace ovk {

TitleNode* TOvkForm::currentNode() const {
    return treeModel_->node(tree_->currentIndex());
}

void TOvkForm::CommitCurrentTitle() {
    model_.commitCurrentTitle();
}

// In a title batch the tree view is left alone: leaveTitle decides whether the title may be
// entered, and showTitle shows it in the open library only. Outside a batch the title is not shown
// here. Its row is made current in the tree instead, so the selection model handles the change as
// it would a click.
void TOvkForm::selectTitle(TitleNode* node) {
    if (inTitleBatch()) {
        if (model_.leaveTitle(node))
            model_.showTitle(node);
        return;
    }
    const QModelIndex index = treeModel_->indexOf(node);
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    tree_->scrollTo(index);
}

void TOvkForm::treeCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Set while the library changes and while a refused move is undone, so those current-index
    // changes made by the program are not taken for the user leaving a title.
    if (selectionGuard_)
        return;
    TitleNode* next = treeModel_->node(current);
    // leaveTitle decides whether the title being shown may be given up for next. When it says no,
    // the previous row is made current again and nothing is shown.
    if (!model_.leaveTitle(next)) {
        // Refused: the selection goes back to the title that was left, now and once the
        // click that moved it has selected its own row.
        const QPersistentModelIndex back(previous);
        // The guard keeps the restore from coming back here and asking leaveTitle again. The
        // persistent index lets the deferred call still find the row if the model changed in
        // between.
        auto restore = [this, back] {
            selectionGuard_ = true;
            tree_->selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect);
            selectionGuard_ = false;
        };
        restore();
        QTimer::singleShot(0, this, restore);
        return;
    }
    // Reached only once the leave was accepted.
    TreeViewChange(next);
}

void TOvkForm::treeExpanded(const QModelIndex& index) {
    TitleNode* node = treeModel_->node(index);
    // Unlocked titles expand freely. During the collapse and re-expand below, the guard makes any
    // re-entry return at once.
    if (expandGuard_ || !model_.locked(node))
        return;
    // A protected title's children stay out of sight until its password is given: the
    // branch closes again before anything is drawn, and opens once the password is right.
    expandGuard_ = true;
    tree_->collapse(index);
    const QPersistentModelIndex branch(index);
    // mayExpand is asked with the branch already closed. The persistent index is checked again
    // because the model may have changed while it ran.
    if (model_.mayExpand(node) && branch.isValid())
        tree_->expand(branch);
    expandGuard_ = false;
}

void TOvkForm::setKindButtons(int kind) {
    // Old and new forms of a kind check the same button; any other kind, KindNone for example,
    // leaves both buttons up.
    plainBtn_->setChecked(kind == KindPlain || kind == KindPlainOld);
    rtfBtn_->setChecked(kind == KindRtf || kind == KindRtfOld);
}

void TOvkForm::TreeViewChange(TitleNode* node) {
    TOvkObject* lib = model_.library();
    // Without an open library only the model is told that nothing is shown; the property edits and
    // buttons keep what they hold.
    if (!lib) {
        model_.showTitle(nullptr);
        return;
    }
    titleChangePending_ = true;
    // The buttons are read before showTitle, so they still hold the kind of the title left. That
    // kind sets the format a never-stored title starts in, and whether formatting has to switch
    // below.
    const bool plainDown = plainBtn_->isChecked();
    const bool rtfDown = rtfBtn_->isChecked();
    if (node && node->neverStored())
        edit_->setOutputFormat(rtfDown ? TRichEdit::OutputFormat::Rtf
                                       : TRichEdit::OutputFormat::PlainText);
    model_.showTitle(node);

    const bool stored = node && !node->neverStored();
    // Example: after a plain title a stored KindRtfOld title finds rtfDown false, so formatting is
    // turned on and the RTF button pressed. A second RTF title after it skips both.
    if (stored) {
        const int32_t kind = lib->Current.RecordKind;
        if (kind == KindPlain || kind == KindPlainOld) {
            if (!plainDown) {
                EnableFormatting(false, true);
                setKindButtons(KindPlain);
            }
        } else if (kind == KindRtf || kind == KindRtfOld) {
            if (!rtfDown) {
                EnableFormatting(true, true);
                setKindButtons(KindRtf);
            }
        } else {
            // An unknown kind leaves both buttons up; formatting stays as it was.
            setKindButtons(KindNone);
        }
        edit_->moveCaretToLine(0);
    } else if (node) {
        // A new title keeps the kind pressed: formatting follows the RTF button.
        EnableFormatting(rtfDown, true);
    }

    // The property edits are filled as typing would fill them: with the properties page
    // active, the title then has to be unlocked again.
    const TitleFields fields = model_.titleFields;
    contextAuthorEdit_->setText(fromGbk(fields.author));
    contextPasswordEdit_->setText(fromGbk(fields.password));
    contextIndexEdit_->setText(fromGbk(fields.keywords));
    // A stored title shows its stored time, converted from an OLE date; a new title, or none,
    // shows the current time.
    const QDateTime when = stored ? QDateTime::fromSecsSinceEpoch(fromOleDate(lib->Current.StoredAt))
                                  : QDateTime::currentDateTime();
    contextPubDateEdit_->setText(QLocale::system().toString(when.date(), QLocale::ShortFormat) +
                                 u' ' + QLocale::system().toString(when.time(), QLocale::LongFormat));
    showFromStart({contextAuthorEdit_, contextPasswordEdit_, contextIndexEdit_, contextPubDateEdit_});
    // node is dereferenced only when stored, which implies it is not null. Icons 1 to 3 pick
    // buttons 0 to 2, and values outside are clamped: 0 picks the first button, 5 the third.
    const int icon = stored ? node->icon : IconText;
    if (QAbstractButton* b = contextTypeButtons_->button(std::clamp(icon - 1, 0, 2)))
        b->setChecked(true);
    titleLabel_->setText(stored ? fromGbk(node->text) : QString());
    // After a stored title is shown nothing counts as changed. A new title is marked dirty in
    // record and structure so that it counts as a change.
    if (stored) {
        edit_->setModified(false);
        lib->SetRecordDirty(false);
        lib->SetStructureDirty(false);
        lib->SetAttachmentsDirty(false);
    } else if (node) {
        lib->SetRecordDirty(true);
        lib->SetStructureDirty(true);
    }
    // The caret may not have moved, but what it stands in has.
    formatCommands_->RichEditSelectionChange();
    attachments_->titleShown();
}

// KindNone without an open library, else the kind of the current record.
int TOvkForm::recordKind() {
    TOvkObject* lib = model_.library();
    return lib ? lib->Current.RecordKind : KindNone;
}

void TOvkForm::PlainTxtSpeedBtnClick() {
    TOvkObject* lib = model_.library();
    if (!lib)
        return;
    const int32_t kind = lib->Current.RecordKind;
    // Already plain: the click only keeps the button pressed, so the pressed button cannot be
    // clicked up.
    if (kind == KindPlain || kind == KindPlainOld) {
        plainBtn_->setChecked(true);
        return;
    }
    // A read-only library keeps its kind, and the buttons are set back to it.
    if (lib->ReadOnly) {
        setKindButtons(kind);
        return;
    }
    // The question is asked only when there is text to lose and the FormatChangeCheck setting is
    // on; declining it puts the RTF button back.
    const bool hasText = edit_->length() > 0;
    if (hasText && ini_->FormatChangeCheck &&
        warn(MsgRtfToPlain, MsgAppTitle, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
        setKindButtons(KindRtf);
        return;
    }
    if (hasText) {
        // Formatting, pictures and objects go, and so do characters outside the code page.
        edit_->beginUpdate();
        edit_->load(toGbk(edit_->plainText()));
        edit_->moveCaretToLine(0);
        edit_->endUpdate();
    }
    EnableFormatting(false, true);
    setKindButtons(KindPlain);
    // The model's kind changes last, once the editor holds plain text.
    model_.setRecordKind(KindPlain);
}

void TOvkForm::RtfSpeedBtnClick() {
    TOvkObject* lib = model_.library();
    if (!lib)
        return;
    const int32_t kind = lib->Current.RecordKind;
    if (kind == KindRtf || kind == KindRtfOld) {
        rtfBtn_->setChecked(true);
        return;
    }
    if (lib->ReadOnly) {
        setKindButtons(kind);
        return;
    }
    // Plain to RTF loses nothing, so no question is asked and the text stays as it is.
    setKindButtons(KindRtf);
    model_.setRecordKind(KindRtf);
    // The ruler is wanted only while the HTML view is off.
    EnableFormatting(true, !action(QStringLiteral("HtmlViewAction"))->isChecked());
}

void TOvkForm::ContextAuthorEditChange() {
    // Each edit of any of the three replaces all of the title's fields. The model counts it as an
    // edit only while the title properties page is in front.
    model_.titleFields = {toGbk(contextAuthorEdit_->text()), toGbk(contextPasswordEdit_->text()),
                          toGbk(contextIndexEdit_->text())};
    if (rightPages_->currentWidget() == titlePropertiesPage_)
        model_.titlePropertiesEdited();
}

void TOvkForm::ContextTypeRadioGroupClick(int item) {
    TitleNode* node = model_.selected();
    // Only a click on the title properties page changes anything, for a selected title other than
    // the recycle bin in a writable library. Item i gives icon i + 1, the inverse of the mapping
    // in TreeViewChange.
    if (!model_.writable() || !node || model_.isRecycleBin(node) ||
        rightPages_->currentWidget() != titlePropertiesPage_)
        return;
    node->icon = item + 1;
    model_.library()->SetLibraryDirty(true);
    model_.library()->SetTreeDirty(true);
    treeModel_->nodeChanged(node);
}

void TOvkForm::DbAuthorEditChange() {
    model_.libraryFields = {toGbk(dbAuthorEdit_->text()), toGbk(dbPasswordEdit_->text())};
    // Marked dirty only with a library open and the library properties page in front.
    // fillLibraryProperties blocks these edits' signals while it fills them.
    if (model_.isOpen() && leftPages_->currentWidget() == propertiesPage_)
        model_.library()->SetLibraryDirty(true);
}

void TOvkForm::stepTitle(int direction) {
    // On the search page the step moves between search hits instead of titles.
    if (leftPages_->currentWidget() == searchPage_) {
        searchPage_->stepHit(direction);
        return;
    }
    TitleTree* tree = model_.tree();
    TitleNode* node = model_.selected();
    if (!tree || !node)
        return;
    // Steps through the tree's absolute order. From index 0 a step of -1 gives -1 and nothing
    // happens; a step of +1 from the last title likewise stays.
    const int index = tree->absoluteIndex(node) + direction;
    if (index >= 0 && index < tree->size())
        selectTitle(tree->nodeAt(index));
}

}  // namespace ovk
