/*
 * A three-page new-library wizard in a stacked widget: the path and the recycle-bin choice, then
 * author and password, then a final confirmation. next() moves forward and checks only the path,
 * when leaving the first page; on the last page it accepts. After acceptance the caller reads
 * libraryPath, author, password and addRecycleBin. confirmedPath_ holds a completed path whose
 * replacement is already settled, either picked in the save dialog or answered Yes in acceptPath,
 * so that the user is not asked about it twice.
 */
#include "editor/new_wizard_form.h"

#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "library/open_library.h"
#include "platform/locations.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ovk {

namespace {

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A focused button that is not auto-default does not take Enter itself, so Enter reaches
    // keyPressEvent and always means next().
    b->setAutoDefault(false);
    return b;
}

QString documentsFolderPath() {
    return QString::fromStdString(documentsFolder());
}

QLabel* namedLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

TNewWizardForm::TNewWizardForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewWizardForm"));
    setWindowTitle(QStringLiteral("新建书库向导"));
    setMinimumSize(420, 240);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("Notebook1"));

    // Pages get their indexes in the order they are made: First is 0, Second is 1 and Finish is 2.
    // next(), back() and currentPage() depend on these numbers.
    auto makePage = [this](const char* name) {
        auto* page = new QWidget(pages_);
        page->setObjectName(QLatin1String(name));
        pages_->addWidget(page);
        return page;
    };
    // The stretch above the row pushes the buttons to the bottom of the page, and the stretch at
    // the start of the row pushes them to the right.
    auto addButtons = [](QVBoxLayout* layout, std::initializer_list<QPushButton*> buttons) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        for (QPushButton* b : buttons)
            row->addWidget(b);
        layout->addStretch();
        layout->addLayout(row);
    };
    // A widget can sit on only one page, so each page is given its own cancel button, and every
    // one of them rejects the dialog.
    auto cancelButton = [this](QWidget* page) {
        QPushButton* b = button(QStringLiteral("取消(&C)"), "CancelButton", page);
        b->setIcon(actionIcon("cancel"));
        connect(b, &QPushButton::clicked, this, &QDialog::reject);
        return b;
    };

    // First: the path.
    QWidget* first = makePage("First");
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->addWidget(namedLabel("PathLabel", "请输入要建立的书库文件:", first));
    auto* pathRow = new QHBoxLayout;
    pathEdit_ = new QLineEdit(first);
    pathEdit_->setObjectName(QStringLiteral("MyLoveEdit"));
    QPushButton* browse = button(QStringLiteral("浏览..."), "BrowseButton", first);
    pathRow->addWidget(pathEdit_);
    pathRow->addWidget(browse);
    firstLayout->addLayout(pathRow);
    recycleBox_ = new QCheckBox(QStringLiteral("创建回收站"), first);
    recycleBox_->setObjectName(QStringLiteral("AddRecyclebinCheckbox"));
    firstLayout->addWidget(recycleBox_);
    QPushButton* next1 = button(QStringLiteral("下一步(&N)>"), "NextButton1", first);
    addButtons(firstLayout, {next1, cancelButton(first)});

    // Second: author and password.
    QWidget* second = makePage("Second");
    auto* secondLayout = new QVBoxLayout(second);
    secondLayout->addWidget(namedLabel("AuthorPromptLabel", "请输入作者和密码:", second));
    auto* grid = new QGridLayout;
    authorEdit_ = new QLineEdit(second);
    authorEdit_->setObjectName(QStringLiteral("DbAuthorEdit"));
    // Both limits count library bytes after encoding, so the stored author and password are never
    // cut short.
    limitLibraryBytes(authorEdit_, kAuthorLimit);
    passwordEdit_ = new QLineEdit(second);
    passwordEdit_->setObjectName(QStringLiteral("DbPasswordEdit"));
    limitLibraryBytes(passwordEdit_, kPasswordLimit);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    grid->addWidget(namedLabel("AuthorLabel", "作者:", second), 0, 0);
    grid->addWidget(authorEdit_, 0, 1);
    grid->addWidget(namedLabel("PasswordLabel", "口令:", second), 1, 0);
    grid->addWidget(passwordEdit_, 1, 1);
    secondLayout->addLayout(grid);
    QPushButton* prev2 = button(QStringLiteral("<上一步(&P)"), "PrevButton2", second);
    QPushButton* next2 = button(QStringLiteral("下一步(&N)>>"), "NextButton2", second);
    addButtons(secondLayout, {prev2, next2, cancelButton(second)});

    // Finish.
    QWidget* finish = makePage("Finish");
    auto* finishLayout = new QVBoxLayout(finish);
    auto* text = new QLabel(QStringLiteral("新建书库向导将会立刻新建一个书库，如果你有东西要改变的话，"
                                           "请按上一步，不然请按完成来新建书库。"),
                            finish);
    text->setObjectName(QStringLiteral("FinishLabel"));
    text->setWordWrap(true);
    finishLayout->addWidget(text);
    QPushButton* prev3 = button(QStringLiteral("<上一步(&P)"), "PrevButton3", finish);
    QPushButton* done = button(QStringLiteral("完成(&F)"), "FinishButton", finish);
    addButtons(finishLayout, {prev3, done, cancelButton(finish)});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    // The edit shows the path as it was picked, while confirmedPath_ keeps its completed form,
    // because acceptPath compares against the completed path.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, msgText(MsgDlgNew), QString(),
                                                          dialogFilter({MsgLibraryFilter}));
        if (path.isEmpty())
            return;
        pathEdit_->setText(path);
        confirmedPath_ = completeLibraryPath(path, documentsFolderPath());
    });
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
    connect(next1, &QPushButton::clicked, this, &TNewWizardForm::next);
    connect(next2, &QPushButton::clicked, this, &TNewWizardForm::next);
    connect(done, &QPushButton::clicked, this, &TNewWizardForm::next);
    connect(prev2, &QPushButton::clicked, this, &TNewWizardForm::back);
    connect(prev3, &QPushButton::clicked, this, &TNewWizardForm::back);
}

