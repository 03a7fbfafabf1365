// TOptionForm: the options dialog. It shows the settings of the settings object and the
// looks of the title tree, the article editor and the reading window; it changes nothing
// itself. The program that opened it applies it on OK (TOvkForm::OptionsMenuItemClick,
// the reader's own handler):
//
//     TOptionForm form(settings, TOptionForm::Mode::Editor, looks, program, this);
//     if (form.exec() == QDialog::Accepted) {
//         ... form.associate(), form.fileListShown(), form.myLoveShown() ...
//         form.storeSettings();              // OptionsPage and every setting
//         ... form.looks() onto the windows ...
//     }
//
// The reader's variant (Mode::Reader) has the pages "书库" (with the association and the
// shortcuts), "显示" and "读书模式" only and stores only the reader's settings.
#pragma once

#include "frame/app_ini.h"
#include "platform/desktop_integration.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace ovk {

// A colour shape: a press, or Space or Enter while it has the focus, opens the colour
// dialog on its colour. Holds a settings colour value, so that a system colour stays one
// until the user picks another.
class TColorShape : public QFrame {
    Q_OBJECT
public:
    explicit TColorShape(const char* name, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;  // a focus change repaints

private:
    void choose();
    int value_ = 0;
};

// A label showing a font: a click, or Space or Enter while it has the focus, opens the
// font dialog (with a colour) on it. Its normal colour is the font's colour; under the
// mouse or with the focus it shows in the highlight colour.
class TFontLabel : public QLabel {
    Q_OBJECT
public:
    explicit TFontLabel(const char* name, const QString& text, QWidget* parent = nullptr);
    TFontRecord record() const;
    void setRecord(const TFontRecord& record);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;  // the colour follows the mouse and the focus

private:
    void paintColor(bool hovered);
    int normalColor_ = 0;
    int charset_ = 0;
};

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Editor, Reader };
    // Colours and fonts the dialog shows and gives back.
    struct Looks {
        int treeColor = 0;
        TFontRecord treeFont;
        int editorColor = 0;
        TFontRecord editorFont;
    };
    // The looks of a title tree and an article editor that show `settings`.
    static Looks looksOf(const TAppIni& settings, const QWidget* tree, const QWidget* editor);

    TOptionForm(TAppIni& settings, Mode mode, const Looks& looks, DesktopProgram program,
                QWidget* parent = nullptr);

    // What OK applies besides the settings.
    bool associate() const;
    bool fileListShown() const;
    bool myLoveShown() const;
    Looks looks() const;
    // OptionsPage takes the active page; every setting of the dialog takes its control's
    // value, in the order of the settings file's users.
    void storeSettings();

    // Dialog events under their designed names.
    void SpeedButton3Click();  // OK
    void SpeedButton2Click();  // cancel
    void SpeedButton4Click();  // defaults
    void SpeedButton1Click();  // browse for the favourite library
    void SpeedButton5Click();  // browse for the drop sound
    void SpeedButton6Click();  // create the checked shortcuts
    void ClipminlengthClick();
    void AutoSaveCheckBoxClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* libraryPage();
    QWidget* displayPage();
    QWidget* readingPage();
    QWidget* clipboardPage();
    QWidget* importPage();
    QWidget* associationPage();
    QGroupBox* shortcutGroup(QWidget* parent);
    void loadControls(const Looks& looks);
    void chooseFont(TFontLabel* label);
    QString browse(const QString& defaultSuffix, int filterMessage);
    bool editor() const { return mode_ == Mode::Editor; }

    TAppIni& settings_;
    Mode mode_;
    DesktopProgram program_;

    QTabWidget* pages_ = nullptr;  // PageControl1
    // TabSheet1
    QCheckBox* startUpPrompt_ = nullptr;
    QCheckBox* loadOvk_ = nullptr;
    QCheckBox* autoSort_ = nullptr;
    QCheckBox* fileList_ = nullptr;
    QCheckBox* myLove_ = nullptr;
    QCheckBox* formatChange_ = nullptr;
    QCheckBox* save_ = nullptr;
    QCheckBox* compress_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
    QSpinBox* autoSaveSpin_ = nullptr;
    QCheckBox* del_ = nullptr;
    QCheckBox* delAttach_ = nullptr;
    QComboBox* contentCompress_ = nullptr;
    QComboBox* compressLevel_ = nullptr;
    QLineEdit* myLoveEdit_ = nullptr;
    // TabSheet2
    TColorShape* tvShape_ = nullptr;
    TFontLabel* tvLabel_ = nullptr;
    TColorShape* reShape_ = nullptr;
    TFontLabel* reLabel_ = nullptr;
    QComboBox* lineBetween_ = nullptr;
    // TabSheet3
    TColorShape* sliderColor_ = nullptr;
    TFontLabel* sliderFont_ = nullptr;
    TColorShape* shape_ = nullptr;
    // Clipboard
    QGroupBox* guardStyle_ = nullptr;
    QGroupBox* saveStyle_ = nullptr;
    QCheckBox* dontask_ = nullptr;
    QCheckBox* saveClipAlt_ = nullptr;
    QCheckBox* dontLocal_ = nullptr;
    QCheckBox* clipMinLength_ = nullptr;
    QSpinBox* clipLengthSpin_ = nullptr;
    QLineEdit* dragSound_ = nullptr;
    // ImportSheet
    QGroupBox* fileImport_ = nullptr;
    QGroupBox* htmlImport_ = nullptr;
    QLineEdit* importAsText_ = nullptr;
    QCheckBox* importAsk_ = nullptr;
    // TabSheet4 (the reader: TabSheet1)
    QCheckBox* ovk_ = nullptr;
    QCheckBox* ieAddBtn_ = nullptr;
    QCheckBox* startMenu_ = nullptr;
    QCheckBox* programBox_ = nullptr;
    QCheckBox* desktop_ = nullptr;
    QCheckBox* quickLaunch_ = nullptr;
};

}  // namespace ovk
