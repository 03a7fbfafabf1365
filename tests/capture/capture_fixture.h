// A main window on a fresh library for the capture tests: titles "A" (with the child
// "A1") and "B", "A" selected, the choice dialog off unless a test turns it on.
#pragma once

#include "base/codec.h"
#include "capture/capture_commands.h"
#include "capture/little_box.h"
#include "capture/select_drop_form.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "store/format.h"
#include "tests/editor/main_window_fixture.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace ovk {

class CaptureTest : public MainWindowTest {
protected:
    CaptureTest() : MainWindowTest("capture_") {}

    void SetUp() override {
        MainWindowTest::SetUp();
        path_ = (dir_ / "lib.ovk").string();
        form_->library().create(path_, "", "");
        TitleTreeModel* model = form_->treeModel();
        TitleNode* a = model->insertTitle(nullptr, -1, "A", kNeverStored, IconFolder);
        model->insertTitle(a, -1, "A1", kNeverStored, IconText);
        model->insertTitle(nullptr, -1, "B", kNeverStored, IconText);
        form_->library().save();
        TAppIni& ini = form_->settings();
        ini.SaveClipAlert = false;
        ini.DontaskSelectDrop = true;
        form_->show();
        select("A");
    }

    CaptureCommands& capture() { return *form_->captureCommands(); }
    TRichEdit* edit() { return form_->richEdit(); }
    TitleNode* selected() { return form_->library().selected(); }
    // The first title with `text`, in tree order.
    TitleNode* find(const std::string& text) {
        TitleTree* tree = form_->library().tree();
        for (int i = 0; i < tree->size(); ++i)
            if (tree->nodeAt(i)->text.str() == text)
                return tree->nodeAt(i);
        return nullptr;
    }
    void select(const std::string& text) { form_->selectTitle(find(text)); }
    // The tree in order, each title indented by two blanks a level.
    std::vector<std::string> outline() {
        std::vector<std::string> lines;
        TitleTree* tree = form_->library().tree();
        for (int i = 0; i < tree->size(); ++i) {
            std::string indent;
            for (TitleNode* p = tree->nodeAt(i)->parent(); p; p = p->parent())
                indent += "  ";
            lines.push_back(indent + gbkToUtf8(tree->nodeAt(i)->text.str()));
        }
        return lines;
    }
    // The attachment names of the title shown.
    std::vector<std::string> attachmentNames() {
        std::vector<std::string> names;
        for (const AttachmentItem& it : form_->library().library()->Attachments.items())
            names.push_back(it.Name);
        return names;
    }
    std::string attachmentContent(const std::string& name) {
        TOvkObject* lib = form_->library().library();
        for (const AttachmentItem& it : lib->Attachments.items())
            if (it.Name == name)
                return lib->ReadAttachmentContent(it.BlobOffset, it.Key);
        return "<none>";
    }
    // Saves, and opens the library again read-only (writable false) or read-write.
    void reopen(bool writable) {
        form_->library().save();
        form_->CloseLibrary();
        ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), writable));
        select("A");
    }
    // Runs `act` on the next modal window of class Dialog when it shows; answered_ tells
    // whether one showed.
    template <typename Dialog>
    void whenModal(std::function<void(Dialog&)> act) {
        answered_ = false;
        auto* timer = new QTimer(form_.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, act] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->deleteLater();
            timer->stop();
            answered_ = true;
            act(*dialog);
        });
        timer->start();
    }
    // Answers the next choice dialog with `answer` (which may click its buttons), then
    // OK, or Cancel when `answer` returns false.
    void answerChoice(std::function<bool(TSelectDropForm&)> answer) {
        whenModal<TSelectDropForm>([answer](TSelectDropForm& dialog) {
            if (answer(dialog))
                dialog.accept();
            else
                dialog.reject();
        });
    }

    std::string path_;
    bool answered_ = false;
};

}  // namespace ovk
