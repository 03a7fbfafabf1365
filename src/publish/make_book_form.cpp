/*
 * Runs the dialog that publishes an EPUB book or a web book. The constructor builds the widgets,
 * picks the scope from the selection and the language from the interface's language file, and
 * keeps the suggested title in step with the scope. OkButtonClick completes the file name, commits
 * the title being edited, gathers the options and calls writeEpub or writeWebBook on the GUI
 * thread. It passes a progress callback for the bar and a pump that lets the window repaint. The
 * result then leads to a warning, a report of what was left out, or opening the file and closing
 * the dialog.
 */
#include "publish/make_book_form.h"

#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "platform/locations.h"
#include "publish/chm_project.h"
#include "publish/epub.h"
#include "publish/webbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ovk {
namespace {

// Sets the object name and hands the widget back, so that creating and naming a widget fit in one
// expression.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The language of the interface's language file, as the order of the language box has it.
int languageIndexFor(const std::string& languageFile) {
    // The box lists simplified, traditional and English Chinese labels in book::Language order, so
    // the enum value cast to int is the index. Any page language other than traditional or English
    // selects simplified.
    switch (chm::languageForLanguageFile(languageFile)) {
        case chm::PageLanguage::Traditional: return int(book::Language::Traditional);
        case chm::PageLanguage::English: return int(book::Language::English);
        default: return int(book::Language::Simplified);
    }
}

// At most this many of the things left out are listed; the rest are counted.
constexpr int kListedWarnings = 12;

}  // namespace

TMakeBookForm::TMakeBookForm(TOvkForm& form, BookFormat format, const TitleNode* selected)
    : QDialog(&form), form_(form), format_(format), selected_(selected) {
    const bool epub = format == BookFormat::Epub;
    setObjectName(epub ? QStringLiteral("MakeEpubForm") : QStringLiteral("MakeWebBookForm"));
    setWindowTitle(epub ? QStringLiteral("制作EPUB电子书") : QStringLiteral("制作网页书"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(named(new QLabel(QStringLiteral("书名："), this), "TitleLabel"), 0, 0);
    titleEdit_ = named(new QLineEdit(this), "TitleEdit");
    grid->addWidget(titleEdit_, 0, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("文件名："), this), "FileLabel"), 1, 0);
    fileEdit_ = named(new QLineEdit(this), "FileEdit");
    grid->addWidget(fileEdit_, 1, 1);
    browse_ = named(new QPushButton(QStringLiteral("浏览..."), this), "BrowseButton");
    grid->addWidget(browse_, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("范围："), this), "ScopeLabel"), 2, 0);
    whole_ = named(new QRadioButton(QStringLiteral("整个书库"), this), "WholeButton");
    branch_ = named(new QRadioButton(QStringLiteral("当前节点及其子节点"), this), "BranchButton");
    auto* scope = new QHBoxLayout;
    scope->addWidget(whole_);
    scope->addWidget(branch_);
    scope->addStretch();
    grid->addLayout(scope, 2, 1, 1, 2);
    grid->addWidget(named(new QLabel(QStringLiteral("语言："), this), "LanguageLabel"), 3, 0);
    language_ = named(new QComboBox(this), "LanguageBox");
    language_->addItems({QStringLiteral("简体中文"), QStringLiteral("繁体中文"), QStringLiteral("英语")});
    grid->addWidget(language_, 3, 1, 1, 2);
    openCheck_ = named(new QCheckBox(QStringLiteral("制作完成后自动打开"), this), "OpenCheck");
    openCheck_->setChecked(true);
    grid->addWidget(openCheck_, 4, 1, 1, 2);
    layout->addLayout(grid);
    progress_ = named(new QProgressBar(this), "ProgressBar");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = named(new QPushButton(QStringLiteral("确认(&O)"), this), "OkButton");
    cancel_ = named(new QPushButton(QStringLiteral("取消(&C)"), this), "CancelButton");
    ok_->setDefault(true);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // With no selected title only the whole library can be chosen, and it is checked; otherwise
    // the branch is the default.
    branch_->setEnabled(selected_ != nullptr);
    (selected_ ? branch_ : whole_)->setChecked(true);
    const std::string languageFile = AppFrame::instance() ? AppFrame::instance()->languageFile() : "";
    language_->setCurrentIndex(languageIndexFor(languageFile));
    titleEdit_->setText(suggestedTitle());
    // Radio buttons in one group toggle together, so watching `whole_` alone catches either
    // choice. A title typed by hand is replaced whenever the scope changes.
    connect(whole_, &QRadioButton::toggled, this, [this] { titleEdit_->setText(suggestedTitle()); });
    connect(ok_, &QPushButton::clicked, this, &TMakeBookForm::OkButtonClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, [this] {
        // With no file name yet, the save dialog starts from the documents folder joined with the
        // current title.
        const int filter = format_ == BookFormat::Epub ? MsgEpubFilter : MsgWebBookFilter;
        QString start = fileEdit_->text();
        if (start.isEmpty()) start = QString::fromStdString(documentsFolder()) + titleEdit_->text();
        const QString file = QFileDialog::getSaveFileName(this, windowTitle(), start, dialogFilter({filter}));
        if (!file.isEmpty()) fileEdit_->setText(file);
    });
    if (AppFrame* frame = AppFrame::instance()) frame->applyLanguage(this);
}

