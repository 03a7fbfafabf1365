/*
 * Builds the choice shown before a drop import: a group for where the new titles go, a group for
 * how HTML files are taken in, a do-not-ask box and the OK and Cancel row. The HTML choices sit in
 * a button group whose ids are their positions, and htmlImportIndex and setHtmlImportIndex read
 * and write those ids.
 */
#include "editor/select_import_form.h"

#include "editor/frame_forms.h"
#include "frame/app_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ovk {

TSelectImportForm::TSelectImportForm(bool childAllowed, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectImportForm"));
    setWindowTitle(QStringLiteral("选择"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* place = new QGroupBox(QStringLiteral("请选择存入位置:"), this);
    place->setObjectName(QStringLiteral("GroupBox1"));
    SelectButton1 = new QRadioButton(QStringLiteral("新建一个同级节点"), place);
    SelectButton1->setObjectName(QStringLiteral("SelectButton1"));
    // A sibling is the default; the child choice can only be picked when childAllowed is true.
    SelectButton1->setChecked(true);
    SelectButton2 = new QRadioButton(QStringLiteral("新建一个子节点"), place);
    SelectButton2->setObjectName(QStringLiteral("SelectButton2"));
    SelectButton2->setEnabled(childAllowed);
    auto* placeLayout = new QVBoxLayout(place);
    placeLayout->addWidget(SelectButton1);
    placeLayout->addWidget(SelectButton2);

    HtmlImportGroup = new QGroupBox(QStringLiteral("导入HTML文件时:"), this);
    HtmlImportGroup->setObjectName(QStringLiteral("HtmlImportGroup"));
    htmlItems_ = new QButtonGroup(this);
    auto* htmlLayout = new QVBoxLayout(HtmlImportGroup);
    int i = 0;
    for (const char* item : {"将HTML格式转化为文本格式", "将HTML文件以附件形式保存", "两者一起进行"}) {
        auto* b = new QRadioButton(QString::fromUtf8(item), HtmlImportGroup);
        // Ids 0, 1 and 2 follow the order of the three captions: text, attachment, both.
        htmlItems_->addButton(b, i++);
        htmlLayout->addWidget(b);
    }
    setHtmlImportIndex(0);

    Dontask = new QCheckBox(QStringLiteral("下次不要再问我"), this);
    Dontask->setObjectName(QStringLiteral("Dontask"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(place);
    layout->addWidget(HtmlImportGroup);
    layout->addWidget(Dontask);
    layout->addLayout(okCancelRow(this));

    // Sized once its texts are in the language shown, so that none is cut.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
    // The dialog cannot be resized and is at least 260 pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

int TSelectImportForm::htmlImportIndex() const {
    // checkedId is -1 when no button is checked, and that reads as 0, the first item.
    return std::max(0, htmlItems_->checkedId());
}

void TSelectImportForm::setHtmlImportIndex(int index) {
    // An index with no button, such as 3 or -1, is ignored and the checked item stays.
    if (QAbstractButton* b = htmlItems_->button(index))
        b->setChecked(true);
}

}  // namespace ovk
