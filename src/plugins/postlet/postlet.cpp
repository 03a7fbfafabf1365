// postlet: sends the article shown in the editor by e-mail. The article goes onto the
// clipboard, and the user's mail program opens on a new message whose subject is the
// title.
#include "plugins/plugin.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void putText(unsigned char* buffer, const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Cut at 255 bytes, on a character boundary.
    int n = int(std::min<qsizetype>(bytes.size(), 255));
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, bytes.constData(), size_t(n));
}

class Postlet final : public TPlugIn {
public:
    void init(const PlugInContext& context) {
        auto* window = static_cast<QWidget*>(context.mainWindow);
        ignoreClipboardChange_ = context.ignoreClipboardChange;
        tree_ = window ? window->findChild<QAbstractItemView*>(QStringLiteral("TreeView")) : nullptr;
        editor_ = window ? window->findChild<QTextEdit*>(QStringLiteral("RichEdit")) : nullptr;
        window_ = window;
    }

    void SetLanguage(const unsigned char* languageFile) override {
        language_.assign(reinterpret_cast<const char*>(languageFile + 1), languageFile[0]);
    }

    void Execute(void*) override {
        if (!tree_ || !editor_) return;
        const QModelIndexList rows = tree_->selectionModel()->selectedRows();
        if (rows.size() != 1) return;
        const QString title = rows.front().data(Qt::DisplayRole).toString();

        if (ignoreClipboardChange_) *ignoreClipboardChange_ = true;
        QGuiApplication::clipboard()->setText(editor_->toPlainText());
        if (ignoreClipboardChange_) *ignoreClipboardChange_ = false;

        QMessageBox box(QMessageBox::Information, QStringLiteral("Ovkbase"),
                        chinese() ? QStringLiteral("内容已经被放入剪贴板中，请到邮件软件中将内容粘贴出来！")
                                  : QStringLiteral("The content have already copy into the Clipboard. Please paste it!"),
                        QMessageBox::Ok, window_);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();

        // The title goes in as the subject, whatever it holds: blanks, "&" and "?" are
        // encoded so that they cannot end it.
        const QByteArray address = "mailto:?subject=" + QUrl::toPercentEncoding(title);
        QDesktopServices::openUrl(QUrl::fromEncoded(address, QUrl::StrictMode));
    }

    bool IsEnabled() override {
        return tree_ && tree_->selectionModel() && tree_->selectionModel()->selectedRows().size() == 1;
    }

    void GetCaption(unsigned char* buffer) override {
        putText(buffer, chinese() ? QStringLiteral("内容转发为邮件(&E)") : QStringLiteral("Send content to &Email"));
    }

    void GetHint(unsigned char* buffer) override {
        putText(buffer, chinese() ? QStringLiteral("将当前的文章内容作为邮件发送")
                                  : QStringLiteral("Send current content as Email"));
    }

    const char* GetInfo() override { return ""; }

    void GetShortCut(unsigned char* buffer) override { buffer[0] = 0; }

private:
    bool chinese() const { return language_ == "ovkchs.ini"; }

    std::string language_;
    bool* ignoreClipboardChange_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<QAbstractItemView> tree_;
    QPointer<QTextEdit> editor_;
};

// The one object, made with the library and freed with it.
Postlet plugIn;

}  // namespace

extern "C" __attribute__((visibility("default"))) TPlugIn* InitProc(PlugInContext* context) {
    if (context) plugIn.init(*context);
    return &plugIn;
}
