/*
 * Runs the dialog that builds a CHM file: a title and file name, plus an advanced panel for
 * colours, font size, page language, a start page, full-text search and bookmarks. The colours are
 * held as packed integers in textColour_ and backColour_ and are edited by clicking the sample
 * box, which showSample redraws from them and from the size slider. OkSpeedButtonClick completes
 * the file name, saves the choices to the application settings, and calls BuildChm. It passes the
 * options, a temporary folder, a line wrapper measured on the editor, and callbacks for the
 * progress bar and for repainting.
 */
#include "publish/make_chm_form.h"

#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "platform/locations.h"
#include "publish/chm_compiler.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace ovk {
namespace {

// Red sits in the low byte, green in the next and blue above it, so 0x0000FF is pure red.
// fromQColor packs the channels back the same way and drops alpha.
QColor toQColor(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

uint32_t fromQColor(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Trailing slashes are removed but a lone "/" is kept; /home/a// becomes /home/a.
QString folderOf(const std::string& folder) {
    QString f = QString::fromStdString(folder);
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
    return f;
}

// The lines of an article as the editor wraps them at its width, in its font.
chm::LineWrapper editorWrapper(const TRichEdit& edit) {
    // The wrap width is the viewport less both document margins, at least 50 pixels, taken when
    // the wrapper is made. The font and width are copied into the lambda, so later changes to the
    // editor do not affect it.
    const QFont font = edit.font();
    const qreal width = std::max(50, edit.viewport()->width() - 2 * int(edit.document()->documentMargin()));
    return [font, width](std::string_view text, const chm::LineSink& emit) {
        // Paragraph by paragraph, so that a large article is not held again as a whole.
        for (size_t start = 0;;) {
            // Paragraphs are split on CR LF, and the last one runs to the end of the text, so text
            // ending in CR LF yields a final empty paragraph.
            const size_t end = text.find("\r\n", start);
            const QString paragraph = fromGbk(text.substr(start, end == std::string_view::npos ? end : end - start));
            QTextLayout layout(paragraph, font);
            QTextOption option;
            // Wraps at word boundaries where possible, and anywhere in a word too long for one
            // line.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            bool any = false;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // Each line gets its width before its text range is read, and that range is
                // converted back to GBK for the sink.
                line.setLineWidth(width);
                emit(toGbk(paragraph.mid(line.textStart(), line.textLength())));
                any = true;
            }
            layout.endLayout();
            // If the layout gives no line, an empty one is still emitted, so every paragraph
            // yields at least one line.
            if (!any) emit({});
            if (end == std::string_view::npos) break;
            // Skips the two bytes of CR LF.
            start = end + 2;
        }
    };
}

}  // namespace

TMakeChmForm::TMakeChmForm(TOvkForm& form, const TitleNode* branch, const QString& compiler)
    : QDialog(&form), form_(form), branch_(branch), compiler_(compiler) {
    setObjectName(QStringLiteral("MakeChmForm"));
    setWindowTitle(QStringLiteral("制作CHM文件"));
    const TAppIni& ini = form.settings();

    auto* layout = new QVBoxLayout(this);
    auto* basic = new QGridLayout;
    basic->addWidget(named(new QLabel(QStringLiteral("CHM文件标题："), this), "Label1"), 0, 0);
    titleEdit_ = named(new QLineEdit(this), "ChmFileName");
    basic->addWidget(titleEdit_, 0, 1, 1, 2);
    basic->addWidget(named(new QLabel(QStringLiteral("CHM文件名："), this), "Label2"), 1, 0);
    fileEdit_ = named(new QLineEdit(this), "MyLoveEdit");
    basic->addWidget(fileEdit_, 1, 1);
    browseFile_ = named(new QPushButton(QStringLiteral("浏览..."), this), "SpeedButton1");
    basic->addWidget(browseFile_, 1, 2);
    openCheck_ = named(new QCheckBox(QStringLiteral("制作完成后自动打开CHM文件"), this), "openCheck");
    openCheck_->setChecked(true);
    basic->addWidget(openCheck_, 2, 1, 1, 2);
    layout->addLayout(basic);

    auto* buttons = new QHBoxLayout;
    ok_ = named(new QPushButton(QStringLiteral("确认(&O)"), this), "OkSpeedButton");
    cancel_ = named(new QPushButton(QStringLiteral("取消(&C)"), this), "CancelSpeedButton");
    advance_ = named(new QPushButton(QStringLiteral("高级(&A)>>"), this), "AdvanceSpeenButton");
    defaults_ = named(new QPushButton(QStringLiteral("默认值(&D)"), this), "DefaultSpeedButton");
    ok_->setDefault(true);
    for (QPushButton* b : {ok_, cancel_, advance_, defaults_}) buttons->addWidget(b);
    layout->addLayout(buttons);

    advanced_ = new QWidget(this);
    auto* adv = new QGridLayout(advanced_);
    shape_ = named(new QFrame(advanced_), "TvShape");
    shape_->setFrameShape(QFrame::Box);
    shape_->setMinimumSize(120, 56);
    shape_->setAutoFillBackground(true);
    shape_->setCursor(Qt::PointingHandCursor);
    sample_ = named(new QLabel(QStringLiteral("Text"), shape_), "TvLabel");
    sample_->setCursor(Qt::PointingHandCursor);
    auto* shapeLayout = new QHBoxLayout(shape_);
    shapeLayout->addWidget(sample_, 0, Qt::AlignCenter);
    shape_->installEventFilter(this);
    sample_->installEventFilter(this);
    adv->addWidget(shape_, 0, 0, 2, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(named(new QLabel(QStringLiteral("最小"), advanced_), "Label3"));
    fontSize_ = named(new QSlider(Qt::Horizontal, advanced_), "FontSizeTrackBar");
    fontSize_->setRange(1, 5);
    fontSize_->setPageStep(1);
    fontSize_->setTickPosition(QSlider::TicksBelow);
    sizeRow->addWidget(fontSize_);
    sizeRow->addWidget(named(new QLabel(QStringLiteral("最大"), advanced_), "Label4"));
    adv->addLayout(sizeRow, 0, 1, 1, 2);
    language_ = named(new QComboBox(advanced_), "CharsetCheckBox");
    language_->addItems({QStringLiteral("英语"), QStringLiteral("简体中文"), QStringLiteral("繁体中文")});
    adv->addWidget(language_, 1, 1, 1, 2);
    adv->addWidget(named(new QLabel(QStringLiteral("起始页："), advanced_), "Label5"), 2, 0);
    startPage_ = named(new QLineEdit(advanced_), "StartPageEdit");
    startPage_->setReadOnly(true);
    adv->addWidget(startPage_, 2, 1);
    browseStart_ = named(new QPushButton(QStringLiteral("浏览..."), advanced_), "SpeedButton2");
    adv->addWidget(browseStart_, 2, 2);
    fullText_ = named(new QCheckBox(QStringLiteral("全文检索"), advanced_), "FullContentCheckBox");
    bookmarks_ = named(new QCheckBox(QStringLiteral("书签页"), advanced_), "BookMarkCheckBox");
    adv->addWidget(fullText_, 3, 1);
    adv->addWidget(bookmarks_, 3, 2);
    layout->addWidget(advanced_);
    advanced_->hide();
    progress_ = named(new QProgressBar(this), "ProgressBar");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);

    // The settings, and the title this build suggests.
    textColour_ = uint32_t(ini.ChmFontColor) & 0xFFFFFF;
    // As with the text colour, only the low 24 bits, the three colour bytes, are kept.
    backColour_ = uint32_t(ini.csChmBackColor) & 0xFFFFFF;
    // A stored size below 1 is raised to the slider's minimum.
    fontSize_->setValue(std::max(1, ini.ChmFontSize));
    bookmarks_->setChecked(ini.CHMBookMark);
    fullText_->setChecked(ini.CHMFullText);
    const std::string languageFile = AppFrame::instance() ? AppFrame::instance()->languageFile() : "";
    // The index is the chm::PageLanguage value itself, so the box order must follow that enum.
    language_->setCurrentIndex(int(chm::languageForLanguageFile(languageFile)));
    // With a branch, the title is its text. Otherwise it is the library's file name less its last
    // four characters, so notes.ovk gives notes, and a name of four or fewer characters gives an
    // empty title.
    if (branch_) {
        titleEdit_->setText(fromGbk(branch_->text.view()));
    } else {
        QString name = QFileInfo(QString::fromStdString(form.library().path())).fileName();
        titleEdit_->setText(name.left(std::max<qsizetype>(0, name.size() - 4)));
    }
    // Draws the sample from the loaded settings before the dialog is shown.
    showSample();

    connect(ok_, &QPushButton::clicked, this, &TMakeChmForm::OkSpeedButtonClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(advance_, &QPushButton::clicked, this, &TMakeChmForm::AdvanceSpeenButtonClick);
    connect(defaults_, &QPushButton::clicked, this, &TMakeChmForm::DefaultSpeedButtonClick);
    connect(fontSize_, &QSlider::valueChanged, this, &TMakeChmForm::showSample);
    connect(browseFile_, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, windowTitle(), fileEdit_->text(),
                                                          dialogFilter({MsgChmFilter}));
        if (!file.isEmpty()) fileEdit_->setText(file);
    });
    connect(browseStart_, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, windowTitle(), QString(), QStringLiteral("Html files(*.htm *.html)"));
        if (!file.isEmpty()) startPage_->setText(file);
    });

    if (AppFrame* frame = AppFrame::instance()) frame->applyLanguage(this);
}

