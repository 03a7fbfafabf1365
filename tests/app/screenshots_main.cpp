// Takes screenshots of the editor's windows, or of the reader's, with the sample library
// open:
//   ovk_screenshots OUTDIR LANGUAGEFILE SAMPLE [reader]
// (run by scripts/screenshots.sh under Xvfb). The program folder is this program's, so
// that the language files beside the editor are found.
#include "base/codec.h"
#include "capture/capture_commands.h"
#include "capture/little_box.h"
#include "capture/select_drop_form.h"
#include "editor/attachment_pane.h"
#include "editor/edit_commands.h"
#include "editor/find_dialogs.h"
#include "editor/frame_forms.h"
#include "editor/html_view.h"
#include "editor/new_wizard_form.h"
#include "editor/option_form.h"
#include "editor/ovk_application.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/transfer_commands.h"
#include "frame/app_frame.h"
#include "platform/locations.h"
#include "publish/make_book_form.h"
#include "publish/make_chm_form.h"
#include "publish/make_pdf_form.h"
#include "reader/reader_form.h"
#include "store/title_tree.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QFile>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <string_view>

namespace {

void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget* w, const QString& file) {
    settle();
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

ovk::TitleNode* titleNamed(ovk::TOvkForm& form, const char* utf8) {
    for (ovk::TitleNode* n : form.library().tree()->preOrder())
        if (n->text == ovk::utf8ToGbk(utf8))
            return n;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    ovk::OvkApplication app(argc, argv);
    const bool reader = argc == 5 && std::string_view(argv[4]) == "reader";
    if (argc != 4 && !reader) {
        std::fprintf(stderr, "usage: %s OUTDIR LANGUAGEFILE SAMPLE [reader]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]);
    const QString tag = language.mid(3, 3);  // chs, cht, eng
    QDir().mkpath(out);
    QTemporaryDir scratch;
    const QString config = scratch.path() + QStringLiteral("/");
    QFile ini(config + QStringLiteral("ovk.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[File]\nLanguageIniFile=" + language.toLatin1() + "\nStartupPrompt=0\n");
    ini.close();
    const QString library = config + QStringLiteral("sample.ovk");
    QFile::copy(QString::fromLocal8Bit(argv[3]), library);

    ovk::TAppIniLocations places{ovk::programFolder(), config.toStdString(), config.toStdString()};
    if (reader) {
        // The reader follows the system's language: Simplified Chinese or English.
        ovk::AppFrame frame(ovk::TAppIni::Program::Reader, places,
                            tag == QLatin1String("chs") ? "zh_CN" : "en_US");
        ovk::TReaderForm form(frame.loadSettings());
        form.resize(980, 620);
        form.show();
        form.OpenLibraryFile(library, true);
        form.treeView()->expandAll();
        if (ovk::TitleNode* rtf = titleNamed(form, "格式文本文章 (RTF)"))
            form.selectTitle(rtf);
        return shoot(&form, out + QStringLiteral("/reader-%1.png").arg(tag)) ? 0 : 1;
    }
    ovk::AppFrame frame(ovk::TAppIni::Program::Editor, places, "zh_CN");
    ovk::TOvkForm form(frame.loadSettings());
    form.resize(980, 620);
    form.show();
    bool ok = shoot(&form, out + QStringLiteral("/main-%1-empty.png").arg(tag));

    form.OpenLibraryFile(library, true);
    form.treeView()->expandAll();
    if (ovk::TitleNode* rtf = titleNamed(form, "格式文本文章 (RTF)"))
        form.selectTitle(rtf);
    ok &= shoot(&form, out + QStringLiteral("/main-%1-rtf.png").arg(tag));
    // The replace dialog over the article, with a word of it selected.
    form.richEdit()->select(0, 3);
    form.editCommands()->ReplaceMenuItemClick();
    ok &= shoot(form.editCommands()->replaceDialog(),
                out + QStringLiteral("/replace-%1.png").arg(tag));
    form.editCommands()->replaceDialog()->close();
    if (ovk::TitleNode* plain = titleNamed(form, "欢迎使用 Ovkbase"))
        form.selectTitle(plain);
    ok &= shoot(&form, out + QStringLiteral("/main-%1-plain.png").arg(tag));
    // The search page after a full-text search, the pointer resting on a hit.
    {
        auto* left = form.findChild<QTabWidget*>(QStringLiteral("LeftPageControl"));
        ovk::TSearchPage* search = form.searchPage();
        left->setCurrentWidget(search);
        search->trackBar()->setValue(3);
        search->searchBox()->setEditText(QStringLiteral("Ovkbase"));
        search->GoSpeedBtnClick();
        if (search->hitList()->count() > 0) {
            search->hitList()->setCurrentRow(0);
            search->SearchListBoxClick();  // the title shown, the text found selected
        }
        ok &= shoot(&form, out + QStringLiteral("/main-%1-search.png").arg(tag));
        // The ranked search: best hits first with their paths and snippets, the first one
        // chosen and its match selected in the article.
        search->trackBar()->setValue(ovk::TSearchPage::kRankedPosition);
        search->searchBox()->setEditText(QStringLiteral("书库 ovkbase"));
        search->GoSpeedBtnClick();
        if (search->hitList()->count() > 0) {
            search->hitList()->setCurrentRow(0);
            search->SearchListBoxClick();
        }
        ok &= shoot(&form, out + QStringLiteral("/main-%1-ranked.png").arg(tag));
        search->trackBar()->setValue(3);
        left->setCurrentIndex(0);
    }
    // The drop box over the main window (that part of the screen), and the store choice.
    ovk::Tlittlebox* box = form.captureCommands()->littlebox();
    box->move(form.geometry().topLeft() + QPoint(620, 300));
    box->show();
    box->raise();
    settle();
    const QString boxShot = out + QStringLiteral("/dropbox-%1.png").arg(tag);
    const QRect around = form.frameGeometry();
    const bool boxOk = QGuiApplication::primaryScreen()
                           ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                           .save(boxShot);
    std::printf("%s %s\n", boxOk ? "wrote" : "FAILED", qPrintable(boxShot));
    ok &= boxOk;
    ovk::TSelectDropForm choice({true, true, true, false, true, false}, &form);
    choice.show();
    ok &= shoot(&choice, out + QStringLiteral("/select-drop-%1.png").arg(tag));
    choice.close();
    // A saved page: the HTML view in the article's place, then the attachments page.
    if (ovk::TitleNode* web = titleNamed(form, "网页资料")) {
        QEventLoop loaded;
        QObject::connect(form.htmlView(), &QWebEngineView::loadFinished, &loaded,
                         &QEventLoop::quit);
        QTimer::singleShot(20000, &loaded, &QEventLoop::quit);
        form.selectTitle(web);
        form.ActionListUpdate();  // the automatic choice between editor and page
        loaded.exec();
        ok &= shoot(&form, out + QStringLiteral("/main-%1-html.png").arg(tag));
        // Without the attachment bar the list has a page of its own.
        QAction* bar = form.attachmentPane()->ShowAttachMentAction;
        bar->trigger();
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("RightPageControl"));
        pages->setCurrentWidget(form.attachmentPane()->tabSheet());
        ok &= shoot(&form, out + QStringLiteral("/main-%1-attachments.png").arg(tag));
        pages->setCurrentIndex(0);
        bar->trigger();
    }

    // The publishing dialogs: CHM with its advanced part, PDF of the article shown, EPUB.
    {
        ovk::TMakeChmForm chm(form, nullptr, QStringLiteral("chmcmd"));
        chm.show();
        chm.AdvanceSpeenButtonClick();
        ok &= shoot(&chm, out + QStringLiteral("/make-chm-%1.png").arg(tag));
        ovk::TMakePDFForm pdf(*form.richEdit(), QDir::tempPath() + u'/', &form);
        pdf.show();
        ok &= shoot(&pdf, out + QStringLiteral("/make-pdf-%1.png").arg(tag));
        ovk::TMakeBookForm epub(form, ovk::BookFormat::Epub, nullptr);
        epub.show();
        ok &= shoot(&epub, out + QStringLiteral("/make-epub-%1.png").arg(tag));
    }
    // The file menu with the import and export commands.
    if (auto* file = form.findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        form.ActionListUpdate();
        file->popup(form.mapToGlobal(QPoint(10, 30)));
        ok &= shoot(file, out + QStringLiteral("/file-menu-%1.png").arg(tag));
        file->close();
    }
    // The report after importing a folder holding files of types no rule takes.
    {
        const QString folder = scratch.path() + QStringLiteral("/import");
        QDir().mkpath(folder);
        for (const char* name : {"note.txt", "setup.exe", "archive.7z"}) {
            QFile f(folder + u'/' + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        form.settings().FileImportAsk = false;
        QTimer::singleShot(300, [&] {
            if (QWidget* report = QApplication::activeModalWidget()) {
                ok &= shoot(report, out + QStringLiteral("/import-report-%1.png").arg(tag));
                report->close();
            }
        });
        ovk::DropImport(form, {folder});
    }

    ovk::TAboutForm about;
    about.show();
    ok &= shoot(&about, out + QStringLiteral("/about-%1.png").arg(tag));
    ovk::TNewWizardForm wizard;
    wizard.show();
    ok &= shoot(&wizard, out + QStringLiteral("/wizard-%1.png").arg(tag));

    // Every page of the options dialog, the editor's and the reader's.
    for (auto [mode, name] : {std::pair{ovk::TOptionForm::Mode::Editor, "options"},
                              std::pair{ovk::TOptionForm::Mode::Reader, "reader-options"}}) {
        ovk::TOptionForm options(
            form.settings(), mode,
            ovk::TOptionForm::looksOf(form.settings(), form.treeView(), form.richEdit()),
            form.desktopProgram(), &form);
        options.show();
        auto* pages = options.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            ok &= shoot(&options, out + QStringLiteral("/%1-%2-%3.png")
                                            .arg(QLatin1String(name), tag)
                                            .arg(i + 1));
        }
    }
    return ok ? 0 : 1;
}
