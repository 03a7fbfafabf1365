/*
 * Builds the program's small dialogs: the about box (also used as the start-up splash), the error
 * report, the cancellable progress box and the password prompt. Each constructor names and places
 * its widgets, then passes the window through the language file, so translated captions replace
 * the built-in ones set before it. The static helpers report and ask run their dialog modally on
 * the stack and return its outcome. TSplash owns an about box in splash mode from its construction
 * until finish.
 */
#include "editor/frame_forms.h"

#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "library/open_library.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ovk {

namespace {

// A flat push button with an object name, which is what lets the language file find it and relabel
// it.
QPushButton* flatButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    return b;
}

// Every window passes through the language file when it is created.
void applyLanguage(QWidget* window) {
    // Without an AppFrame instance the window simply keeps its built-in captions.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(window);
}

}  // namespace

// Returns a layout that is not yet installed; the caller must add it to the dialog's layout. The
// buttons are the dialog's children, and OK is the default, so Enter accepts.
QHBoxLayout* okCancelRow(QDialog* dialog) {
    auto* ok = new QPushButton(actionIcon("ok"), QStringLiteral("确认(&O)"), dialog);
    ok->setObjectName(QStringLiteral("OkSpeedButton"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* cancel = new QPushButton(actionIcon("cancel"), QStringLiteral("取消(&C)"), dialog);
    cancel->setObjectName(QStringLiteral("CancelSpeedButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Fixed-size box with absolute geometry; the panel spans 8..175 vertically, which makeSplash
// relies on when it cuts the OK button's strip away.
TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("版权信息"));
    setFixedSize(298, 222);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setGeometry(8, 8, 282, 168);

    auto* picture = new QLabel(panel_);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(appIcon().pixmap(64, 64));
    picture->setGeometry(16, 20, 64, 64);

    auto* product = new QLabel(msgText(MsgAppTitle).trimmed(), panel_);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    product->setFont(big);
    product->setGeometry(96, 20, 176, 36);

    auto* version = new QLabel(versionText(), panel_);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(96, 60, 176, 20);

    auto* maker = new QLabel(kMakerName, panel_);
    maker->setObjectName(QStringLiteral("MakerLabel"));
    maker->setOpenExternalLinks(false);
    // Links are opened here through the desktop's default handler rather than by the label itself.
    connect(maker, &QLabel::linkActivated, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    maker->setGeometry(16, 120, 256, 24);

    okButton_ = flatButton(QStringLiteral("确认(&O)"), "OkSpeedButton", this);
    okButton_->setGeometry(109, 184, 80, 28);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    applyLanguage(this);
    // The maker's name, in the language just applied, links to the home page.
    maker->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(kHomePage, maker->text().toHtmlEscaped()));
}

// Must run before the box is shown, because setWindowFlags hides the widget. The new height is the
// panel's bottom plus a 10-pixel margin: 175 + 1 + 10 = 186, while the width stays 298.
void TAboutForm::makeSplash() {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    okButton_->hide();
    setFixedSize(width(), panel_->geometry().bottom() + 1 + 10);
}

// processEvents lets the splash paint before start-up work blocks the event loop; the timer then
// measures how long it has been visible.
TSplash::TSplash() : box_(std::make_unique<TAboutForm>()) {
    box_->makeSplash();
    box_->show();
    QCoreApplication::processEvents();
    shown_.start();
}

TSplash::~TSplash() = default;

// Keeps the splash up for at least one second in total, handling events while waiting, with the
// remaining time as each wait's limit. If more than a second has already passed, it closes at
// once. Destroying the box closes the splash.
void TSplash::finish() {
    while (shown_.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000 - int(shown_.elapsed()));
    box_.reset();
}

TErrorShowForm::TErrorShowForm(const QString& errorText, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ErrorShowForm"));
    setWindowTitle(QStringLiteral("出错"));
    resize(313, 214);
    setModal(true);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    // The date is written in the system locale's short format.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Four sections, each a bracketed heading from the message table followed by its value,
    // separated by blank lines.
    const QStringList lines = {
        u'[' + msgText(MsgErrorDate) + u']',    today,
        QString(),
        u'[' + msgText(MsgErrorVersion) + u']', versionText(),
        QString(),
        u'[' + msgText(MsgErrorText) + u']',    errorText,
        QString(),
        u'[' + msgText(MsgErrorUsage) + u']',   QStringLiteral("Please tell me,Thank you!"),
    };
    memo_->setPlainText(lines.join(u'\n'));

    auto* report = new QPushButton(QStringLiteral("报告给作者"), this);
    report->setObjectName(QStringLiteral("ReportButton"));
    report->setDefault(true);
    // Opens the support mail address with the subject "Error Report" in the default mail handler.
    connect(report, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(kSupportMail + QStringLiteral("?subject=Error Report")));
    });
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(report);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addLayout(buttons);
    applyLanguage(this);
}

// The report exactly as shown in the memo, headings included.
QString TErrorShowForm::reportText() const {
    return memo_->toPlainText();
}

// Runs the report modally on the stack; it returns once the dialog is closed.
void TErrorShowForm::report(const QString& errorText) {
    TErrorShowForm form(errorText);
    form.exec();
}

TNowRuningForm::TNowRuningForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NowRuningForm"));
    setWindowTitle(msgText(MsgSearching));
    setFixedSize(300, 126);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("nowsearchlabel"));
    label_->setWordWrap(true);
    label_->setGeometry(12, 10, 276, 64);
    auto* cancel = flatButton(QStringLiteral("取 消"), "CancelButton", this);
    cancel->setGeometry(110, 84, 80, 28);
    // The cancel button goes through the overridden reject, as does Escape, so both set the
    // cancelled flag.
    connect(cancel, &QPushButton::clicked, this, &TNowRuningForm::reject);
    applyLanguage(this);
}

void TNowRuningForm::setItemText(const QString& text) {
    label_->setText(text);
}

// The flag is set before the dialog closes, so a caller checking it after the close sees the
// cancellation.
void TNowRuningForm::reject() {
    cancelled_ = true;
    QDialog::reject();
}

TInPwForm::TInPwForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InPwForm"));
    setWindowTitle(msgText(MsgAppTitle));
    setFixedSize(225, 109);

    auto* label = new QLabel(msgText(MsgEnterPassword), this);
    label->setObjectName(QStringLiteral("InputLabel"));
    label->setGeometry(12, 10, 200, 20);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Edit"));
    // Input is capped at kPasswordLimit bytes in the library's encoding, not at a count of
    // characters.
    limitLibraryBytes(edit_, kPasswordLimit);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setGeometry(12, 34, 201, 24);

    auto* ok = flatButton(QStringLiteral("确认(&O)"), "OkSpeedButton", this);
    ok->setIcon(actionIcon("ok"));
    ok->setGeometry(24, 70, 80, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = flatButton(QStringLiteral("取消(&O)"), "CancelSpeedButton", this);
    cancel->setIcon(actionIcon("cancel"));
    cancel->setGeometry(120, 70, 80, 28);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A cancelled prompt leaves no typed text behind in the field.
    connect(this, &QDialog::rejected, edit_, &QLineEdit::clear);
    applyLanguage(this);
}

// The password as GBK bytes, the form in which it is compared with the library.
std::string TInPwForm::typedPassword() const {
    return toGbk(edit_->text());
}

// Returns nullopt when the prompt is cancelled or closed; an accepted prompt with nothing typed
// yields an empty string, not nullopt.
std::optional<std::string> TInPwForm::ask(QWidget* parent) {
    TInPwForm form(parent);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.typedPassword();
}

}  // namespace ovk