bool TMakeChmForm::advancedShown() const { return !advanced_->isHidden(); }

QString TMakeChmForm::fileName() const { return fileEdit_->text(); }

// A click released on the box sets the background colour, and one on the sample text sets the text
// colour; the event is consumed either way. A cancelled colour dialog returns an invalid colour,
// which leaves the value as it was.
bool TMakeChmForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == shape_ || watched == sample_)) {
        uint32_t& colour = watched == shape_ ? backColour_ : textColour_;
        const QColor chosen = QColorDialog::getColor(toQColor(colour), this);
        if (chosen.isValid()) colour = fromQColor(chosen);
        showSample();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMakeChmForm::showSample() {
    QPalette p = shape_->palette();
    p.setColor(QPalette::Window, toQColor(backColour_));
    shape_->setPalette(p);
    QPalette lp = sample_->palette();
    lp.setColor(QPalette::WindowText, toQColor(textColour_));
    sample_->setPalette(lp);
    QFont f = sample_->font();
    // The slider position, 1 to 5, is turned into points by chm::fontSizePoints.
    f.setPointSize(chm::fontSizePoints(fontSize_->value()));
    sample_->setFont(f);
}

// The caption is rebuilt from its own text, so a translated word survives. Showing drops the last
// two characters and puts << in front; hiding drops the first two and puts >> after, so "A>>"
// becomes "<<A" and back. adjustSize lets the dialog grow or shrink with the panel.
void TMakeChmForm::AdvanceSpeenButtonClick() {
    const QString caption = advance_->text();
    if (!advancedShown()) {
        advanced_->show();
        advance_->setText(QStringLiteral("<<") + caption.left(caption.size() - 2));
    } else {
        advanced_->hide();
        advance_->setText(caption.mid(2) + QStringLiteral(">>"));
    }
    adjustSize();
}

// The defaults are a white background, black text and the smallest size. The language, start page
// and check boxes keep their values.
void TMakeChmForm::DefaultSpeedButtonClick() {
    backColour_ = 0xFFFFFF;
    textColour_ = 0;
    fontSize_->setValue(fontSize_->minimum());
    showSample();
}

// Every button that could start another action is disabled during a build, because the pump still
// lets the window process events.
void TMakeChmForm::enableButtons(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_),
                       static_cast<QWidget*>(browseFile_), static_cast<QWidget*>(browseStart_),
                       static_cast<QWidget*>(advance_), static_cast<QWidget*>(defaults_)})
        w->setEnabled(on);
}

