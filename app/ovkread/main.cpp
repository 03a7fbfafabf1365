// The reader: shows libraries without changing them. Every start is a program of its
// own (no single-instance guard). The same program file is the front part of every
// e-book, whose library it opens when started.
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/ovk_application.h"
#include "frame/app_frame.h"
#include "reader/reader_form.h"

#include <QFileInfo>

namespace {

constexpr char kUsage[] =
    "Usage: ovkread [LIBRARY]\n"
    "The Ovkbase reader. Shows LIBRARY (a .ovk file or an e-book) read-only; without\n"
    "it, the library its own file carries (an e-book), or the library open when it\n"
    "last ended.\n\n"
    "  -h, --help     show this text and end\n"
    "  -v, --version  show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
    if (const int answered =
            ovk::answerTerminalOptions(argc, argv, kUsage, "ovkread", ovk::kReaderVersionNumber))
        return answered - 1;
    ovk::OvkApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovkbase-ovkread"));

    // Exactly one argument is a library path; any other number means none.
    const QString argument =
        argc == 2 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() : QString();

    ovk::AppFrame frame(ovk::TAppIni::Program::Reader);
    ovk::TSplash splash;
    ovk::TReaderForm form(frame.loadSettings());
    splash.finish();
    // Shown whatever the settings say: the reader has no other place to be found in.
    form.show();
    form.startUp(argument);
    return app.exec();
}
