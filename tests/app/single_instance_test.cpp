// The hand-over between two real processes: this test is the running editor, a second
// start of the test executable is the new one.
#include "platform/single_instance.h"
#include "tests/scratch.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>

#include <unistd.h>

namespace ovk {
namespace {

// Starts the second instance with `path`; its exit code.
int startSecond(const QString& name, const QByteArray& path) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVK_INSTANCE_NAME"), name);
    second.setProcessEnvironment(env);
    // The test executable itself is started; its main() sees --handover and acts as the second
    // instance, finding the running one by the OVK_INSTANCE_NAME set above.
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--handover"), QString::fromUtf8(path)});
    // The running side answers from its event loop.
    while (!second.waitForFinished(10))
        QCoreApplication::processEvents();
    // As main() returns it: 0 when a running instance took the path, 3 when none answered.
    return second.exitCode();
}

QString uniqueName() {
    // A fresh UUID for each test keeps the server names apart, so one test's listener never
    // answers another test's start.
    return QStringLiteral("ovk-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstance, SecondStartHandsItsPathToTheRunningOne) {
    const QString name = uniqueName();
    SingleInstance running(name);
    // Without a listener the second start would find nobody and return 3.
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::pathReceived);

    EXPECT_EQ(startSecond(name, "/home/me/书库.ovk"), 0);
    // The signal may already have come while startSecond pumped events, so the count is checked
    // before waiting.
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_EQ(received.takeFirst().at(0).toByteArray(), QByteArray("/home/me/书库.ovk"));

    // No argument: the running editor is only told that another start happened.
    EXPECT_EQ(startSecond(name, ""), 0);
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_TRUE(received.takeFirst().at(0).toByteArray().isEmpty());
}

TEST(SingleInstance, OnlyWhatAnEditorSendsArrives) {
    const QString name = uniqueName();
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::pathReceived);
    const struct {
        const char* what;
        QByteArray block;
        bool arrives;
    } rows[] = {
        {"no terminating zero", QByteArray(kPathBlockSize, 'a'), false},
        {"a relative path", makePathBlock("a.ovk"), false},
        {"a short block", QByteArray("/a.ovk", 7), false},
        {"an absolute path", makePathBlock("/a.ovk"), true},
        {"no path", makePathBlock(""), true},
    };
    // Each row writes its raw block over a new connection, so malformed blocks reach the listener
    // without going through handOver.
    for (const auto& row : rows) {
        QLocalSocket socket;
        socket.connectToServer(running.serverName());
        ASSERT_TRUE(socket.waitForConnected(3000)) << row.what;
        socket.write(row.block);
        ASSERT_TRUE(socket.waitForBytesWritten(3000)) << row.what;
        // A block that must be dropped is given only one second to show up; a block that must
        // arrive is given ten.
        EXPECT_EQ(received.wait(row.arrives ? 10000 : 1000), row.arrives) << row.what;
        if (row.arrives) {
            // The expected path is read from the same block, so the "no path" row expects an empty
            // path.
            EXPECT_EQ(received.takeFirst().at(0).toByteArray(), pathFromBlock(row.block)) << row.what;
        }
        // Clearing stops a late signal from one row from being counted for the next.
        received.clear();
    }
}

