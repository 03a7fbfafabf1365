// Capture in the main window: the clipboard monitor (clipboardAction), the floating drop
// box (LittleBoxAction, OpenHideOvkAction), the store choice, and StoreCapture, which
// turns captured text or a web fragment into a new title or into the current article.
//
// The main window creates one CaptureCommands after its tree commands; it tells it when
// the library state changed, and at a real exit. Code of the program that writes to the
// clipboard sets IgnoreClipboardChange around the write.
#pragma once

#include "capture/capture_rules.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMimeData;

namespace ovk {

class TOvkForm;
class Tlittlebox;
struct TitleNode;

class CaptureCommands : public QObject {
    Q_OBJECT
public:
    // Creates the actions (children of `form`), the drop box, and joins the clipboard's
    // change notices; applies the settings (monitor on, box place and visibility).
    explicit CaptureCommands(TOvkForm& form);
    ~CaptureCommands() override;

    // Set by the program around its own clipboard writes: changes meanwhile are not
    // captured. A plug-in is given its address.
    bool IgnoreClipboardChange = false;
    // True while one capture is handled (its dialog, its resources).
    bool CaptureBusy = false;

    Tlittlebox* littlebox() const { return box_; }

    // The clipboard changed: capture its text or fragment when the monitor is on.
    void ClipboardChange();
    // Stores captured content: `format` CaptureText with library text, or CaptureHtml
    // with "HTML Format" data; `placement` a StorePlacement. Needs a writable library.
    void StoreCapture(int format, const std::string& data, int placement);

    // ---- Drops (the box, the title tree) ----
    // Files and folders (local ones) are taken while a writable library is open and the
    // drop import is there; text while a writable library is open and no capture runs.
    bool acceptsDrop(const QMimeData* data) const;
    // Files and folders go to the drop import; text or a fragment is chosen and stored.
    // False when nothing was taken.
    bool drop(const QMimeData* data);
    // The drop import of files and folders (the main window's, unless replaced).
    std::function<void(const QStringList& paths)> dropImport;

    // ---- Told by the main window ----
    // The monitor's state and the box's place and visibility into the settings.
    void storeSettings();
    // The exit: the box lets itself be closed, and is.
    void closeBox();

    // ---- Commands ----
    void clipboardActionExecute(bool on);
    void LittleBoxActionExecute(bool on);
    void OpenHideOvkActionExecute();

private:
    // Puts the box's commands into its menu: those of the listed ones the window has now.
    void fillBoxMenu();
    // The choice of format and placement: asked with TSelectDropForm when `ask`, else the
    // stored one. `dontAsk` gets the dialog's check box. Nothing when cancelled.
    std::optional<CaptureChoice> choose(bool ask, bool textOffered, bool htmlOffered,
                                        bool* dontAsk);
    // A new title for captured content, selected: placement 0, 1 or 5 of the selected
    // title. Null when none could be made.
    TitleNode* newTitle(int placement, const std::string& text, int icon);
    void storeText(const std::string& text, int placement);
    void storeHtml(const std::string& htmlFormat, int placement);
    bool dropCapture(const QMimeData* data);
    void playSuccessSound() const;
    QAction* act(const char* name) const;

    TOvkForm& form_;
    Tlittlebox* box_;
};

}  // namespace ovk
