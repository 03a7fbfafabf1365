// Start-up and title selection with a library of 100,000 titles:
//  - StartToShown: the whole editor process, from start until its window is shown with
//    the library open (OVK_QUIT_WHEN_SHOWN ends it there), offscreen, no splash;
//  - SelectNextTitle: in this process, selecting titles one after another in the main
//    window (the commit of the title left plus showing the next one), each edited.
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "store/title_tree.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTitles = 100000;

struct Fixture {
    QTemporaryDir dir;
    QString library;
    Fixture() {
        library = dir.path() + QStringLiteral("/big.ovk");
        QProcess::execute(QStringLiteral(OVK_BINARY_DIR "/tools/ovk_sample_gen"),
                          {QStringLiteral("--titles"), QString::number(kTitles), library});
        QDir().mkpath(dir.path() + QStringLiteral("/config/ovkbase"));
        QFile ini(dir.path() + QStringLiteral("/config/ovkbase/ovk.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[File]\nStartupPrompt=0\n");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void StartToShown(benchmark::State& state) {
    Fixture& f = fixture();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("OVK_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess ovk;
        ovk.setProcessEnvironment(env);
        ovk.start(QStringLiteral(OVK_BINARY_DIR "/bin/ovk"), {f.library});
        if (!ovk.waitForFinished(60000) || ovk.exitCode() != 0)
            state.SkipWithError("the editor did not end cleanly");
    }
}
BENCHMARK(StartToShown)->Unit(benchmark::kMillisecond)->Iterations(5);

void SelectNextTitle(benchmark::State& state) {
    Fixture& f = fixture();
    ovk::TAppIniLocations places{QDir::tempPath().toStdString() + "/",
                                 f.dir.path().toStdString() + "/",
                                 f.dir.path().toStdString() + "/"};
    ovk::TOvkForm form(std::make_unique<ovk::TAppIni>(ovk::TAppIni::Program::Editor, places));
    form.OpenLibraryFile(f.library, true);
    ovk::TitleTree* tree = form.library().tree();
    int index = 1;
    for (auto _ : state) {
        form.selectTitle(tree->nodeAt(index));
        form.richEdit()->setText(QStringLiteral("edited %1").arg(index));
        index = index % (kTitles - 1) + 1;
    }
    form.library().close();
}
BENCHMARK(SelectNextTitle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
