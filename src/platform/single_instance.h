// One running editor per desktop session and settings folder: a second start hands its
// command-line path to the editor that already runs and ends. The two processes meet on
// a local socket private to the user; what travels is the fixed 255-byte path block.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string>

class QLocalServer;
class QLocalSocket;

namespace ovk {

// Size of the path block, terminating zero included.
inline constexpr int kPathBlockSize = 255;

// The path block for `path` (bytes): the path cut so that it and its terminating
// zero fit, never inside a UTF-8 sequence, the rest zero-filled.
QByteArray makePathBlock(const QByteArray& path);
// The path a block holds: the bytes up to its first zero.
QByteArray pathFromBlock(const QByteArray& block);

// The socket on which the editors of this desktop session (its display) and of the
// settings folder `settingsFolder` meet, named after `name`: a full path in
// $XDG_RUNTIME_DIR when there is one, else in the folder "ovkbase-UID" of the temporary
// folder, made with mode 0700. Empty when that folder is not this user's alone (another
// owner, a link, or open to others): there is no channel then.
QString instanceChannel(const QString& name, const std::string& settingsFolder);
// The folder of the temporary folder where the channel lies without $XDG_RUNTIME_DIR.
QString privateChannelFolder();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `channel`: the socket name, as instanceChannel gives it.
    explicit SingleInstance(const QString& channel, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another editor of this user runs on the channel (never when there is no
    // channel); it then got `path`
    // (empty: no file given) and has answered. Waits at most `timeoutMs` for the answer.
    bool handOver(const QByteArray& path, int timeoutMs = 3000);
    // Becomes the running editor: accepts hand-overs from later starts. A socket that a
    // killed editor left is replaced; one on which an editor answers is left alone.
    // False when there is no channel or the socket cannot be created (start-up goes on
    // without it).
    bool listen();

    QString serverName() const { return name_; }

signals:
    // A later start handed over `path` (an absolute path, bytes; empty when it was given
    // none). Emitted from the event loop once the connection has been dealt with, so a
    // receiver may open dialogs.
    void pathReceived(const QByteArray& path);

private:
    void acceptConnection();
    void readBlock(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace ovk
