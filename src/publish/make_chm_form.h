// The CHM dialog: the file's title and name, and on its advanced part the pages' look,
// language, start page, full-text search and bookmarks. OK builds the CHM file.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace ovk {

class TOvkForm;
struct TitleNode;

class TMakeChmForm : public QDialog {
    Q_OBJECT
public:
    // `branch` null: the whole library. The chosen look is taken from, and on OK stored
    // into, the main window's settings.
    TMakeChmForm(TOvkForm& form, const TitleNode* branch, const QString& compiler);

    // The OK button: checks the name, builds, reports; closes on success.
    void OkSpeedButtonClick();
    void AdvanceSpeenButtonClick();
    void DefaultSpeedButtonClick();
    bool advancedShown() const;
    // The file name as the build will use it (after OK: completed).
    QString fileName() const;

    // The dialog's controls, for the window tests.
    QLineEdit* titleEdit() const { return titleEdit_; }
    QLineEdit* fileEdit() const { return fileEdit_; }
    QCheckBox* openCheck() const { return openCheck_; }
    QCheckBox* fullTextCheck() const { return fullText_; }
    QCheckBox* bookmarkCheck() const { return bookmarks_; }
    QComboBox* languageBox() const { return language_; }
    QSlider* fontSizeTrackBar() const { return fontSize_; }
    // What the last build said went wrong; empty after a success.
    const QString& lastError() const { return lastError_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSample();
    void enableButtons(bool on);

    TOvkForm& form_;
    const TitleNode* branch_;
    QString compiler_;
    uint32_t textColour_ = 0;
    uint32_t backColour_ = 0xFFFFFF;

    QLineEdit* titleEdit_;
    QLineEdit* fileEdit_;
    QCheckBox* openCheck_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* advance_;
    QPushButton* defaults_;
    QPushButton* browseFile_;
    QPushButton* browseStart_;
    QWidget* advanced_;
    QFrame* shape_;
    QLabel* sample_;
    QSlider* fontSize_;
    QComboBox* language_;
    QLineEdit* startPage_;
    QCheckBox* fullText_;
    QCheckBox* bookmarks_;
    QProgressBar* progress_;
    QString lastError_;
};

}  // namespace ovk
