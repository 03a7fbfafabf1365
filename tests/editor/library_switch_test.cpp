// Changing the open library from outside and from the window: a second start's hand-over
// waits for the dialog in front, a path that names no library leaves the open one alone,
// opening changes nothing, the property boxes take only what the library keeps, and the
// automatic save waits for the dialog in front.
#include "base/codec.h"
#include "editor/frame_forms.h"
#include "editor/new_wizard_form.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "tests/editor/dialog_answers.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

class LibrarySwitchTest : public MainWindowTest {
protected:
    LibrarySwitchTest() : MainWindowTest("library_switch_") {}

    // A saved library with one title "A", closed again.
    QString makeLibrary(const char* file, const std::string& author = {}) {
        const std::string path = (dir_ / file).string();
        form_->library().create(path, "", author);
        addTitle("A", QStringLiteral("alpha"));
        form_->SaveLibrary();
        form_->CloseLibrary();
        return QString::fromStdString(path);
    }
    // Waits until the window has acted on a hand-over.
    bool handOverTaken() {
        QSignalSpy taken(form_.get(), &TOvkForm::handOverTaken);
        return taken.wait(10000);
    }
    bool saveEnabled() {
        form_->ActionListUpdate();
        return form_->action(QStringLiteral("SaveAction"))->isEnabled();
    }
    // Types `text` into `edit` one key at a time, as a user would.
    static void type(QWidget* edit, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
};

TEST_F(LibrarySwitchTest, AHandOverWaitsForTheDialogInFront) {
    const QString a = makeLibrary("a.ovk"), b = makeLibrary("b.ovk");
    form_->openFirstLibrary(a);
    form_->richEdit()->setText(QStringLiteral("unsaved"));
    DialogAnswers answers;
    answers.push([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        answers.texts << box->text();
        // A second start arrives while the save question is open.
        form_->instanceMessage(b.toUtf8());
        QTest::qWait(400);
        EXPECT_EQ(form_->library().path(), a.toStdString());
        box->button(QMessageBox::No)->click();
    });
    form_->CloseMenuItemClick();
    EXPECT_FALSE(form_->library().isOpen());
    ASSERT_TRUE(handOverTaken());
    EXPECT_EQ(form_->library().path(), b.toStdString());
    EXPECT_EQ(answers.texts, QStringList{msgText(MsgSaveChanges)});
}

// The automatic save comes due while the save question is open: it waits, as the user
// may be about to refuse the changes, and saves only what is still unsaved after.
TEST_F(LibrarySwitchTest, TheAutomaticSaveWaitsForTheDialogInFront) {
    const struct {
        QMessageBox::StandardButton answer;
        bool savedAfter;
    } rows[] = {{QMessageBox::No, false}, {QMessageBox::Cancel, true}};
    QTimer* saveTimer = form_->findChild<QTimer*>(QStringLiteral("SaveTimer"));
    QTimer* retry = form_->findChild<QTimer*>(QStringLiteral("SaveRetryTimer"));
    ASSERT_NE(saveTimer, nullptr);
    ASSERT_NE(retry, nullptr);
    // The timers' moments, driven by the test.
    auto fire = [](QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const QString a = makeLibrary("a.ovk");
        const std::string saved = fileBytes(a.toStdString());
        form_->openFirstLibrary(a);
        form_->selectTitle(form_->library().tree()->preOrder().front());
        form_->richEdit()->setText(QStringLiteral("changed"));
        DialogAnswers answers;
        answers.push([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            fire(saveTimer);
            EXPECT_TRUE(fileBytes(a.toStdString()) == saved) << "saved behind the question";
            EXPECT_TRUE(retry->isActive()) << "the save is not tried again later";
            box->button(row.answer)->click();
        });
        form_->CloseMenuItemClick();
        if (retry->isActive()) {
            retry->stop();
            fire(retry);
        }
        EXPECT_EQ(fileBytes(a.toStdString()) != saved, row.savedAfter);
        EXPECT_FALSE(saveEnabled());
        form_->CloseLibrary();
    }
}

TEST_F(LibrarySwitchTest, APathThatNamesNoLibraryLeavesTheOpenOneAlone) {
    const QString a = makeLibrary("a.ovk");
    const fs::path text = dir_ / "notes.ovk";
    std::ofstream(text) << "not a library, only some words of text\n";
    fs::create_directories(dir_ / "folder.ovk");
    const QString textPath = QString::fromStdString(text.string());
    const struct {
        const char* what;
        QString path;
        QString message;
    } rows[] = {
        {"a text file", textPath,
         QDir::toNativeSeparators(textPath) + u'\n' + msgText(MsgNotALibrary)},
        {"a missing file", QString::fromStdString((dir_ / "gone.ovk").string()),
         QString::fromStdString((dir_ / "gone.ovk").string()) + u'\n' + msgText(MsgLibraryMissing)},
        {"a folder", QString::fromStdString((dir_ / "folder.ovk").string()),
         QString::fromStdString((dir_ / "folder.ovk").string()) + u'\n' +
             msgText(MsgLibraryMissing)},
    };
    form_->openFirstLibrary(a);
    form_->richEdit()->setText(QStringLiteral("unsaved"));
    for (const auto& row : rows) {
        DialogAnswers answers;
        answers.button(QMessageBox::Ok);
        form_->instanceMessage(row.path.toUtf8());
        ASSERT_TRUE(handOverTaken()) << row.what;
        EXPECT_EQ(answers.texts, QStringList{row.message}) << row.what;
        EXPECT_EQ(form_->library().path(), a.toStdString()) << row.what;
        EXPECT_TRUE(form_->richEdit()->isModified()) << row.what;
    }
}

// The first start without a library opens a copy of the sample in the documents folder,
// beside whatever the user keeps there; once a library has been open, nothing is copied.
TEST_F(LibrarySwitchTest, TheFirstLibraryIsACopyOfTheSampleInTheDocumentsFolder) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", (dir_ / "home").string().c_str());
    const fs::path documents = dir_ / "home" / "Documents";
    fs::create_directories(documents);
    std::ofstream(documents / "sample.ovk") << "the user's own file";
    const QString sample = makeLibrary("sample.ovk");
    const std::string sampleBytes = fileBytes(sample.toStdString());

