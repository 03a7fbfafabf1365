// The modeless find and replace dialogs of the article editor. They only hold the texts and
// options and report their buttons; EditCommands does the finding and replacing.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ovk {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    // Find: the find text, match case and whole word, always searching downwards.
    // Replace: also the replace text and the replace and replace-all buttons.
    enum class Kind { Find, Replace };

    TFindDialog(Kind kind, QWidget* parent);

    Kind kind() const { return kind_; }
    QString findText() const;
    void setFindText(const QString& text);
    QString replaceText() const;  // empty for the find dialog
    void setReplaceText(const QString& text);
    bool matchCase() const;
    void setMatchCase(bool on);
    bool wholeWord() const;
    void setWholeWord(bool on);

signals:
    void findNext();
    void replaceOne();
    void replaceAll();
    void closed();  // hidden by its close button, Escape or the window's close box

protected:
    void done(int result) override;
    // Opens with the find text selected in its box, ready to be typed over.
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();

    Kind kind_;
    QLineEdit* find_;
    QLineEdit* replace_ = nullptr;
    QCheckBox* wholeWord_;
    QCheckBox* matchCase_;
    QPushButton* findButton_;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QPushButton* closeButton_;
};

}  // namespace ovk
