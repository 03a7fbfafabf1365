// TFileMonitorForm: the modal dialog shown while an opened attachment's program runs.
// It ends by itself when the program ends, or by its buttons: manual update (store the
// file back now) and cancel (stop watching).
#pragma once

#include "editor/attachment_pane.h"
#include "platform/open_file.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QToolButton;

namespace ovk {

class TFileMonitorForm : public QDialog {
    Q_OBJECT
public:
    // The dialog's result codes: Rejected (cancel), Accepted (the program ended) and
    // these.
    static constexpr int ManualUpdate = 2;
    static constexpr int NotOpened = 3;
    // A program that ends sooner than this after it was started is taken for a launcher
    // that handed the file to a program already running, or to a service: the dialog
    // then waits for the user. A launcher that failed that soon ends the dialog with
    // NotOpened: no program could open the file.
    static constexpr int kHandOverMs = 3000;

    // Watches `program` (null, or one whose end cannot be seen: waits for the user).
    explicit TFileMonitorForm(LaunchedProgram* program, QWidget* parent = nullptr);
    ~TFileMonitorForm() override;

    void setHandOverMs(int ms) { handOverMs_ = ms; }
    bool watching() const { return program_ != nullptr; }
    // The result as the attachment commands read it.
    AttachmentPrompts::MonitorResult monitorResult() const;

    QLabel* MonitorLabel;
    QToolButton* UpdateSpeedButton;
    QToolButton* CancelSpeedButton;

    // Every end (buttons, Esc, the program) stops the watcher first.
    void done(int result) override;

private:
    void programEnded(bool success);
    // Stops the watcher: from now on the program's end does not touch the dialog.
    void stopWatching();

    QPointer<LaunchedProgram> program_;
    int handOverMs_ = kHandOverMs;
};

}  // namespace ovk
