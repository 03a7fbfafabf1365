// The hand-over between two real editors: a second `ovk` started with a library gives it
// to the editor that runs and ends at once; the running one switches to that library.
// The editors run offscreen with their own settings, runtime and temporary folders, so
// the socket they meet on is theirs alone.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kEditor = QStringLiteral(OVK_BINARY_DIR "/bin/ovk");
const QString kSample = QStringLiteral(OVK_BINARY_DIR "/bin/samples/sample.ovk");

// QProcess wants an application object.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_app_handover";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(scratch_.isValid());
        const QString root = scratch_.path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tmp")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/run")));
        writeSettings(root + QStringLiteral("/config"));
        for (const char* name : {"a.ovk", "b.ovk"}) {
            libraries_ << root + u'/' + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(kSample, libraries_.back()));
        }
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env_.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env_.insert(QStringLiteral("OVK_REPORT_LIBRARY"), QStringLiteral("1"));
        if (!env_.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
            env_.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
    }
    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.kill();
            first_.waitForFinished(5000);
        }
    }

    // A settings folder (XDG_CONFIG_HOME) whose ovk.ini shows no splash.
    static void writeSettings(const QString& configHome) {
        ASSERT_TRUE(QDir().mkpath(configHome + QStringLiteral("/ovkbase")));
        QFile ini(configHome + QStringLiteral("/ovkbase/ovk.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[File]\nStartupPrompt=0\n");
    }
    void start(QProcess& editor, const QStringList& arguments) {
        editor.setProcessEnvironment(env_);
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(kEditor, arguments);
        ASSERT_TRUE(editor.waitForStarted(10000)) << editor.errorString().toStdString();
    }
    // The next line the running editor prints; empty when none came in time.
    QByteArray nextReport(int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (!first_.canReadLine() && clock.elapsed() < timeoutMs &&
               first_.state() == QProcess::Running)
            first_.waitForReadyRead(100);
        return first_.readLine().trimmed();
    }
    // Starts a second editor and waits for its end; its exit code, or -1 when it did not
    // end within `timeoutMs`.
    int startSecond(const QStringList& arguments, QByteArray* output, int timeoutMs = 10000) {
        QProcess second;
        start(second, arguments);
        if (!second.waitForFinished(timeoutMs)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        *output = second.readAllStandardOutput();
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    static QByteArray report(const QString& library) { return "library: " + library.toUtf8(); }

    QTemporaryDir scratch_;
    QStringList libraries_;
    QProcessEnvironment env_;
    QProcess first_;
};

TEST_F(HandOverTest, SecondStartHandsItsLibraryToTheRunningEditorAndEnds) {
    start(first_, {libraries_[0]});
    ASSERT_EQ(nextReport(), report(libraries_[0]));

    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(startSecond({libraries_[1]}, &output), 0);
    EXPECT_LT(clock.elapsed(), 5000) << "the second start did not end at once";
    EXPECT_TRUE(output.isEmpty()) << "the second start opened a library itself: " << output.data();
    EXPECT_EQ(nextReport(), report(libraries_[1]));

    // Without an argument the running editor keeps its library.
    EXPECT_EQ(startSecond({}, &output), 0);
    EXPECT_EQ(nextReport(), report(libraries_[1]));
    EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(HandOverTest, EditorsOfDifferentSettingsFoldersDoNotMeet) {
    start(first_, {libraries_[0]});
    ASSERT_EQ(nextReport(), report(libraries_[0]));

    // Same user, display, runtime and temporary folders; another settings folder.
    const QString other = scratch_.path() + QStringLiteral("/other-config");
    writeSettings(other);
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), other);
    QProcess second;
    start(second, {libraries_[1]});
    QElapsedTimer clock;
    clock.start();
    while (!second.canReadLine() && second.state() == QProcess::Running && clock.elapsed() < 30000)
        second.waitForReadyRead(100);
    EXPECT_EQ(second.readLine().trimmed(), report(libraries_[1]))
        << "the second editor did not open its library itself";
    EXPECT_EQ(second.state(), QProcess::Running);
    second.kill();
    second.waitForFinished(5000);

    EXPECT_EQ(nextReport(1000), QByteArray()) << "the running editor was told of the other start";
    EXPECT_EQ(first_.state(), QProcess::Running);
}

// An editor ended by SIGTERM leaves its socket behind: the next start becomes the running
// editor all the same, and later starts reach it.
TEST_F(HandOverTest, AnEditorEndedBySigtermDoesNotHoldTheNextStart) {
    start(first_, {libraries_[0]});
    ASSERT_EQ(nextReport(), report(libraries_[0]));
    first_.terminate();
    ASSERT_TRUE(first_.waitForFinished(30000));

    start(first_, {libraries_[1]});
    EXPECT_EQ(nextReport(), report(libraries_[1])) << "the start after the ended editor did not run";
    QByteArray output;
    EXPECT_EQ(startSecond({libraries_[0]}, &output), 0);
    EXPECT_EQ(nextReport(), report(libraries_[0]));
}

// Without a runtime folder the channel lies in a folder of the temporary folder that only
// this user may enter. When that folder is open to others, the editor starts on its own
// and says so on the terminal; so does the next start.
TEST_F(HandOverTest, WithoutARuntimeFolderTheChannelIsInAFolderOfTheUsersOwn) {
    env_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    start(first_, {libraries_[0]});
    ASSERT_EQ(nextReport(), report(libraries_[0]));
    const QString own = scratch_.path() + QStringLiteral("/tmp/ovkbase-") + QString::number(::getuid());
    const QFileInfo folder(own);
    ASSERT_TRUE(folder.isDir());
    EXPECT_FALSE(folder.isSymLink());
    EXPECT_EQ(folder.permissions() & 0x0077, 0) << "open to others";
    EXPECT_EQ(QDir(own).entryList(QDir::System | QDir::NoDotAndDotDot).size(), 1);
    QByteArray output;
    EXPECT_EQ(startSecond({libraries_[1]}, &output), 0);
    EXPECT_EQ(nextReport(), report(libraries_[1]));
    first_.kill();
    first_.waitForFinished(5000);

    ASSERT_TRUE(QFile::setPermissions(own, QFileDevice::Permissions(0x7777)));
    for (const QString& library : {libraries_[0], libraries_[1]}) {
        QProcess editor;
        editor.setProcessEnvironment(env_);
        editor.start(kEditor, {library});
        ASSERT_TRUE(editor.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!editor.canReadLine() && editor.state() == QProcess::Running && clock.elapsed() < 30000)
            editor.waitForReadyRead(100);
        EXPECT_EQ(editor.readLine().trimmed(), report(library)) << "it did not start on its own";
        editor.kill();
        editor.waitForFinished(5000);
        const QByteArray said = editor.readAllStandardError();
        EXPECT_TRUE(said.contains(own.toUtf8())) << said.data();
    }
}

// Terminal options are answered on the terminal, without a display and without a window,
// and the project's own tools refuse options they do not know instead of taking them for
// a file name.
struct OptionCase {
    const char* name;
    const char* program;
    QStringList arguments;
    int exitCode;
    const char* output;  // the start of what is printed on stdout
};

class TerminalOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TerminalOptionTest, AnswersWithoutTakingTheOptionForAFile) {
    const OptionCase& c = GetParam();
    ensureApplication();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(scratch.path());
    process.start(QString::fromLatin1(c.program), c.arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exitCode) << process.readAllStandardError().data();
    EXPECT_TRUE(process.readAllStandardOutput().startsWith(c.output));
    // Nothing was written in the working folder: no library named after the option.
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::Files).isEmpty());
}