QString TMakeBookForm::suggestedTitle() const {
    // For a branch, the selected title's GBK text is decoded. For the whole library, the library
    // file's name without its last extension is used, so notes.ovk gives notes.
    if (branch_->isChecked() && selected_) return fromGbk(selected_->text.view());
    return QFileInfo(QString::fromStdString(form_.library().path())).completeBaseName();
}

QString TMakeBookForm::completedFileName() const {
    // Examples for EPUB: "book" becomes book.epub, while "book.EPUB" keeps its name because the
    // suffix is compared in lower case. For a web book .htm and .html both count, so "a.txt"
    // becomes a.txt.html.
    QString name = fileEdit_->text().trimmed();
    if (name.isEmpty()) return {};
    const QString suffix = format_ == BookFormat::Epub ? QStringLiteral(".epub") : QStringLiteral(".html");
    const QString existing = QFileInfo(name).suffix().toLower();
    const bool hasSuffix = format_ == BookFormat::Epub ? existing == QLatin1String("epub")
                                                       : existing == QLatin1String("html") || existing == QLatin1String("htm");
    if (!hasSuffix) name += suffix;
    return QString::fromStdString(inDocumentsFolder(name.toStdString()));
}

void TMakeBookForm::OkButtonClick() {
    const QString file = completedFileName();
    if (file.isEmpty()) {
        QMessageBox::warning(this, msgText(MsgWarning), msgText(MsgEmptyFileName));
        return;
    }
    // The completed name is shown in the box, so the user sees where the book was written even if
    // the run fails.
    fileEdit_->setText(file);
    TOvkObject* lib = form_.library().library();
    // With no library open, nothing happens and no message is shown.
    if (!lib) return;
    // The title being edited is committed first, so that the book includes its latest text.
    form_.library().commitCurrentTitle();

    book::Options options;
    options.title = titleEdit_->text().toStdString();
    options.author = book::libraryAuthor(*lib);
    // The box index is cast straight to the enum, so the box order must match book::Language.
    options.language = book::Language(language_->currentIndex());
    const TitleNode* branch = branch_->isChecked() ? selected_ : nullptr;
    // The maximum is kept at least 1 and the value is clipped to it, so a zero count or a position
    // past the end still shows a sensible bar. Example: (5, 3) shows 3 of 3.
    const auto progress = [this](int position, int maximum) {
        progress_->setMaximum(std::max(1, maximum));
        progress_->setValue(std::min(position, progress_->maximum()));
    };
    // Lets paints and timers run during the blocking write, while user input waits until it
    // returns.
    const auto pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

    // Buttons are disabled around the blocking call and restored after it whatever the result; the
    // bar is then shown full.
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string path = file.toStdString();
    const book::Result result = format_ == BookFormat::Epub
                                    ? book::writeEpub(*lib, branch, options, path, progress, pump)
                                    : book::writeWebBook(*lib, branch, options, path, progress, pump);
    QApplication::restoreOverrideCursor();
    ok_->setEnabled(true);
    cancel_->setEnabled(true);
    progress_->setValue(progress_->maximum());

    // An empty result is checked first: no file was written, and it is reported as a plain warning
    // rather than as a failure.
    if (result.empty) {
        lastReport_ = msgText(MsgNothingToPublish);
        QMessageBox::warning(this, msgText(MsgWarning), lastReport_);
        return;
    }
    if (!result.ok) {
        lastReport_ = QString::fromStdString(result.error);
        // The %s in the message is replaced by the file name, and the writer's error follows after
        // a blank line.
        QString text = msgText(MsgCreateFailed).replace(QStringLiteral("%s"), file);
        QMessageBox::warning(this, msgText(MsgWarning), text + QStringLiteral("\n\n") + lastReport_);
        return;
    }
    lastReport_.clear();
    // At most kListedWarnings omissions are listed, each as "title" or "title: item", and the rest
    // are counted; 15 omissions list 12 and add (+3). The book still counts as made.
    if (!result.omitted.empty()) {
        lastReport_ = msgText(MsgPublishedWithOmissions).replace(QStringLiteral("%s"), file);
        const int n = int(result.omitted.size());
        for (int i = 0; i < std::min(n, kListedWarnings); ++i) {
            const book::Omission& o = result.omitted[size_t(i)];
            lastReport_ += u'\n' + QString::fromStdString(o.title);
            if (!o.item.empty()) lastReport_ += QStringLiteral(": ") + QString::fromStdString(o.item);
        }
        if (n > kListedWarnings) lastReport_ += QStringLiteral("\n(+%1)").arg(n - kListedWarnings);
        QMessageBox::information(this, msgText(MsgAppTitle), lastReport_);
    }
    // The desktop is asked to open the book only after success, and the dialog closes whether or
    // not that open works.
    if (openCheck_->isChecked()) QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    accept();
}

}  // namespace ovk
