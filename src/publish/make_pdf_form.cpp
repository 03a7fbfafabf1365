#include "publish/make_pdf_form.h"

#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "publish/pdf_article.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>
#include <system_error>

namespace ovk {

namespace {

// The editor's lines as it wraps them on screen, as library text; pictures and objects
// are left out.
std::vector<std::string> editorLines(const TRichEdit& editor) {
    std::vector<std::string> lines;
    const int count = editor.lineCount();
    lines.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QString line = editor.lineText(i);
        line.remove(QChar::ObjectReplacementCharacter);
        lines.push_back(toGbk(line));
    }
    return lines;
}

}  // namespace

TMakePDFForm::TMakePDFForm(const TRichEdit& editor, QString defaultFolder, QWidget* parent)
    : QDialog(parent), editor_(editor), defaultFolder_(std::move(defaultFolder)) {
    setObjectName(QStringLiteral("MakePDFForm"));
    setWindowTitle(QStringLiteral("制作PDF文件"));

    auto* subjectLabel = new QLabel(QStringLiteral("PDF文件标题："), this);
    subjectLabel->setObjectName(QStringLiteral("Label1"));
    PDFSubjectEdit = new QLineEdit(this);
    PDFSubjectEdit->setObjectName(QStringLiteral("PDFSubjectEdit"));
    auto* nameLabel = new QLabel(QStringLiteral("PDF文件名："), this);
    nameLabel->setObjectName(QStringLiteral("Label2"));
    MyLoveEdit = new QLineEdit(this);
    MyLoveEdit->setObjectName(QStringLiteral("MyLoveEdit"));
    MyLoveEdit->setMinimumWidth(300);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("浏览..."));
    OkSpeedButton = new QPushButton(QStringLiteral("确认(&O)"), this);
    OkSpeedButton->setObjectName(QStringLiteral("OkSpeedButton"));
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    CancelSpeedButton->setObjectName(QStringLiteral("CancelSpeedButton"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(subjectLabel, 0, 0);
    grid->addWidget(PDFSubjectEdit, 0, 1, 1, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(MyLoveEdit, 1, 1);
    grid->addWidget(SpeedButton1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar);

    connect(OkSpeedButton, &QPushButton::clicked, this, &TMakePDFForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMakePDFForm::SpeedButton1Click);
    if (const AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
}

void TMakePDFForm::SpeedButton1Click() {
    QFileDialog dialog(this, windowTitle(), MyLoveEdit->text(), dialogFilter({MsgPdfFilter}));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        MyLoveEdit->setText(dialog.selectedFiles().constFirst());
}

void TMakePDFForm::OkSpeedButtonClick() {
    const std::string fileName =
        articlePdfFileName(MyLoveEdit->text().toStdString(), defaultFolder_.toStdString());
    if (fileName.empty()) {
        QMessageBox::warning(this, msgText(MsgWarning), msgText(MsgEmptyFileName));
        return;
    }
    MyLoveEdit->setText(QString::fromStdString(fileName));
    for (QWidget* w : std::initializer_list<QWidget*>{OkSpeedButton, CancelSpeedButton, SpeedButton1})
        w->setEnabled(false);

    TPReport report;
    report.Title = toGbk(PDFSubjectEdit->text());
    report.CreationDate = std::time(nullptr);
    report.FileName = fileName;
    printArticle(report, wrapArticleLines(editorLines(editor_)), [this](int page, int pages) {
        ProgressBar->setMaximum(pages);
        ProgressBar->setValue(page + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    try {
        report.EndDoc();
    } catch (const std::system_error&) {
        QMessageBox::warning(this, msgText(MsgWarning),
                             msgText(MsgCreateFailed).replace(QStringLiteral("%s"),
                                                              MyLoveEdit->text()));
    }
    accept();
}

}  // namespace ovk
