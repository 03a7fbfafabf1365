// The editor: one running instance per desktop session and settings folder; a second
// start hands its library path to it and ends.
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/ovk_application.h"
#include "editor/ovk_form.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "platform/locations.h"
#include "platform/single_instance.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The sample library that shows what Ovkbase holds: when the program has never had a
// library open, a copy of it in the documents folder is the first library.
QString sampleLibrary() {
    const QString path =
        QString::fromStdString(ovk::programFolder()) + QStringLiteral("samples/sample.ovk");
    return QFileInfo::exists(path) ? path : QString();
}

constexpr char kUsage[] =
    "Usage: ovk [LIBRARY]\n"
    "The Ovkbase editor. Opens LIBRARY (a .ovk file), or the library open\n"
    "when it last ended. When the editor already runs, its window comes to\n"
    "the front and opens LIBRARY.\n\n"
    "  -h, --help     show this text and end\n"
    "  -v, --version  show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = ovk::answerTerminalOptions(argc, argv, kUsage, "ovk", ovk::kVersionNumber))
        return answered - 1;
    ovk::OvkApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // The desktop entry of the launchers, so that a panel pins the running editor.
    QGuiApplication::setDesktopFileName(QStringLiteral("ovkbase-ovk"));

    // Exactly one argument is a library path; any other number means none.
    const QString argument =
        argc == 2 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() : QString();
    ovk::SingleInstance instance(ovk::instanceChannel(
        QStringLiteral("hello,this is Ovkbase"), ovk::configFolder(ovk::TAppIni::Program::Editor)));
    if (instance.handOver(argument.toUtf8()))
        return 0;
    const bool channel = instance.listen();

    ovk::AppFrame frame(ovk::TAppIni::Program::Editor);
    std::unique_ptr<ovk::TAppIni> settings = frame.loadSettings();
    const bool splashWanted = settings->StartupPrompt;
    const bool visible = settings->OvkForm.OvkFormVisible;

    std::optional<ovk::TSplash> splash;
    if (splashWanted)
        splash.emplace();

    ovk::TOvkForm form(std::move(settings));
    QObject::connect(&instance, &ovk::SingleInstance::pathReceived, &form,
                     &ovk::TOvkForm::instanceMessage);
    if (!channel) {
        // Start-up goes on; the terminal says why a second start will not come here.
        const QString where =
            instance.serverName().isEmpty() ? ovk::privateChannelFolder() : instance.serverName();
        std::fprintf(stderr, "%s\n",
                     ovk::msgText(ovk::MsgNoInstanceChannel).replace(QStringLiteral("%s"), where)
                         .toLocal8Bit().constData());
    }

    if (splash)
        splash->finish();
    if (visible)
        form.show();
    form.openFirstLibrary(argument, sampleLibrary());

    // For the hand-over test only: the library open after start and after each hand-over.
    if (qEnvironmentVariableIsSet("OVK_REPORT_LIBRARY")) {
        auto report = [&form] {
            std::printf("library: %s\n", form.library().path().c_str());
            std::fflush(stdout);
        };
        report();
        QObject::connect(&form, &ovk::TOvkForm::handOverTaken, &form, report);
    }

    // For the start-up benchmark only: end once the window is shown with its library.
    if (qEnvironmentVariableIsSet("OVK_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
