// TMakePDFForm: saves the article shown in the editor as a PDF file, laid out by the PDF
// builder (A4, 55 lines a page, Heiti 12).
#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace ovk {

class TRichEdit;

class TMakePDFForm : public QDialog {
    Q_OBJECT
public:
    // `editor` is the article editor whose lines, as it wraps them, become the PDF's
    // paragraphs; a file name without a folder goes into `defaultFolder` (ending in '/').
    TMakePDFForm(const TRichEdit& editor, QString defaultFolder, QWidget* parent = nullptr);

    void OkSpeedButtonClick();
    void SpeedButton1Click();

    QLineEdit* PDFSubjectEdit;
    QLineEdit* MyLoveEdit;
    QToolButton* SpeedButton1;
    QPushButton* OkSpeedButton;
    QPushButton* CancelSpeedButton;
    QProgressBar* ProgressBar;

private:
    const TRichEdit& editor_;
    QString defaultFolder_;
};

}  // namespace ovk
