// The folder import through the editor's command (DImportAction in a shown main window,
// offscreen unless QT_QPA_PLATFORM says otherwise) against `ovktool import` and `tar czf`
// of the same tree, in turn, in the same run. Every run is timed in wall time and in CPU
// time (user and system, of this process and of the programs it ran); the table gives
// the median of the runs. The main window's paints during the import are counted, with
// the longest time that passed without one: a user should see the window repaint.
//   bench_window_import [TREE] [RUNS]
// TREE: a folder tree of text files and web pages (make_import_tree.sh makes one),
// by default $TMPDIR/ovk-import-tree; RUNS: 3.
#include "bench/bench_support.h"

#include "editor/ovk_form.h"
#include "editor/transfer_commands.h"
#include "frame/app_ini.h"
#include "publish/chm_compiler.h"
#include "store/ovk_object.h"
#include "transfer/import.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ovk;
using Clock = std::chrono::steady_clock;

// The folder dialog answered with the tree; whatever could not be imported is counted.
class TreeAnswer : public TransferPrompts {
public:
    explicit TreeAnswer(QString tree) : tree_(std::move(tree)) {}
    QStringList filesToImport() override { return {}; }
    QString folder(const QString&) override { return tree_; }
    std::optional<ImportChoice> importChoice(bool) override { return std::nullopt; }
    QString articleFile(const QString&, bool&) override { return {}; }
    QString libraryFile(const QString&) override { return {}; }
    std::optional<std::string> password() override { return std::nullopt; }
    void message(int, const QString&) override {}
    void failures(bool, const std::vector<TransferFailure>& f, const std::vector<std::string>&) override {
        failed += f.size();
    }
    size_t failed = 0;

private:
    QString tree_;
};

// Counts the paints of one window's widgets and the longest time between two of them.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    void start() {
        paints = 0;
        longestGap = {};
        last_ = Clock::now();
    }
    void stop() { note(Clock::now()); }
    int paints = 0;
    Clock::duration longestGap{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            ++paints;
            note(Clock::now());
        }
        return false;
    }

private:
    void note(Clock::time_point now) {
        longestGap = std::max(longestGap, now - last_);
        last_ = now;
    }
    QWidget* window_;
    Clock::time_point last_;
};

// Runs a program to its end; false (with what it said) when it failed.
bool run(const std::vector<std::string>& argv) {
    const chm::RunResult r = chm::RunProgram(argv, fs::current_path().string(), 3600);
    if (r.exitCode != 0) std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), r.output.c_str());
    return r.exitCode == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web view's sandbox cannot start as root.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    const fs::path scratch = bench::scratchDir();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch / "config").string()));
    QApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const fs::path tree = fs::absolute(argc > 1 ? fs::path(argv[1])
                                                : fs::path(tmp ? tmp : "/tmp") / "ovk-import-tree");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!fs::is_directory(tree)) {
        std::fprintf(stderr, "%s: no such folder (make it with make_import_tree.sh)\n", tree.c_str());
        return 2;
    }
    const std::string ovktool = (fs::path(argv[0]).parent_path() / "ovktool").string();
    const std::string tar = chm::FindProgram("tar", {}).value_or("tar");
    const int files = Importer::countFiles({tree.string()});

    for (const char* sub : {"config", "tmp"}) fs::create_directories(scratch / sub);
    const TAppIniLocations locations{scratch.string() + "/", (scratch / "config").string() + "/",
                                     (scratch / "tmp").string() + "/"};
    TOvkForm form(std::make_unique<TAppIni>(TAppIni::Program::Editor, locations));
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    auto* commands = form.findChild<TransferCommands*>();
    auto answer = std::make_unique<TreeAnswer>(QString::fromStdString(tree.string()));
    TreeAnswer& prompts = *answer;
    commands->prompts = std::move(answer);
    QAction* folderImport = form.findChild<QAction*>(QStringLiteral("DImportAction"));
    PaintWatch watch(&form);

    std::vector<bench::Timing> window, tool, archive;
    const std::string windowLib = (scratch / "window.ovk").string();
    const std::string toolLib = (scratch / "tool.ovk").string();
    std::printf("%d files in %s, %d runs\n", files, tree.c_str(), runs);
    for (int i = 0; i < runs; ++i) {
        form.library().close();
        fs::remove(windowLib);
        form.library().create(windowLib, "", "");
        form.ActionListUpdate();
        {
            const bench::Stopwatch stopwatch;
            watch.start();
            folderImport->trigger();
            watch.stop();
            form.SaveLibrary();
            window.push_back(stopwatch.elapsed());
        }
        const int titles = form.library().tree()->size();

        fs::remove(toolLib);
        if (!run({ovktool, "create", toolLib})) return 1;
        {
            const bench::Stopwatch stopwatch;
            if (!run({ovktool, "import", toolLib, tree.string()})) return 1;
            tool.push_back(stopwatch.elapsed());
        }
        auto made = TOvkObject::OpenLibrary(toolLib, false);
        made->LoadTitleTree();
        const int toolTitles = made->Tree.size();
        made.reset();
        {
            const bench::Stopwatch stopwatch;
            if (!run({tar, "czf", (scratch / "tree.tgz").string(), "-C",
                      tree.parent_path().string(), tree.filename().string()}))
                return 1;
            archive.push_back(stopwatch.elapsed());
        }
        std::printf("run %d: window %.2f s (cpu %.2f s, %d titles, %zu not imported, %d paints, "
                    "longest without a paint %.0f ms); ovktool %.2f s (cpu %.2f s, %d titles); "
                    "tar %.2f s (cpu %.2f s)\n",
                    i + 1, window.back().wall, window.back().cpu, titles, prompts.failed,
                    watch.paints, std::chrono::duration<double, std::milli>(watch.longestGap).count(),
                    tool.back().wall, tool.back().cpu, toolTitles, archive.back().wall,
                    archive.back().cpu);
        prompts.failed = 0;
    }
    form.library().close();

    bench::timings()["window_import"] = bench::median(window);
    bench::timings()["ovktool_import"] = bench::median(tool);
    bench::timings()["tar"] = bench::median(archive);
    std::printf("\nmedians of %d runs:", runs);
    bench::printSummary({
        {"window_import", "tar", "editor's folder import / tar czf", false, 0},
        {"ovktool_import", "tar", "ovktool import / tar czf", false, 2},
        {"window_import", "ovktool_import", "editor's folder import / ovktool import", false, 0},
    });
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
