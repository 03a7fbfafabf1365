/*
 * Adds two publishing commands, one for an EPUB book and one for a web book, to the main form. The
 * constructor creates both actions once and puts those same two actions in the file menu and in
 * the tree's export menu, so either menu runs the same slot. Each slot only passes its format to a
 * modal dialog.
 */
#include "publish/book_commands.h"

#include "editor/ovk_form.h"
#include "editor/tree_commands.h"

#include <QAction>
#include <QMenu>

namespace ovk {

BookCommands::BookCommands(TOvkForm& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("BookCommands"));
    QAction* epub = form.makeAction("MakeEpubAction", QStringLiteral("生成EPUB电子书(&P)..."),
                                    QStringLiteral("生成EPUB电子书|把书库或当前节点制作成EPUB电子书，在手机和电子阅读器上阅读"),
                                    {}, 2, nullptr);
    QAction* web = form.makeAction("MakeWebBookAction", QStringLiteral("生成网页书(&W)..."),
                                   QStringLiteral("生成网页书|把书库或当前节点制作成一个可以在任何浏览器中离线阅读的网页文件"),
                                   {}, 2, nullptr);
    connect(epub, &QAction::triggered, this, &BookCommands::MakeEpubActionExecute);
    connect(web, &QAction::triggered, this, &BookCommands::MakeWebBookActionExecute);
    // The commands go in before the compress command, or before the exit command when there is no
    // compress command; with neither, Qt's insertAction with a null anchor appends them at the
    // end.
    if (auto* file = form.findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        QAction* before = form.action(QStringLiteral("CompressAction"));
        if (!before) before = form.action(QStringLiteral("ExitAction"));
        file->insertAction(before, epub);
        file->insertAction(before, web);
    }
    if (QMenu* exports = form.treeCommands()->exportMenu()) {
        exports->addAction(epub);
        exports->addAction(web);
    }
}

void BookCommands::MakeEpubActionExecute() { makeBook(BookFormat::Epub); }

void BookCommands::MakeWebBookActionExecute() { makeBook(BookFormat::WebBook); }

void BookCommands::makeBook(BookFormat format) {
    // With no library open there is nothing to publish, so the command does nothing.
    if (!form_.library().isOpen()) return;
    TMakeBookForm dialog(form_, format, form_.library().selected());
    dialog.exec();
}

}  // namespace ovk
