#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace ovk {

namespace {

// The answer of the running editor, the "you may stop now" of the protocol.
constexpr char kReply = 2;

QString privateName(const QString& name) {
    return name + QStringLiteral("-") + QString::number(::getuid());
}

}  // namespace

QByteArray makePathBlock(const QByteArray& path) {
    int n = std::min<int>(int(path.size()), kPathBlockSize - 1);
    if (n < path.size()) {
        // Step back to the start of a character: continuation bytes are 10xxxxxx.
        while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80)
            --n;
    }
    QByteArray block(kPathBlockSize, '\0');
    std::copy_n(path.constData(), n, block.data());
    return block;
}

QByteArray pathFromBlock(const QByteArray& block) {
    const int end = int(block.indexOf('\0'));
    return end < 0 ? block : block.left(end);
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(privateName(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QByteArray& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(makePathBlock(path));
    socket.waitForBytesWritten(timeoutMs);
    // The running editor answers once it has taken the block; a lost answer still
    // means that an editor runs.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    if (server_)
        return true;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket file left by an editor that crashed: nobody answers on it.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < kPathBlockSize)
                return;
            const QByteArray block = socket->read(kPathBlockSize);
            socket->write(&kReply, 1);
            socket->flush();
            emit pathReceived(pathFromBlock(block));
        });
    }
}

}  // namespace ovk
