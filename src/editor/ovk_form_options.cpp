// The main window's options command: the dialog and what OK changes.
#include "editor/ovk_form.h"

#include "editor/control_look.h"
#include "editor/format_commands.h"
#include "editor/gbk_text.h"
#include "editor/option_form.h"
#include "editor/rich_edit.h"
#include "frame/catalogue.h"

#include <QAction>
#include <QTimer>
#include <QTreeView>

namespace ovk {

// Returns the program entry used by the file-association step; reader() picks the "ovkread" name,
// otherwise "ovk", with the title and shortcut description from the message table.
DesktopProgram TOvkForm::desktopProgram() const {
    return thisProgram(reader() ? QStringLiteral("ovkread") : QStringLiteral("ovk"), msgText(MsgAppTitle),
                       msgText(MsgShortcutDescription));
}

// Reads the colour and font from the two ini entries, so it shows whatever storeLook last wrote
// there; the constants are the colours each control falls back to.
void TOvkForm::applyLooks() {
    applyLook(tree_, ini_->TreeView, kTreeDesignedColor);
    applyLook(edit_, ini_->RichEdit, kColorWindow);
}

void TOvkForm::OptionsMenuItemClick() {
    // Changing the editor's font is no change of the article.
    const bool modified = edit_->isModified();
    TOptionForm form(*ini_, reader() ? TOptionForm::Mode::Reader : TOptionForm::Mode::Editor,
                     TOptionForm::looksOf(*ini_, tree_, edit_),
                     desktopProgram(), this);
    // Nothing is applied on Cancel; the dialog only edits its own copy until accepted.
    if (form.exec() == QDialog::Accepted) {
        AssociateLibraryFiles(desktopProgram(), form.associate());
        mru_.setVisible(form.fileListShown());
        action(QStringLiteral("MyLoveAction"))->setVisible(form.myLoveShown());
        // The lines after read the auto-save, library and line-offset values from ini_, so they
        // take the dialog's choices only as far as storeSettings has written them there.
        form.storeSettings();
        // The span counts minutes and the timer takes milliseconds: a span of 5 gives 300000 ms.
        saveTimer_->setInterval(ini_->AutoSaveSpan * 60000);
        if (ini_->AutoSaveChecked)
            saveTimer_->start();
        else
            saveTimer_->stop();
        applyLibrarySettings();
        formatCommands_->applyLineOffset(ini_->LineOffset);
        const TOptionForm::Looks chosen = form.looks();
        // The chosen looks go into ini_ first, because applyLooks reads them back from there.
        storeLook(ini_->TreeView, chosen.treeColor, chosen.treeFont);
        storeLook(ini_->RichEdit, chosen.editorColor, chosen.editorFont);
        applyLooks();
        // Puts back the flag read before the dialog opened, so re-styling the editor does not
        // leave the article marked as changed.
        edit_->setModified(modified);
    }
    // Runs after Cancel too: the action is enabled exactly when a file name is set.
    action(QStringLiteral("MyLoveAction"))->setEnabled(!ini_->MyLoveFile.empty());
}

}  // namespace ovk
