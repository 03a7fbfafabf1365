#include "publish/publish_commands.h"

#include "editor/ovk_form.h"
#include "editor/tree_commands.h"
#include "platform/locations.h"
#include "publish/chm_compiler.h"
#include "publish/make_chm_form.h"
#include "publish/make_pdf_form.h"

#include <QAction>
#include <QMenu>

namespace ovk {

PublishCommands::PublishCommands(TOvkForm& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("PublishCommands"));
    if (auto found = chm::FindCompiler(form.settings().ProgramFolder)) compiler_ = QString::fromStdString(*found);

    // Without a compiler the commands carry no availability class and stay off.
    const int tag = compiler_.isEmpty() ? -1 : 2;
    QAction* whole = form.makeAction("MakeChmAction", QStringLiteral("生成CHM文件(&H)..."),
                                     QStringLiteral("生成CHM文件|把当前书库制作成CHM文件"), {}, tag, nullptr);
    QAction* branch = form.makeAction("MakeSelectCHMAction", QStringLiteral("当前节点导出为CHM文件"),
                                      QStringLiteral("导出为CHM文件|把当前节点及其子节点制作成CHM文件"), {},
                                      tag, nullptr);
    if (tag < 0) {
        whole->setProperty("tag", QVariant());
        branch->setProperty("tag", QVariant());
        whole->setEnabled(false);
        branch->setEnabled(false);
    }
    connect(whole, &QAction::triggered, this, &PublishCommands::MakeChmActionExecute);
    connect(branch, &QAction::triggered, this, &PublishCommands::MakeSelectCHMActionExecute);

    if (auto* file = form.findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        QAction* before = form.action(QStringLiteral("CompressAction"));
        file->insertAction(before, whole);
    }
    if (QMenu* exports = form.treeCommands()->exportMenu()) exports->addAction(branch);

    QAction* pdf = form.makeAction("MakeSelectPDFAction", QStringLiteral("当前节点导出为PDF文件"),
                                   QStringLiteral("导出为PDF文件|把当前文章保存为PDF文件"), {}, 2, nullptr);
    connect(pdf, &QAction::triggered, this, &PublishCommands::MakeSelectPDFActionExecute);
    if (QMenu* exports = form.treeCommands()->exportMenu()) exports->addAction(pdf);
}

void PublishCommands::MakeSelectPDFActionExecute() {
    TMakePDFForm dialog(*form_.richEdit(), QString::fromStdString(documentsFolder()), &form_);
    dialog.exec();
}

void PublishCommands::MakeChmActionExecute() { makeChm(false); }

void PublishCommands::MakeSelectCHMActionExecute() { makeChm(true); }

void PublishCommands::makeChm(bool branch) {
    if (compiler_.isEmpty() || !form_.library().isOpen()) return;
    if (branch && !form_.treeCommands()->singleSelection()) return;
    form_.library().commitCurrentTitle();
    const TitleNode* node = branch ? form_.library().selected() : nullptr;
    if (branch && !node) return;
    TMakeChmForm dialog(form_, node, compiler_);
    dialog.exec();
}

}  // namespace ovk
