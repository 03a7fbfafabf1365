/*
 * Builds the dialog that chooses how and where content is stored, and keeps its format and
 * placement buttons consistent. The constructor creates two format buttons and six placement
 * buttons, whose group id is the tag copied into placement_, and enables them from the Situation.
 * It then runs the click rule of the format it checks. SaveChecked1Click and SaveChecked2Click
 * decide whether the three article placements can be chosen, and after exec the caller reads
 * format, placement and dontAsk.
 */
#include "capture/select_drop_form.h"

#include "capture/capture_rules.h"
#include "frame/app_frame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ovk {

namespace {

// The placement buttons: caption, tag (StorePlacement), place in the two columns.
struct PlacementButton {
    const char* caption;
    int row, column;
};
// The array is indexed by tag: SelectButton[tag] and its group id come from entry tag, so an
// entry's position is the value placement() returns for that button.
constexpr PlacementButton kPlacements[6] = {
    {"新建同级节点(上方)", 0, 0}, {"新建一个子节点", 1, 0},     {"增加到文章的开头", 0, 1},
    {"增加到文章的中间", 1, 1},   {"增加到文章的结尾", 2, 1}, {"新建同级节点(下方)", 2, 0},
};

}  // namespace

TSelectDropForm::TSelectDropForm(const Situation& situation, QWidget* parent)
    : QDialog(parent), situation_(situation) {
    setObjectName(QStringLiteral("SelectDropForm"));
    setWindowTitle(QStringLiteral("选择"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(318, 187);

    auto* formatGroup = new QGroupBox(QStringLiteral("请选择存入方式:"), this);
    formatGroup->setObjectName(QStringLiteral("GroupBox1"));
    SaveChecked1 = new QRadioButton(QStringLiteral("以文本方式存入"), formatGroup);
    SaveChecked1->setObjectName(QStringLiteral("SaveChecked1"));
    SaveChecked2 = new QRadioButton(QStringLiteral("以HTML方式存入"), formatGroup);
    SaveChecked2->setObjectName(QStringLiteral("SaveChecked2"));
    auto* formatLayout = new QHBoxLayout(formatGroup);
    formatLayout->addWidget(SaveChecked1);
    formatLayout->addWidget(SaveChecked2);

    auto* placeGroup = new QGroupBox(QStringLiteral("请选择存入位置:"), this);
    placeGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto* placeLayout = new QGridLayout(placeGroup);
    auto* placeButtons = new QButtonGroup(this);
    for (int tag = 0; tag < 6; ++tag) {
        auto* b = new QRadioButton(QString::fromUtf8(kPlacements[tag].caption), placeGroup);
        b->setObjectName(QStringLiteral("SelectButton%1").arg(tag + 1));
        placeButtons->addButton(b, tag);
        placeLayout->addWidget(b, kPlacements[tag].row, kPlacements[tag].column);
        SelectButton[tag] = b;
    }
    // idClicked follows user clicks only, so wherever the code checks a placement button itself,
    // it also sets placement_ directly.
    connect(placeButtons, &QButtonGroup::idClicked, this, [this](int tag) { placement_ = tag; });

    Dontask = new QCheckBox(QStringLiteral("下次不要再问我"), this);
    Dontask->setObjectName(QStringLiteral("Dontask"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确认(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Dontask, 1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(formatGroup);
    layout->addWidget(placeGroup);
    layout->addLayout(bottom);

    SelectButton[PlaceFirstSibling]->setChecked(true);
    placement_ = PlaceFirstSibling;
    // PlaceFirstChild needs exactly one selected title, and PlaceLastSibling also needs that title
    // not to be top level.
    SelectButton[PlaceFirstChild]->setEnabled(situation.singleSelected);
    SelectButton[PlaceLastSibling]->setEnabled(situation.singleSelected &&
                                               !situation.selectedIsTopLevel);
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);

    SaveChecked1->setEnabled(situation.textOffered);
    SaveChecked2->setEnabled(situation.htmlOffered);
    // setChecked does not emit clicked, so the branch below calls the matching rule itself to set
    // the article buttons' state.
    connect(SaveChecked1, &QRadioButton::clicked, this, &TSelectDropForm::SaveChecked1Click);
    connect(SaveChecked2, &QRadioButton::clicked, this, &TSelectDropForm::SaveChecked2Click);
    // HTML is checked only when it is both preferred and offered; every other case checks text.
    if (situation.preferHtml && situation.htmlOffered) {
        SaveChecked2->setChecked(true);
        SaveChecked2Click();
    } else {
        SaveChecked1->setChecked(true);
        SaveChecked1Click();
    }

    // adjustSize runs first so that rect() has its final size when the dialog is centred.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

int TSelectDropForm::format() const {
    // Only the text button is read, so an unchecked text button means CaptureHtml.
    return SaveChecked1->isChecked() ? CaptureText : CaptureHtml;
}

bool TSelectDropForm::dontAsk() const {
    return Dontask->isChecked();
}

void TSelectDropForm::SaveChecked1Click() {
    // For example, one selected title with a read-only editor leaves all three article buttons
    // disabled.
    const bool article = situation_.singleSelected && situation_.articleWritable;
    for (int tag : {PlaceArticleStart, PlaceArticleCaret, PlaceArticleEnd})
        SelectButton[tag]->setEnabled(article);
}

void TSelectDropForm::SaveChecked2Click() {
    for (int tag : {PlaceArticleStart, PlaceArticleCaret, PlaceArticleEnd}) {
        // A checked article button that is about to be disabled passes the choice to
        // PlaceFirstSibling, so placement() does not return a disabled article placement once HTML
        // is chosen.
        if (SelectButton[tag]->isChecked()) {
            SelectButton[PlaceFirstSibling]->setChecked(true);
            placement_ = PlaceFirstSibling;
        }
        SelectButton[tag]->setEnabled(false);
    }
}

}  // namespace ovk
