// An exception thrown by an event handler opens the error report and the program goes on.
#include "editor/frame_forms.h"
#include "editor/ovk_application.h"
#include "frame/catalogue.h"
#include "editor/gbk_text.h"
#include "store/format.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ovk {
namespace {

// Throws from its event handler.
class Faulty : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw StoreError(MsgNotALibrary, "tree block past the end");
        return QObject::event(e);
    }
};

TEST(ErrorReport, AnExceptionInAHandlerIsReportedAndTheProgramGoesOn) {
    QString report;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TErrorShowForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        report = form->reportText();
        form->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    });
    closer.start();

    // An event loop of its own: once QCoreApplication::exit() has ended the application's
    // loop, every later loop of the process (the next tests' waits) would end at once.
    Faulty faulty;
    QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
    QEventLoop loop;
    bool after = false;
    QTimer::singleShot(0, &loop, [&] {
        after = true;
        loop.exit(0);
    });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_TRUE(after);

    const QStringList lines = report.split(u'\n');
    ASSERT_EQ(lines.size(), 11) << report.toStdString();
    EXPECT_EQ(lines[0], u'[' + msgText(MsgErrorDate) + u']');
    EXPECT_EQ(lines[3], u'[' + msgText(MsgErrorVersion) + u']');
    EXPECT_EQ(lines[4], QStringLiteral("Version 3.70"));
    EXPECT_EQ(lines[6], u'[' + msgText(MsgErrorText) + u']');
    EXPECT_EQ(lines[7], msgText(MsgNotALibrary) + QStringLiteral(" (tree block past the end)"));
    EXPECT_EQ(lines[9], u'[' + msgText(MsgErrorUsage) + u']');
    EXPECT_EQ(lines[10], QStringLiteral("Please tell me,Thank you!"));
}

}  // namespace
}  // namespace ovk
