// The small frame windows of the editor: the about box (also the splash), the error
// report, the progress window of long searches and the password prompt.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QFrame;
class QHBoxLayout;
class QPushButton;

namespace ovk {

// The row of a dialog's buttons OkSpeedButton "确认(&O)", the default (Enter), which accepts,
// and CancelSpeedButton "取消(&C)", which rejects (as Escape does), at the right.
QHBoxLayout* okCancelRow(QDialog* dialog);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    // Turns the box into the start-up splash: no border, no button, as high as the
    // inner panel plus 10 pixels.
    void makeSplash();

private:
    QFrame* panel_;
    QPushButton* okButton_;
};

// The start-up splash: shown when made; finish() closes it once it has been seen for a
// second.
class TSplash {
public:
    TSplash();
    ~TSplash();
    void finish();

private:
    std::unique_ptr<TAboutForm> box_;
    QElapsedTimer shown_;
};

// Shown for every unexpected exception; the program goes on afterwards.
class TErrorShowForm : public QDialog {
    Q_OBJECT
public:
    explicit TErrorShowForm(const QString& errorText, QWidget* parent = nullptr);
    QString reportText() const;
    // Shows the report modally for `errorText`.
    static void report(const QString& errorText);

private:
    QPlainTextEdit* memo_;
};

// Progress window of long searches: the caller puts the item in hand into the label
// and polls cancelled() between items.
class TNowRuningForm : public QDialog {
    Q_OBJECT
public:
    explicit TNowRuningForm(QWidget* parent = nullptr);
    void setItemText(const QString& text);
    bool cancelled() const { return cancelled_; }
    // The cancel button, Esc and the close box all end up here.
    void reject() override;

private:
    QLabel* label_;
    bool cancelled_ = false;
};

// The password prompt.
class TInPwForm : public QDialog {
    Q_OBJECT
public:
    explicit TInPwForm(QWidget* parent = nullptr);
    std::string typedPassword() const;  // byte text
    // Shows the prompt; the typed password, or nothing when it was cancelled.
    static std::optional<std::string> ask(QWidget* parent);

private:
    QLineEdit* edit_;
};

}  // namespace ovk
