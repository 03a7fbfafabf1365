#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovk {

namespace {

// The answer of the running editor, the "you may stop now" of the protocol.
constexpr char kReply = 2;

// True when the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::getuid();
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

QString privateChannelFolder() {
    return QDir::tempPath() + QStringLiteral("/ovkbase-") + QString::number(::getuid());
}

QString instanceChannel(const QString& name, const std::string& settingsFolder) {
    const QString folder = QFile::decodeName(settingsFolder.c_str());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    QCryptographicHash session(QCryptographicHash::Sha256);
    for (const QByteArray& part : {qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                                   QFile::encodeName(canonical.isEmpty() ? folder : canonical)}) {
        session.addData(part);
        session.addData(QByteArrayView("", 1));
    }
    const QString tag = name + u'-' + QString::fromLatin1(session.result().toHex().left(16));
    const auto fits = [](const QString& path) {
        return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && fits(runtime + u'/' + tag))
        return runtime + u'/' + tag;
    // Without a runtime folder: a folder of the temporary folder that only this user can
    // enter, so that nobody else can take the name first.
    const QString own = privateChannelFolder();
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return fits(own + u'/' + tag) ? own + u'/' + tag : QString();
}

SingleInstance::SingleInstance(const QString& channel, QObject* parent)
    : QObject(parent), name_(channel) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QByteArray& path, int timeoutMs) {
    if (name_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket))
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
    if (name_.isEmpty())
        return false;
    // The socket of an editor that answers stays its own (the server would put a new one in
    // its place). Only one that nobody listens on any more, left by an editor that was
    // killed, is replaced.
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(1000) ||
            (probe.error() != QLocalSocket::ConnectionRefusedError &&
             probe.error() != QLocalSocket::ServerNotFoundError))
            return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = server_->listen(name_);
    if (!listening && server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        listening = server_->listen(name_);
    }
    if (!listening) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readBlock(socket); });
        readBlock(socket);  // the block may have come with the connection
    }
}

void SingleInstance::readBlock(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kPathBlockSize)
        return;
    const QByteArray block = socket->read(kPathBlockSize);
    const QByteArray path = pathFromBlock(block);
    // What an editor sends: a terminated block holding an absolute path or nothing.
    if (path.size() == block.size() || (!path.isEmpty() && !path.startsWith('/'))) {
        socket->abort();
        return;
    }
    socket->write(&kReply, 1);
    socket->flush();
    // Not from inside the socket's own handler: whoever takes the path may run an event
    // loop (a dialog) during which this connection ends and its socket goes away.
    QTimer::singleShot(1, this, [this, path] { emit pathReceived(path); });
}

}  // namespace ovk
