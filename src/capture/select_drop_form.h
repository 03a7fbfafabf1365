// TSelectDropForm ("选择"): how and where captured or dropped content is stored. The
// caller prepares it with what is offered and what is selected, runs it modally and reads
// the chosen format, the chosen placement and the check box Dontask.
#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace ovk {

class TSelectDropForm : public QDialog {
    Q_OBJECT
public:
    struct Situation {
        bool textOffered = false;
        bool htmlOffered = false;
        bool singleSelected = false;     // exactly one title is selected
        bool selectedIsTopLevel = false;
        bool articleWritable = false;    // the article editor is not read-only
        bool preferHtml = false;         // SelectDropStyle 1
    };
    explicit TSelectDropForm(const Situation& situation, QWidget* parent = nullptr);

    // CaptureText or CaptureHtml.
    int format() const;
    // A StorePlacement code.
    int placement() const { return placement_; }
    bool dontAsk() const;

    // The click rules of the two format buttons.
    void SaveChecked1Click();
    void SaveChecked2Click();

    // Components under their designed names.
    QRadioButton* SaveChecked1;
    QRadioButton* SaveChecked2;
    QRadioButton* SelectButton[6];  // SelectButton1 .. SelectButton6, tags 0 .. 5
    QCheckBox* Dontask;

private:
    Situation situation_;
    int placement_ = 0;
};

}  // namespace ovk
