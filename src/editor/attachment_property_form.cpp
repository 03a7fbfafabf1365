/*
 * Builds a fixed-size modal dialog showing the properties of one attachment, read from a single
 * row of the attachment pane's current list model. The constructor pulls the icon, name, type,
 * size and save time out of that row's cells. It lays them out under a horizontal rule, above a
 * row of three tool buttons. Open and Save As only trigger the pane's own actions and leave the
 * dialog open; Cancel rejects it. readableSize turns a byte count into the size text.
 */
#include "editor/attachment_property_form.h"

#include "editor/attachment_list_view.h"
#include "editor/attachment_model.h"
#include "editor/attachment_pane.h"
#include "editor/icons.h"
#include "frame/app_frame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovk {

// Below 1024 bytes the exact count is the whole result. Otherwise the value is divided by 1024
// until it drops under 1024, and the exact count follows in brackets. For example, 2048 gives
// value 2.0 with unit 0, so the text is "2.0 KB (2,048 Bytes)". Digit grouping follows the default
// QLocale.
QString TAttachmentpropertyForm::readableSize(qint64 bytes) {
    const QLocale locale;
    const QString exact = locale.toString(bytes) + QStringLiteral(" Bytes");
    if (bytes < 1024)
        return exact;
    // Units of 1024, named as in the attachment list.
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // The unit index stops at 3 (TB), so larger sizes stay in TB. For example, 1024^5 bytes leaves
    // value 1024 after three divisions and reads "1024.0 TB".
    for (; value >= 1024 && unit < 3; ++unit)
        value /= 1024;
    return locale.toString(value, 'f', 1) + u' ' + QLatin1String(units[unit]) +
           QStringLiteral(" (") + exact + u')';
}

// Every cell is read from `row` of the model behind the pane's current list view, so `row` must be
// a valid row of that view's model.
TAttachmentpropertyForm::TAttachmentpropertyForm(AttachmentPane& pane, int row, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AttachmentpropertyForm"));
    setWindowTitle(QStringLiteral("附件属性"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The size is fixed before the layout is built, so the layout has to fit its contents into 319
    // by 211.
    setFixedSize(319, 211);

    const QAbstractItemModel* model = pane.ListView->currentView()->model();
    // Captures `model` and `row` by reference and is only used inside the constructor, while both
    // are alive.
    auto cell = [&](int column, int role = Qt::DisplayRole) {
        return model->index(row, column).data(role);
    };
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Image1 = label("Image1", {});
    Image1->setFixedSize(32, 32);
    // The name column's decoration icon is rendered at 32 by 32 into a label of the same size;
    // scaled contents keep a differently sized pixmap inside the label.
    Image1->setPixmap(cell(AttachmentModel::NameColumn, Qt::DecorationRole)
                          .value<QIcon>()
                          .pixmap(QSize(32, 32)));
    Image1->setScaledContents(true);
    FilenameLabel = label("FilenameLabel", cell(AttachmentModel::NameColumn).toString());
    FilenameLabel->setWordWrap(true);
    Label1 = label("Label1", QStringLiteral("文件类型："));
    Label2 = label("Label2", QStringLiteral("文件大小："));
    Label3 = label("Label3", QStringLiteral("收录时间："));
    QString type = cell(AttachmentModel::TypeColumn).toString();
    if (type.isEmpty())  // the desktop's name for data of no known type
        type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    TypeLabel = label("TypeLabel", type);
    // The size is not read from a displayed column but from the name column's ContentSizeRole, as
    // a byte count for readableSize.
    SizeLabel = label("SizeLabel", readableSize(cell(AttachmentModel::NameColumn,
                                                     AttachmentModel::ContentSizeRole)
                                                    .toLongLong()));
    TimeLabel = label("TimeLabel", cell(AttachmentModel::TimeColumn).toString());

    auto button = [this](const char* name, const QString& text, const char* icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setIcon(actionIcon(icon));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    OpenSpeedButton = button("OpenSpeedButton", QStringLiteral("打开附件"), "open");
    SaveasSpeedButton = button("SaveasSpeedButton", QStringLiteral("另存为..."), "save");
    CancelSpeedButton = button("CancelSpeedButton", QStringLiteral("取消"), "cancel");
    // Clicking only triggers the pane's action, so the dialog stays open and the action works on
    // whatever the pane has selected.
    connect(OpenSpeedButton, &QToolButton::clicked, pane.OpenAttachmentAction, &QAction::trigger);
    connect(SaveasSpeedButton, &QToolButton::clicked, pane.SaveAsAttachmentAction,
            &QAction::trigger);
    connect(CancelSpeedButton, &QToolButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(FilenameLabel, 1);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(TypeLabel, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(SizeLabel, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(TimeLabel, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpenSpeedButton);
    buttons->addWidget(SaveasSpeedButton);
    buttons->addStretch();
    buttons->addWidget(CancelSpeedButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rule);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // Runs only once every labelled widget exists with its object name.
    if (const AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);

    // Centred on the screen, not on the main window.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace ovk
