// TMakePDFForm: saves the article shown in the editor, the branch of the selected title or
// the whole library as a PDF file: the article as its text on A4 pages of 55 lines, a
// branch or the library as a book (see pdf_book.h).
#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ovk {

class TOvkObject;
class TRichEdit;
struct TitleNode;

class TMakePDFForm : public QDialog {
    Q_OBJECT
public:
    // `editor` is the article editor whose text, line by line, becomes the PDF's
    // paragraphs; a file name without a folder goes into `defaultFolder` (ending in '/').
    // `library` and `node` (the selected title), when given, offer the branch and the
    // whole library.
    TMakePDFForm(const TRichEdit& editor, QString defaultFolder, QWidget* parent = nullptr,
                 TOvkObject* library = nullptr, const TitleNode* node = nullptr);

    void OkSpeedButtonClick();
    void SpeedButton1Click();

    QLineEdit* PDFSubjectEdit;
    QLineEdit* MyLoveEdit;
    QToolButton* SpeedButton1;
    QPushButton* OkSpeedButton;
    QPushButton* CancelSpeedButton;
    QProgressBar* ProgressBar;
    QRadioButton* ArticleRadio;
    QRadioButton* BranchRadio;
    QRadioButton* LibraryRadio;

private:
    // Writes the chosen PDF; what was left out is added to `leftOut`.
    void writeChosen(const std::string& fileName, QStringList& leftOut);

    const TRichEdit& editor_;
    QString defaultFolder_;
    TOvkObject* library_;
    const TitleNode* node_;
};

}  // namespace ovk
