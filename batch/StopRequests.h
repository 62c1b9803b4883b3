#pragma once

#include <QObject>
#include <QSocketNotifier>

// SIGINT and SIGTERM, turned into a signal of the event loop (through a pipe the handler
// writes to: nothing else is safe inside a signal handler).
class StopRequests : public QObject {
    Q_OBJECT
public:
    explicit StopRequests(QObject* parent = nullptr);
    ~StopRequests() override;

signals:
    // `signal` is SIGINT or SIGTERM; `count` how many have come so far.
    void requested(int signal, int count);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    int count_ = 0;
};
