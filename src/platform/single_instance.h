// One running editor per user: a second start hands its command-line path to the
// editor that already runs and ends. The two processes meet on a local socket named
// after the instance; what travels is the fixed 255-byte path block.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace ovk {

// Size of the path block, terminating zero included.
inline constexpr int kPathBlockSize = 255;

// The path block for `path` (bytes): the path cut so that it and its terminating
// zero fit, never inside a UTF-8 sequence, the rest zero-filled.
QByteArray makePathBlock(const QByteArray& path);
// The path a block holds: the bytes up to its first zero.
QByteArray pathFromBlock(const QByteArray& block);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: the instance name; the socket is made private to the user.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another editor runs under this name; it then got `path` (empty:
    // no file given) and has answered. Waits at most `timeoutMs` for the answer.
    bool handOver(const QByteArray& path, int timeoutMs = 3000);
    // Becomes the running editor: accepts hand-overs from later starts.
    // False when the socket cannot be created (start-up goes on without it).
    bool listen();

    QString serverName() const { return name_; }

signals:
    // A later start handed over `path` (bytes; empty when it was given none).
    void pathReceived(const QByteArray& path);

private:
    void acceptConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace ovk
