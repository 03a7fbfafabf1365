// Opening files with the desktop's program for their type, and programs that can be
// waited for.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace ovk {

// A program started for the user, without a shell and in a session of its own. It is
// never stopped by us: it runs on when this object stops watching or the editor ends.
// The object deletes itself once the program ended (after finished()), so that the
// program leaves no zombie behind; hold it through a QPointer.
class LaunchedProgram : public QObject {
    Q_OBJECT
public:
    // Starts argv[0] (looked up on PATH) with the other arguments as they are. Null
    // when nothing could be started.
    static LaunchedProgram* start(const QStringList& argv);
    ~LaunchedProgram() override;

    // False when this system cannot tell us when the program ends; finished() never
    // comes then.
    bool watchable() const { return notifier_ != nullptr; }
    // Milliseconds since the program was started.
    qint64 runningMs() const { return clock_.elapsed(); }

signals:
    // The program ended; `success` when it exited with status 0.
    void finished(bool success);

private:
    explicit LaunchedProgram(long pid);
    void collect();

    long pid_;
    int pidFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QElapsedTimer clock_;
};

// Opens `path` with the desktop's program for its type through the desktop opener
// (xdg-open), the path passed as one argument. The launched program is the opener: on
// a desktop that hands the file to a running service the opener ends at once, while
// the program that shows the file goes on. Null when the opener cannot be started.
LaunchedProgram* openWithDesktop(const QString& path);

}  // namespace ovk