    form_->openFirstLibrary({}, sample);
    EXPECT_EQ(form_->library().path(), (documents / "sample-2.ovk").string());
    EXPECT_EQ(fileBytes(documents / "sample-2.ovk"), sampleBytes);
    EXPECT_EQ(fileBytes(documents / "sample.ovk"), "the user's own file");
    form_->CloseLibrary();

    auto settings = std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_);
    settings->FileList[0] = (dir_ / "gone.ovk").string();
    makeForm(std::move(settings));
    form_->openFirstLibrary({}, sample);
    EXPECT_FALSE(form_->library().isOpen());
    EXPECT_FALSE(fs::exists(documents / "sample-3.ovk"));
    EXPECT_EQ(fileBytes(sample.toStdString()), sampleBytes);
    qputenv("HOME", home);
}

TEST_F(LibrarySwitchTest, OpeningWithThePropertiesPageShowingChangesNothing) {
    const QString a = makeLibrary("a.ovk", utf8ToGbk("作者"));
    auto* pages = form_->findChild<QTabWidget*>(QStringLiteral("LeftPageControl"));
    QWidget* properties = form_->findChild<QWidget*>(QStringLiteral("PropertiyTabSheet"));
    pages->setCurrentWidget(properties);
    ASSERT_TRUE(form_->OpenLibraryFile(a, true));
    EXPECT_EQ(form_->findChild<QLineEdit*>(QStringLiteral("DbAuthorEdit"))->text(),
              QStringLiteral("作者"));
    EXPECT_FALSE(saveEnabled());
    pages->setCurrentIndex(0);
    pages->setCurrentWidget(properties);
    EXPECT_FALSE(saveEnabled());
    {
        DialogAnswers none;  // closing asks nothing
        form_->CloseMenuItemClick();
    }
    // What the user types still counts.
    ASSERT_TRUE(form_->OpenLibraryFile(a, true));
    type(form_->findChild<QLineEdit*>(QStringLiteral("DbAuthorEdit")), QStringLiteral("x"));
    EXPECT_TRUE(saveEnabled());
}

TEST_F(LibrarySwitchTest, PropertyBoxesTakeOnlyWhatTheLibraryKeeps) {
    const QString a = makeLibrary("a.ovk");
    ASSERT_TRUE(form_->OpenLibraryFile(a, true));
    form_->selectTitle(form_->library().tree()->preOrder().front());
    TNewWizardForm wizard;
    TInPwForm prompt;
    const struct {
        QWidget* window;
        const char* name;
        std::size_t limit;
    } boxes[] = {
        {form_.get(), "DbPasswordEdit", 11},   {form_.get(), "ContextPasswordEdit", 11},
        {form_.get(), "DbAuthorEdit", 15},     {form_.get(), "ContextAuthorEdit", 15},
        {form_.get(), "ContextIndexEdit", 51}, {&wizard, "DbPasswordEdit", 11},
        {&prompt, "Edit", 11},
    };
    for (const auto& box : boxes) {
        auto* edit = box.window->findChild<QLineEdit*>(QLatin1String(box.name));
        ASSERT_NE(edit, nullptr) << box.name;
        for (const QString& typed : {QString(60, u'密'), QStringLiteral("a") + QString(60, u'密'),
                                     QString(60, u'a')}) {
            edit->clear();
            type(edit, typed);
            // The longest beginning of what was typed that fits.
            QString fits = typed;
            while (toGbk(fits).size() > box.limit)
                fits.chop(1);
            EXPECT_EQ(edit->text(), fits) << box.name << " " << typed.left(2).toStdString();
        }
    }
}

}  // namespace
}  // namespace ovk
