// TAttachmentpropertyForm: the properties of one attachment (icon, name, the desktop's name
// of its type, size, save time) with buttons that open or save it while the dialog stays open.
#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

namespace ovk {

class AttachmentPane;

class TAttachmentpropertyForm : public QDialog {
    Q_OBJECT
public:
    // For entry `row` of the pane's list; the open and save buttons run the pane's
    // OpenAttachmentAction and SaveAsAttachmentAction on the selected entry.
    TAttachmentpropertyForm(AttachmentPane& pane, int row, QWidget* parent = nullptr);
    // "1.5 MB (1,572,864 Bytes)", or the bytes alone below a kilobyte.
    static QString readableSize(qint64 bytes);

    QLabel* Image1;
    QLabel* FilenameLabel;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* TypeLabel;
    QLabel* SizeLabel;
    QLabel* TimeLabel;
    QToolButton* OpenSpeedButton;
    QToolButton* SaveasSpeedButton;
    QToolButton* CancelSpeedButton;
};

}  // namespace ovk
