/*
 * Builds the modal attachment-watching dialog and ends it in one of four results. The two buttons
 * end it with ManualUpdate or a rejection, and the watched program's finished signal ends it
 * through programEnded. Every end runs through done, which disconnects from the program before
 * closing, so a program that finishes later cannot reach a dialog that is already closed; the
 * destructor does the same. monitorResult then maps the QDialog result codes onto the attachment
 * commands' MonitorResult.
 */
#include "editor/file_monitor_form.h"

#include "editor/icons.h"
#include "frame/app_frame.h"
#include "platform/open_file.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovk {

TFileMonitorForm::TFileMonitorForm(LaunchedProgram* program, QWidget* parent)
    : QDialog(parent), program_(program) {
    setObjectName(QStringLiteral("FileMonitorForm"));
    setWindowTitle(QStringLiteral("文件监视"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(272, 139);
    setModal(true);

    MonitorLabel = new QLabel(QStringLiteral(
        "这个附件已经打开监视。如果你取消监视，那么当这个附件被修改后，所做的修改将不能存回书库中去。"
        "如果你更新附件完毕而Ovkbase没有自动更新这个附件，请按手动更新"));
    MonitorLabel->setObjectName(QStringLiteral("MonitorLabel"));
    MonitorLabel->setWordWrap(true);
    UpdateSpeedButton = new QToolButton;
    UpdateSpeedButton->setObjectName(QStringLiteral("UpdateSpeedButton"));
    UpdateSpeedButton->setText(QStringLiteral("手动更新(&M)"));
    CancelSpeedButton = new QToolButton;
    CancelSpeedButton->setObjectName(QStringLiteral("CancelSpeedButton"));
    CancelSpeedButton->setText(QStringLiteral("取消(&C)"));
    CancelSpeedButton->setIcon(actionIcon("cancel"));
    for (QToolButton* b : {UpdateSpeedButton, CancelSpeedButton}) {
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(96);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UpdateSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MonitorLabel, 1);
    layout->addLayout(buttons);

    // Goes through the overridden done with the custom code 2, which monitorResult reports as
    // ManualUpdate.
    connect(UpdateSpeedButton, &QToolButton::clicked, this, [this] { done(ManualUpdate); });
    connect(CancelSpeedButton, &QToolButton::clicked, this, &QDialog::reject);

    // The language is applied only after every widget has been created and given its object name.
    if (const AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);

    // Only a program whose end can be observed is watched. Otherwise program_ is cleared, so
    // watching() is false and only the buttons or Esc end the dialog.
    if (program_ && program_->watchable())
        connect(program_, &LaunchedProgram::finished, this, &TFileMonitorForm::programEnded);
    else
        program_ = nullptr;  // the wait failed at once: the user decides
}

TFileMonitorForm::~TFileMonitorForm() { stopWatching(); }

void TFileMonitorForm::stopWatching() {
    // Removes every connection from the program to this dialog, including finished. program_ is a
    // QPointer, so a program that has already been destroyed reads as null here.
    if (program_)
        disconnect(program_, nullptr, this, nullptr);
    program_ = nullptr;
}

void TFileMonitorForm::done(int result) {
    stopWatching();
    QDialog::done(result);
}

void TFileMonitorForm::programEnded(bool success) {
    if (!program_)
        return;
    // Measured before stopWatching clears program_. With the default 3000 ms: an end after 8000 ms
    // accepts; an end after 500 ms with success false gives NotOpened; an end after 500 ms with
    // success true leaves the dialog open with no watcher.
    const bool quick = program_->runningMs() < handOverMs_;
    stopWatching();
    if (!quick)
        accept();
    else if (!success)
        done(NotOpened);
    // else: handed over; the dialog stays until a button is pressed
}

AttachmentPrompts::MonitorResult TFileMonitorForm::monitorResult() const {
    if (result() == ManualUpdate)
        return AttachmentPrompts::MonitorResult::ManualUpdate;
    if (result() == NotOpened)
        return AttachmentPrompts::MonitorResult::NotOpened;
    // Escape and the close box reject, which maps to Cancel just like the cancel button.
    return result() == Accepted ? AttachmentPrompts::MonitorResult::ProgramEnded
                                : AttachmentPrompts::MonitorResult::Cancel;
}

}  // namespace ovk
