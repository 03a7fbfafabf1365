// The hand-over between two real processes: this test is the running editor, a second
// start of the test executable is the new one.
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace ovk {
namespace {

// Starts the second instance with `path`; its exit code.
int startSecond(const QString& name, const QByteArray& path) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVK_INSTANCE_NAME"), name);
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--handover"), QString::fromUtf8(path)});
    // The running side answers from its event loop.
    while (!second.waitForFinished(10))
        QCoreApplication::processEvents();
    return second.exitCode();
}

QString uniqueName() {
    return QStringLiteral("ovk-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(SingleInstance, SecondStartHandsItsPathToTheRunningOne) {
    const QString name = uniqueName();
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::pathReceived);

    EXPECT_EQ(startSecond(name, "/home/me/书库.ovk"), 0);
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_EQ(received.takeFirst().at(0).toByteArray(), QByteArray("/home/me/书库.ovk"));

    // No argument: the running editor is only told that another start happened.
    EXPECT_EQ(startSecond(name, ""), 0);
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_TRUE(received.takeFirst().at(0).toByteArray().isEmpty());
}

TEST(SingleInstance, WithoutARunningEditorTheStartGoesOn) {
    EXPECT_EQ(startSecond(uniqueName(), "/tmp/a.ovk"), 3);
}

TEST(SingleInstance, ALeftOverSocketDoesNotStopTheNextEditor) {
    const QString name = uniqueName();
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.listen());
    }
    SingleInstance second(name);
    EXPECT_TRUE(second.listen());
}

TEST(PathBlock, LongPathsAreCutToFitWithTheirTerminator) {
    const QByteArray ascii(300, 'a');
    const QByteArray block = makePathBlock(ascii);
    EXPECT_EQ(block.size(), kPathBlockSize);
    EXPECT_EQ(pathFromBlock(block), ascii.left(254));

    // Never inside a character: 100 three-byte characters keep 84 whole ones.
    QByteArray chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "书";
    EXPECT_EQ(pathFromBlock(makePathBlock(chinese)), chinese.left(252));
    EXPECT_EQ(pathFromBlock(makePathBlock("/a.ovk")), QByteArray("/a.ovk"));
}

}  // namespace
}  // namespace ovk
