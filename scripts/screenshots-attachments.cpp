// Draws the attachment windows for a look: a title's attachments in the details view,
// the same title shown as a page in the HTML view, the attachment bar under the
// article, the properties and monitor dialogs. Writes PNG files into the folder given
// as the first argument. Run by screenshots-attachments.sh under Xvfb.
#include "base/codec.h"
#include "editor/attachment_list_view.h"
#include "editor/attachment_pane.h"
#include "editor/attachment_property_form.h"
#include "editor/file_monitor_form.h"
#include "editor/html_view.h"
#include "frame/app_ini.h"
#include "library/open_library.h"
#include "tests/library/buffer_editor.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

using namespace ovk;

namespace {

// Draws a 120 by 80 image filled with one colour, with white text centred on it, and returns it as
// PNG bytes: the picture the HTML attachment shows by its name.
std::string picture() {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("图片"));
    p.end();
    QByteArray bytes;
    // The buffer writes into `bytes`, so the PNG is made in memory and never touches the disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Runs the event loop for `ms` milliseconds, at most 20 ms a pass, so that layouts, repaints and
// loads finish before a shot is taken.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Grabs from the screen a rectangle of the widget's frame size, starting at the widget's origin in
// screen coordinates; anything drawn over that area is captured too.
void shoot(QWidget* w, const QString& file) {
    settle(400);
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->frameGeometry().size());
    QPixmap shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    shot.save(file);
    std::printf("%s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the pictures go into the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::string dir = QDir::tempPath().toStdString() + "/ovk-shots/";
    // The library folder is emptied on each run; its tmp/ subfolder is the third folder given to
    // the settings.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "tmp");

    testing::BufferEditor editor;
    testing::NoPrompts prompts{LibraryPrompts::SaveAnswer::No};
    OpenLibrary library(editor, prompts);
    TAppIni ini(TAppIni::Program::Editor, {dir, dir, dir + "tmp/"});
    // The details view with the bar hidden makes the first shot show the list as a tab page.
    ini.ListViewStyle = TAttachmentListView::Details;
    ini.OvkForm.setAttachmentBarShown(false);
    library.create(dir + "shots.ovk", "", "");
    // Titles and attachment names are stored as GBK bytes, so each literal goes through utf8ToGbk.
    library.showTitle(library.tree()->insert(nullptr, 0, utf8ToGbk("收藏的网页")));
    auto add = [&](const char* name, std::string content) {
        library.library()->AddAttachment(content, utf8ToGbk(name), 2);
    };
    add("风景.png", picture());
    add("首页.htm", utf8ToGbk("<html><head><title>首页</title></head><body style='font-family:"
                              "sans-serif'><h2>收藏的网页</h2><p>这是一个保存在书库中的网页，"
                              "图片作为附件和它放在一起。</p><img src='风景.png'></body></html>"));
    // Filler contents of different lengths give the details view different sizes to show.
    add("读书笔记.txt", std::string(1536, 'x'));
    add("report.doc", std::string(25000, 'd'));
    add("data.tar.gz", std::string(300, 'z'));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ovkbase"));
    window.resize(640, 420);
    AttachmentPane pane(library, ini, &window);
    auto* pages = new QTabWidget;
    pages->setTabPosition(QTabWidget::South);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* article = new QPlainTextEdit;
    THtmlView view(pane);
    view.setEditor(article);
    contentLayout->addWidget(article);
    contentLayout->addWidget(&view);
    auto* drawPage = new QWidget;
    auto* drawLayout = new QVBoxLayout(drawPage);
    drawLayout->setContentsMargins(0, 0, 0, 0);
    // The content page holds the splitter the pane builds around the article and the HTML view.
    drawLayout->addWidget(pane.contentSplitter(content));
    pages->addTab(drawPage, QStringLiteral("内容"));
    pages->addTab(new QWidget, QStringLiteral("属性"));
    pane.attachTo(pages);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pages);
    pane.libraryChanged();
    window.show();

    pages->setCurrentWidget(pane.tabSheet());
    // Row 1 is the second attachment added, the HTML page.
    pane.ListView->selectRows({1});
    shoot(&window, out + QStringLiteral("/attachments-details.png"));

    pages->setCurrentIndex(0);
    QAction htmlViewAction;
    htmlViewAction.setCheckable(true);
    bool pending = true;
    // The spy is made before chooseView, so a load that finishes during the call is still counted;
    // wait() gives up after 20 seconds.
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.chooseView(&htmlViewAction, pending, true, 3);
    loaded.wait(20000);
    shoot(&window, out + QStringLiteral("/attachments-html-view.png"));

    pane.setBarShown(true);
    // The bar is shown with big icons and nothing selected.
    pane.BigIconAction->trigger();
    pane.ListView->selectRows({});
    shoot(&window, out + QStringLiteral("/attachments-bar.png"));

    pane.ListView->selectRows({0});
    // Row 0 is the picture, so the properties dialog opens on it.
    TAttachmentpropertyForm properties(pane, 0, &window);
    properties.show();
    shoot(&properties, out + QStringLiteral("/attachments-properties.png"));
    // Hidden so that it is off the screen when the monitor dialog's area is grabbed.
    properties.hide();

    TFileMonitorForm monitor(nullptr, &window);
    monitor.show();
    shoot(&monitor, out + QStringLiteral("/attachments-monitor.png"));
    return 0;
}