// Sets an environment variable for the life of the object.
class EnvironmentSetting {
public:
    // Remembers whether the variable was set and its old value, so the destructor can restore it
    // or unset it again.
    EnvironmentSetting(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        set(value);
    }
    ~EnvironmentSetting() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    // A null QByteArray unsets the variable, while an empty but non-null one sets it to "".
    void set(const QByteArray& value) { value.isNull() ? qunsetenv(name_) : qputenv(name_, value); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(InstanceChannel, OneForEachDisplayAndSettingsFolder) {
    const std::filesystem::path dir = freshScratch("frame/instance_channel");
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    // The link gives folder "a" a second name, to show that the channel follows the real folder
    // and not the spelling of its path.
    std::filesystem::create_directory_symlink(dir / "a", dir / "a-link");
    EnvironmentSetting runtime("XDG_RUNTIME_DIR", QByteArray((dir / "run").c_str()));
    EnvironmentSetting display("DISPLAY", ":1");
    // WAYLAND_DISPLAY is unset here, so only DISPLAY varies until the Wayland check below.
    EnvironmentSetting wayland("WAYLAND_DISPLAY", QByteArray());
    const QString name = QStringLiteral("hello,this is Ovkbase");
    auto channel = [&](const char* folder) {
        return instanceChannel(name, (dir / folder).string() + "/");
    };

    const QString a = channel("a");
    EXPECT_TRUE(a.startsWith(QString::fromStdString((dir / "run").string()) + u'/' + name)) << a.toStdString();
    EXPECT_EQ(channel("a-link"), a) << "one folder under two names";
    EXPECT_NE(channel("b"), a);
    display.set(":2");
    EXPECT_NE(channel("a"), a) << "another display";
    display.set(":1");
    wayland.set("wayland-0");
    EXPECT_NE(channel("a"), a) << "another desktop session";
    wayland.set(QByteArray());
    EXPECT_EQ(channel("a"), a);

    // Without a runtime folder: in a folder of the temporary folder that is the user's alone.
    runtime.set(QByteArray());
    EnvironmentSetting tmp("TMPDIR", QByteArray((dir / "tmp").c_str()));
    std::filesystem::create_directories(dir / "tmp");
    // The fallback folder is named after the user id, inside TMPDIR.
    const std::filesystem::path own = dir / "tmp" / ("ovkbase-" + std::to_string(::getuid()));
    const QString fallback = channel("a");
    // Only the folder changes: the last part of the channel, taken with its leading "/", is the
    // same as under the runtime folder.
    EXPECT_EQ(fallback, QString::fromStdString(own.string()) + a.mid(a.lastIndexOf(u'/')));
    // instanceChannel created the folder with owner-only permissions.
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    EXPECT_NE(fallback, channel("b"));

    // A folder of that name that is not the user's alone gives no channel.
    namespace fs = std::filesystem;
    auto privateFolder = [](const fs::path& path) {
        fs::create_directory(path);
        fs::permissions(path, fs::perms::owner_all);
    };
    const struct {
        const char* what;
        std::function<bool()> make;  // false: cannot be made here
    } rows[] = {
        {"open to others", [&] {
             privateFolder(own);
             fs::permissions(own, fs::perms::all);
             return true;
         }},
        {"a link to a folder of the user's", [&] {
             privateFolder(dir / "elsewhere");
             fs::create_directory_symlink(dir / "elsewhere", own);
             return true;
         }},
        {"another user's", [&] {
             privateFolder(own);
             return ::chown(own.c_str(), ::getuid() + 1, ::getgid()) == 0;  // as root only
         }},
    };
    for (const auto& row : rows) {
        // Each row starts with no folder or link left over by the row before.
        fs::remove_all(own);
        if (!row.make()) continue;
        EXPECT_TRUE(channel("a").isEmpty()) << row.what;
        // An empty channel name gives neither a listener nor a hand-over.
        SingleInstance none(channel("a"));
        EXPECT_FALSE(none.listen()) << row.what;
        EXPECT_FALSE(none.handOver("/a.ovk")) << row.what;
    }
}

TEST(SingleInstance, WithoutARunningEditorTheStartGoesOn) {
    // With nobody listening on the fresh name, main() returns 3.
    EXPECT_EQ(startSecond(uniqueName(), "/tmp/a.ovk"), 3);
}

// The socket an editor that was killed left (bound, nobody listening) is replaced by the
// next editor; the socket of an editor that runs is never taken from it.
TEST(SingleInstance, AStaleSocketIsReplacedAndALiveOneKept) {
    const std::filesystem::path dir = freshScratch("frame/instance_stale");
    const std::string path = (dir / "channel").string();
    {
        // Binding and listening, then closing without unlinking, leaves a socket file that nobody
        // listens on, as a killed editor would.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and at most size - 1 bytes are copied, so sun_path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);
    }
    const QString name = QString::fromStdString(path);
    SingleInstance next(name);
    // Nobody is listening on the stale socket, so the hand-over fails.
    EXPECT_FALSE(next.handOver("/a.ovk"));
    // listen succeeds even though the stale socket file is still there.
    ASSERT_TRUE(next.listen());

    SingleInstance another(name);
    // While next listens, a second listener on the same name is refused.
    EXPECT_FALSE(another.listen());
    QSignalSpy received(&next, &SingleInstance::pathReceived);
    EXPECT_EQ(startSecond(name, "/b.ovk"), 0);
    ASSERT_TRUE(received.count() == 1 || received.wait(10000));
    EXPECT_EQ(received.takeFirst().at(0).toByteArray(), QByteArray("/b.ovk"));
}

TEST(PathBlock, LongPathsAreCutToFitWithTheirTerminator) {
    const QByteArray ascii(300, 'a');
    const QByteArray block = makePathBlock(ascii);
    // The block keeps the same size whatever the length of the path.
    EXPECT_EQ(block.size(), kPathBlockSize);
    EXPECT_EQ(pathFromBlock(block), ascii.left(254));

    // Never inside a character: 100 three-byte characters keep 84 whole ones.
    QByteArray chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "书";
    // Cutting at 254 bytes would end two bytes into the 85th character, so the cut falls back to
    // 252 = 84 × 3.
    EXPECT_EQ(pathFromBlock(makePathBlock(chinese)), chinese.left(252));
    // A short path comes back unchanged.
    EXPECT_EQ(pathFromBlock(makePathBlock("/a.ovk")), QByteArray("/a.ovk"));
}

}  // namespace
}  // namespace ovk
