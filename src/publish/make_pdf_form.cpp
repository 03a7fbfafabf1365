/*
 * A dialog that writes a PDF of the editor's article, of the selected title's branch, or of the
 * whole library. OK completes the typed name with articlePdfFileName, disables the buttons and
 * calls writeChosen. writeChosen hands writePdfFile a callback that runs printArticle or
 * printBook, and a progress lambda moves the bar and pumps events between steps. Parts the book
 * leaves out are collected and listed in one warning, and a thrown std::exception gives a failure
 * message. The dialog is accepted once a build has been tried, whether or not it succeeded.
 */
#include "publish/make_pdf_form.h"

#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "publish/pdf_article.h"
#include "publish/pdf_book.h"
#include "publish/pdf_file.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>
#include <system_error>

namespace ovk {

TMakePDFForm::TMakePDFForm(const TRichEdit& editor, QString defaultFolder, QWidget* parent,
                           TOvkObject* library, const TitleNode* node)
    : QDialog(parent), editor_(editor), defaultFolder_(std::move(defaultFolder)),
      library_(library), node_(node) {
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
    // Enter in either line edit triggers OK.
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    CancelSpeedButton->setObjectName(QStringLiteral("CancelSpeedButton"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The 0–100 range holds only until a build starts; the progress lambda in writeChosen switches
    // the maximum to 1000.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    ArticleRadio = new QRadioButton(QStringLiteral("当前文章"), this);
    ArticleRadio->setObjectName(QStringLiteral("ArticleRadio"));
    // The article scope is the default and is always enabled, so a scope is chosen even when the
    // other two radios are disabled.
    ArticleRadio->setChecked(true);
    BranchRadio = new QRadioButton(QStringLiteral("当前节点及其子节点"), this);
    BranchRadio->setObjectName(QStringLiteral("BranchRadio"));
    // A branch needs both a library and a selected title; the whole library needs only the
    // library.
    BranchRadio->setEnabled(library_ && node_);
    LibraryRadio = new QRadioButton(QStringLiteral("整个书库"), this);
    LibraryRadio->setObjectName(QStringLiteral("LibraryRadio"));
    LibraryRadio->setEnabled(library_ != nullptr);
    auto* scope = new QHBoxLayout;
    scope->addWidget(ArticleRadio);
    scope->addWidget(BranchRadio);
    scope->addWidget(LibraryRadio);
    scope->addStretch();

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
    layout->addLayout(scope);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar);

    connect(OkSpeedButton, &QPushButton::clicked, this, &TMakePDFForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMakePDFForm::SpeedButton1Click);
    // Runs last, after every control and its object name exist.
    if (const AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
}

void TMakePDFForm::SpeedButton1Click() {
    // The dialog opens at whatever is typed now, so a folder or name already entered is kept.
    QFileDialog dialog(this, windowTitle(), MyLoveEdit->text(), dialogFilter({MsgPdfFilter}));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets ".pdf" from the dialog itself.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Cancelling, or ending with nothing selected, leaves the typed name unchanged; only the first
    // selected file is used.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        MyLoveEdit->setText(dialog.selectedFiles().constFirst());
}

void TMakePDFForm::writeChosen(const std::string& fileName, QStringList& leftOut) {
    PdfProperties properties;
    properties.title = PDFSubjectEdit->text().toStdString();
    properties.created = std::time(nullptr);
    // Maps bytes or titles onto 0–1000 and repaints. For example, done 3 of total 8 gives 375, and
    // total 0 shows a full bar. User input is excluded, so clicks are not handled in the middle of
    // a build.
    auto pump = [this](size_t done, size_t total) {
        ProgressBar->setMaximum(1000);
        ProgressBar->setValue(int(total ? done * 1000 / total : 1000));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (ArticleRadio->isChecked()) {
        // The article's own lines, pictures and objects left out: the page wraps them, not
        // the editor's window.
        QString text = editor_.toPlainText();
        text.remove(QChar::ObjectReplacementCharacter);
        const std::string utf8 = text.toStdString();
        // utf8 is captured by reference; it outlives the callback because writePdfFile is called
        // and finishes within this scope.
        writePdfFile(fileName, properties, [&](TPdfDoc& doc) { printArticle(doc, utf8, pump); });
        return;
    }
    PdfBookOptions options;
    options.contentsHeading = msgText(MsgPdfContents).toStdString();
    // printBook counts titles as int, which are widened for the shared pump.
    options.progress = [&](int done, int total) { pump(size_t(done), size_t(total)); };
    // Each part the book could not include becomes one line of the final warning.
    options.warning = [&](const std::string& what) { leftOut << QString::fromStdString(what); };
    // Viewers open a book with its outline panel shown; the outline is built by printBook.
    properties.pageMode = "UseOutlines";
    // A null branch makes printBook print the whole library. library_ is dereferenced only here,
    // and both radios that lead here are enabled only when it is non-null.
    const TitleNode* branch = BranchRadio->isChecked() ? node_ : nullptr;
    writePdfFile(fileName, properties,
                 [&](TPdfDoc& doc) { printBook(doc, *library_, branch, options); });
}

void TMakePDFForm::OkSpeedButtonClick() {
    // The typed name is trimmed, gets ".pdf" if it is missing, and is put into defaultFolder_ when
    // it has no '/'.
    const std::string fileName =
        articlePdfFileName(MyLoveEdit->text().toStdString(), defaultFolder_.toStdString());
    // A blank name warns and leaves the dialog open, with its buttons still enabled.
    if (fileName.empty()) {
        QMessageBox::warning(this, msgText(MsgWarning), msgText(MsgEmptyFileName));
        return;
    }
    // The completed name is written back, so the messages below and the field show the file
    // actually written.
    MyLoveEdit->setText(QString::fromStdString(fileName));
    // The buttons stay disabled for the rest of the dialog's life, because it closes after the
    // build either way.
    for (QWidget* w : std::initializer_list<QWidget*>{OkSpeedButton, CancelSpeedButton, SpeedButton1})
        w->setEnabled(false);

    QStringList leftOut;
    try {
        writeChosen(fileName, leftOut);
        // The omission message has its %s replaced by the file name, followed by one left-out item
        // per line.
        if (!leftOut.isEmpty())
            QMessageBox::warning(this, msgText(MsgWarning),
                                 msgText(MsgPublishedWithOmissions)
                                         .replace(QStringLiteral("%s"), MyLoveEdit->text()) +
                                     QLatin1Char('\n') + leftOut.join(u'\n'));
    } catch (const std::exception&) {
        // Any std::exception from layout or writing ends up here. Output already written is not
        // removed by this code.
        QMessageBox::warning(this, msgText(MsgWarning),
                             msgText(MsgCreateFailed).replace(QStringLiteral("%s"),
                                                              MyLoveEdit->text()));
    }
    // Reached after both success and failure, so a failed build still closes the dialog.
    accept();
}

}  // namespace ovk
