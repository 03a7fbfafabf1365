// main() of the frame tests: the editor's own application object on the offscreen
// platform. Started as "--handover PATH" it is the second instance of the
// single-instance tests instead: exit 0 when a running instance took PATH, 3 when none
// runs.
#include "editor/ovk_application.h"
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--handover") == 0) {
        QCoreApplication app(argc, argv);
        ovk::SingleInstance instance(QString::fromLocal8Bit(qgetenv("OVK_INSTANCE_NAME")));
        return instance.handOver(QByteArray(argv[2])) ? 0 : 3;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ovk::OvkApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