void TMakeChmForm::OkSpeedButtonClick() {
    // ChmFileName completes the typed name against the documents folder, passed without trailing
    // slashes; an empty result is reported as an empty file name.
    const std::string file = chm::ChmFileName(fileEdit_->text().toStdString(), folderOf(documentsFolder()).toStdString());
    if (file.empty()) {
        QMessageBox::warning(this, msgText(MsgWarning), msgText(MsgEmptyFileName));
        return;
    }
    fileEdit_->setText(QString::fromStdString(file));
    TOvkObject* lib = form_.library().library();
    if (!lib) return;

    // The choices are saved to the settings before the build, so they are kept even if the build
    // fails.
    TAppIni& ini = form_.settings();
    ini.ChmFontColor = int(textColour_);
    ini.csChmBackColor = int(backColour_);
    ini.ChmFontSize = fontSize_->value();
    ini.CHMBookMark = bookmarks_->isChecked();
    ini.CHMFullText = fullText_->isChecked();

    chm::Options options;
    options.title = toGbk(titleEdit_->text());
    options.chmFile = file;
    options.textColour = textColour_;
    options.backColour = backColour_;
    options.fontSizePosition = fontSize_->value();
    options.language = chm::PageLanguage(language_->currentIndex());
    options.startPage = startPage_->text().toStdString();
    options.bookmarks = bookmarks_->isChecked();
    options.fullText = fullText_->isChecked();

    chm::BuildSettings settings;
    settings.compiler = compiler_.toStdString();
    // A temporary folder set in the settings is used without trailing slashes, and an empty one
    // falls back to Qt's temporary path.
    settings.tempRoot = folderOf(ini.TempFolder).toStdString();
    if (settings.tempRoot.empty()) settings.tempRoot = QDir::tempPath().toStdString();
    // Lines are wrapped as the editor shows them now, at its present width and font.
    settings.wrap = editorWrapper(*form_.richEdit());
    // The maximum is kept at least 1 and the position clipped to it; (7, 4) shows 4 of 4.
    settings.progress = [this](int position, int maximum) {
        progress_->setMaximum(std::max(1, maximum));
        progress_->setValue(std::min(position, progress_->maximum()));
    };
    settings.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

    enableButtons(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // BuildChm runs on the GUI thread, and the cursor and buttons are restored after it whatever
    // the outcome.
    const chm::BuildResult result = chm::BuildChm(*lib, options, branch_, settings);
    QApplication::restoreOverrideCursor();
    enableButtons(true);
    progress_->setValue(progress_->maximum());

    // On failure, lastError_ keeps the build's message and the dialog stays open. On success it is
    // cleared and the dialog closes, after the desktop is asked to open the file if that was
    // chosen.
    if (!result.ok) {
        lastError_ = QString::fromStdString(result.error);
        QString text = msgText(MsgCreateFailed).replace(QStringLiteral("%s"), QString::fromStdString(file));
        QMessageBox::warning(this, msgText(MsgWarning), text + QStringLiteral("\n\n") + lastError_);
        return;
    }
    lastError_.clear();
    if (openCheck_->isChecked()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    accept();
}

}  // namespace ovk
