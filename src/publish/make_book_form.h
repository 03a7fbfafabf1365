// The dialog that publishes an EPUB book or a web book: the book's title and file, the
// whole library or the selected branch, the language, and whether to open the book when
// it is made. OK makes it, with a progress bar, and reports what was left out.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace ovk {

class TOvkForm;
struct TitleNode;

enum class BookFormat { Epub, WebBook };

class TMakeBookForm : public QDialog {
    Q_OBJECT
public:
    // `selected` is the title the branch choice publishes; null leaves only the library.
    TMakeBookForm(TOvkForm& form, BookFormat format, const TitleNode* selected);

    // Makes the book; closes on success.
    void OkButtonClick();
    // The file as OK completes it: a bare name goes into the documents folder, the
    // format's extension is added when missing. Empty for an empty name.
    QString completedFileName() const;

    QLineEdit* titleEdit() const { return titleEdit_; }
    QLineEdit* fileEdit() const { return fileEdit_; }
    QRadioButton* branchButton() const { return branch_; }
    QComboBox* languageBox() const { return language_; }
    QCheckBox* openCheck() const { return openCheck_; }
    // What the last run said (error, or what was left out); empty after a clean success.
    const QString& lastReport() const { return lastReport_; }

private:
    QString suggestedTitle() const;

    TOvkForm& form_;
    BookFormat format_;
    const TitleNode* selected_;
    QLineEdit* titleEdit_;
    QLineEdit* fileEdit_;
    QPushButton* browse_;
    QRadioButton* whole_;
    QRadioButton* branch_;
    QComboBox* language_;
    QCheckBox* openCheck_;
    QProgressBar* progress_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QString lastReport_;
};

}  // namespace ovk
