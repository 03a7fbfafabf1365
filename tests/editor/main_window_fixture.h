// A main window for a window test: a fresh scratch folder named after the running test case
// under OVK_TEST_TMP (with config/ and tmp/ for the settings), and the window on it, made
// on the settings of the editor or of the reader.
#pragma once

#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/app_ini.h"
#include "tests/scratch.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ovk {

class MainWindowTest : public ::testing::Test {
protected:
    explicit MainWindowTest(std::string prefix,
                            TAppIni::Program program = TAppIni::Program::Editor)
        : prefix_(std::move(prefix)), program_(program) {}

    void SetUp() override {
        dir_ = caseScratch(prefix_);
        std::filesystem::create_directories(dir_ / "config");
        std::filesystem::create_directories(dir_ / "tmp");
        locations_ = {dir_.string() + "/", (dir_ / "config").string() + "/",
                      (dir_ / "tmp").string() + "/"};
        makeForm(std::make_unique<TAppIni>(program_, locations_));
    }
    void TearDown() override {
        form_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Replaces the window by one made on `settings`.
    virtual void makeForm(std::unique_ptr<TAppIni> settings) {
        form_.reset();
        form_ = std::make_unique<TOvkForm>(std::move(settings));
    }
    // A new plain title `name` at the end of the top level, selected, with `article` typed
    // into the editor (stored when the library is saved or another title is selected).
    TitleNode* addTitle(const std::string& name, const QString& article) {
        TitleNode* n = form_->treeModel()->insertTitle(nullptr, -1, name, kNeverStored, IconText);
        form_->selectTitle(n);
        form_->richEdit()->setText(article);
        return n;
    }

    // Clicks OK on the next message box, whenever it comes, and keeps its text in said_.
    void answerNextMessage() {
        auto* poll = new QTimer(form_.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said_ = box->text();
                box->button(QMessageBox::Ok)->click();
                poll->deleteLater();
            }
        });
        poll->start(10);
    }

    std::string prefix_;
    TAppIni::Program program_;
    std::filesystem::path dir_;
    TAppIniLocations locations_;
    std::unique_ptr<TOvkForm> form_;
    QString said_;  // the text of the message box answerNextMessage answered
};

}  // namespace ovk
