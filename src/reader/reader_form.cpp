#include "reader/reader_form.h"

#include "editor/gbk_text.h"
#include "frame/app_frame.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QUrl>

namespace ovk {

namespace {

// The maker's name, drawn as a link; a click opens the maker's home page.
class MakerLink : public QLabel {
public:
    explicit MakerLink(QWidget* parent) : QLabel(kMakerName, parent) {
        setObjectName(QStringLiteral("MakerLinkLabel"));
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
        setToolTip(kHomePage);
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            QDesktopServices::openUrl(QUrl(kHomePage));
    }
};

}  // namespace

TReaderForm::TReaderForm(std::unique_ptr<TAppIni> settings, QWidget* parent)
    : TOvkForm(std::move(settings), parent),
      programFile(QCoreApplication::applicationFilePath()) {
    leftForm()->layout()->addWidget(new MakerLink(leftForm()));
    // The components added here take the language file too.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
}

void TReaderForm::startUp(const QString& argument) {
    openFirstLibrary(argument);
}

}  // namespace ovk