// "notes" gains ".ovk" and, having no '/', becomes "<defaultFolder>/notes.ovk". "a/B.OVK" comes
// back unchanged, since the suffix is compared in lower case. Empty input comes back empty, so the
// caller can still warn about it.
QString TNewWizardForm::completeLibraryPath(const QString& typed, const QString& defaultFolder) {
    if (typed.isEmpty())
        return typed;
    QString path = typed;
    if (QFileInfo(path).suffix().toLower() != QStringLiteral("ovk"))
        path += QStringLiteral(".ovk");
    if (!path.contains(u'/'))
        path = QDir(defaultFolder).filePath(path);
    return path;
}

QString TNewWizardForm::libraryPath() const {
    return pathEdit_->text();
}

std::string TNewWizardForm::author() const {
    return toGbk(authorEdit_->text());
}

std::string TNewWizardForm::password() const {
    return toGbk(passwordEdit_->text());
}

bool TNewWizardForm::addRecycleBin() const {
    return recycleBox_->isChecked();
}

int TNewWizardForm::currentPage() const {
    return pages_->currentIndex();
}

// Writes the completed path back into the edit, so that libraryPath() returns the same text that
// was checked.
bool TNewWizardForm::acceptPath() {
    if (pathEdit_->text().isEmpty()) {
        QMessageBox::warning(this, msgText(MsgWarning), msgText(MsgEmptyFileName));
        return false;
    }
    const QString path =
        completeLibraryPath(pathEdit_->text(), documentsFolderPath());
    pathEdit_->setText(path);
    // An existing file is asked about only when its path differs from the confirmed one. The
    // default answer, No, keeps the wizard on the first page.
    if (QFileInfo::exists(path) && path != confirmedPath_) {
        const auto answer = QMessageBox::question(
            this, msgText(MsgAppTitle),
            msgText(MsgReplaceLibrary).replace(QStringLiteral("%s"), path),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
        confirmedPath_ = path;
    }
    return true;
}

// The second page has nothing to check, and any index past it finishes the dialog.
void TNewWizardForm::next() {
    switch (pages_->currentIndex()) {
    case 0:
        if (acceptPath())
            pages_->setCurrentIndex(1);
        break;
    case 1:
        pages_->setCurrentIndex(2);
        break;
    default:
        accept();
        break;
    }
}

// On the first page the call does nothing.
void TNewWizardForm::back() {
    if (pages_->currentIndex() > 0)
        pages_->setCurrentIndex(pages_->currentIndex() - 1);
}

// Return and Enter both act as next() wherever the focus is, so pressing Enter on the first page
// checks the path. Every other key, Escape included, goes on to QDialog.
void TNewWizardForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        next();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ovk
