/*
 * Starts programs with posix_spawnp and follows each one through a process file descriptor until
 * it ends. start turns argv into local 8-bit strings, spawns the program in a new session with an
 * empty signal mask and SIGPIPE and SIGCHLD set back to their defaults, and wraps the pid in a
 * LaunchedProgram. The constructor opens the pidfd and connects a QSocketNotifier on it to
 * collect, which reaps the child, emits finished and deletes the object. openWithDesktop is start
 * with xdg-open and the path.
 */
#include "platform/open_file.h"

#include <QSocketNotifier>

#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ovk {

LaunchedProgram* LaunchedProgram::start(const QStringList& argv) {
    if (argv.isEmpty())
        return nullptr;
    // The QByteArrays own the bytes that the pointers in args point into, so bytes must stay alive
    // until posix_spawnp has returned.
    std::vector<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A spawned child inherits this process's signal mask and ignored signals; these attributes
    // give it an empty mask and default handling of SIGPIPE and SIGCHLD.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return nullptr;
    return new LaunchedProgram(pid);
}

LaunchedProgram::LaunchedProgram(long pid) : pid_(pid) {
    clock_.start();
    // A process file descriptor becomes readable when the process ends; it also works
    // for a process that already ended, as our child stays a zombie until collected.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid_t(pid_), 0));
    if (pidFd_ >= 0) {
        notifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &LaunchedProgram::collect);
    } else {
        // When no pidfd can be opened, the object removes itself without ever emitting finished,
        // and watchable() reports false until then.
        deleteLater();  // nothing to wait for
    }
}

LaunchedProgram::~LaunchedProgram() {
    delete notifier_;
    if (pidFd_ >= 0)
        ::close(pidFd_);
}

void LaunchedProgram::collect() {
    int status = 0;
    // With WNOHANG, 0 means the child has not ended yet; the notifier stays enabled and fires
    // again.
    if (::waitpid(pid_t(pid_), &status, WNOHANG) == 0)
        return;  // not ended yet
    // The pidfd stays readable after the child is reaped, so the notifier is switched off before
    // deleteLater takes effect.
    notifier_->setEnabled(false);
    emit finished(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    deleteLater();
}

LaunchedProgram* openWithDesktop(const QString& path) {
    return LaunchedProgram::start({QStringLiteral("xdg-open"), path});
}

}  // namespace ovk
