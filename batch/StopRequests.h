#pragma once

#include <QObject>
#include <QSocketNotifier>

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped connection) as requests to stop,
// turned into a signal of the event loop (through a pipe the handler writes to: nothing else
// is safe inside a signal handler). They always reach the main thread, the one running the
// event loop.
//
// An interrupted call is not restarted: a write that blocks because nobody reads (a stopped
// terminal, a full pipe) returns, and the command goes on stopping (OutputStream then writes
// that stream no more).
class StopRequests : public QObject {
    Q_OBJECT
public:
    explicit StopRequests(QObject* parent = nullptr);
    ~StopRequests() override;

    // True once a stop request has come to this process.
    static bool arrived();

    // While one lives, the main thread waits for something outside the program with its
    // event loop blocked (the paths on standard input, a FIFO's reader, another run's
    // lock), and nothing has been started yet: a stop request ends the program at once,
    // with 128 + the signal as its exit status.
    class OutsideWait {
    public:
        OutsideWait();
        ~OutsideWait();
        OutsideWait(const OutsideWait&) = delete;
        OutsideWait& operator=(const OutsideWait&) = delete;
    };

signals:
    // `signal` is SIGINT, SIGTERM or SIGHUP; `count` how many have come so far.
    void requested(int signal, int count);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    int count_ = 0;
};