const char kSampleGen[] = OVK_BINARY_DIR "/tools/ovk_sample_gen";
const char kEditorPath[] = OVK_BINARY_DIR "/bin/ovk";
const char kToolPath[] = OVK_BINARY_DIR "/bin/ovktool";

INSTANTIATE_TEST_SUITE_P(
    Programs, TerminalOptionTest,
    ::testing::Values(
        OptionCase{"EditorHelp", kEditorPath, {"--help"}, 0, "Usage: ovk [LIBRARY]"},
        OptionCase{"EditorShortHelp", kEditorPath, {"-h"}, 0, "Usage: ovk [LIBRARY]"},
        OptionCase{"EditorVersion", kEditorPath, {"--version"}, 0, "ovk (Ovkbase) 3.70\n"},
        OptionCase{"ToolVersion", kToolPath, {"--version"}, 0, "ovktool (Ovkbase) 3.70\n"},
        OptionCase{"ToolShortVersion", kToolPath, {"-v"}, 0, "ovktool (Ovkbase) 3.70\n"},
        OptionCase{"SampleHelp", kSampleGen, {"--help"}, 0, "usage: ovk_sample_gen"},
        OptionCase{"SampleUnknown", kSampleGen, {"--bogus", "lib.ovk"}, 2, ""},
        OptionCase{"SampleBadCount", kSampleGen, {"--titles", "many", "lib.ovk"}, 2, ""},
        OptionCase{"SampleTwoFiles", kSampleGen, {"a.ovk", "b.ovk"}, 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
