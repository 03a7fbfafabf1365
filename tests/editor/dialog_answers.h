// Window tests: answering the modal dialogs that open, in order.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

namespace ovk {

// Answers the modal dialogs that open, in order, and records what they said.
class DialogAnswers {
public:
    using Answer = std::function<void(QWidget*)>;

    // The 5 ms timer keeps polling even while the test's own call is blocked inside a dialog's
    // event loop, so each answer runs from within that loop; this object has to be alive across
    // the call that opens the dialogs.
    DialogAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // An answer still queued when the object goes out of scope fails the test, with the count of
    // dialogs that never opened.
    ~DialogAnswers() { EXPECT_TRUE(answers_.empty()) << answers_.size() << " dialogs never came"; }

    void push(Answer a) { answers_.push_back(std::move(a)); }
    // A message box, answered with `button`.
    void button(QMessageBox::StandardButton b) {
        push([this, b](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr) << "expected a message box";
            texts.push_back(box->text());
            box->button(b)->click();
        });
    }
    // The password prompt, answered with `typed`, or cancelled.
    void password(std::optional<QString> typed) {
        push([this, typed](QWidget* w) {
            ASSERT_EQ(w->objectName(), QStringLiteral("InPwForm"));
            texts.push_back(QStringLiteral("password"));
            if (!typed) {
                w->findChild<QPushButton*>(QStringLiteral("CancelSpeedButton"))->click();
                return;
            }
            w->findChild<QLineEdit*>(QStringLiteral("Edit"))->setText(*typed);
            w->findChild<QPushButton*>(QStringLiteral("OkSpeedButton"))->click();
        });
    }

    QStringList texts;

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        // Remembering the widget already handled keeps a dialog that is still open on the next
        // tick from taking a second answer.
        if (!w || w == last_)
            return;
        last_ = w;
        // A dialog with no answer queued is recorded as a failure and closed, so the blocked test
        // call can return instead of hanging.
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected dialog " << w->objectName().toStdString() << ": "
                          << w->windowTitle().toStdString();
            w->close();
            return;
        }
        // The answer leaves the queue before it runs, so a dialog opened by its own click takes
        // the next answer.
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        a(w);
        // Clearing the remembered widget lets a new dialog at the same address be answered; a
        // dialog still open after its answer takes the next one.
        last_ = nullptr;
    }

    QTimer timer_;
    std::deque<Answer> answers_;
    QWidget* last_ = nullptr;
};

}  // namespace ovk
