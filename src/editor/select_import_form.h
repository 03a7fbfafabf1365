// TSelectImportForm: before a drop import, where the new titles go and what becomes of
// web pages.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace ovk {

class TSelectImportForm : public QDialog {
    Q_OBJECT
public:
    // `childAllowed`: exactly one title is selected, so the titles may go below it.
    explicit TSelectImportForm(bool childAllowed, QWidget* parent = nullptr);

    QRadioButton* SelectButton1;  // "新建一个同级节点"
    QRadioButton* SelectButton2;  // "新建一个子节点"
    QGroupBox* HtmlImportGroup;   // items: text, attachment, both
    QCheckBox* Dontask;

    int htmlImportIndex() const;
    void setHtmlImportIndex(int index);

private:
    QButtonGroup* htmlItems_;
};

}  // namespace ovk
