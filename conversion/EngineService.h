#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <vector>

class ServiceProcess;

// The engine service of a batch run, seen from the window: one process of the window's
// own that keeps LibreOffice warm and prints for the converter tools of the run (the
// program staged as "vellumcast-service").
//
// Every start gets a fresh folder "service-XXXXXX" (mode 0700) beside the staged program
// (in the private temporary folder), holding the service's socket and its temporary files; the folder goes with the
// service. So two windows running at once each have their own service, and a run never
// finds anything of an earlier one. A folder left by a service that was killed after its
// window had gone is removed by the next start (its lock is no longer held).
//
// The tools find the socket through their environment (toolEnvironment()). A tool whose
// document hangs LibreOffice, or whose service stops answering, ends the service; the run
// then asks for it again before the next document and gets a fresh one.
class EngineService : public QObject {
    Q_OBJECT
public:
    explicit EngineService(QObject* parent = nullptr);
    // The window is closing. A service that is listening is not ended: a tool may be
    // waiting for it. Its input ends, and it goes by itself, with its folder, once the tools
    // it serves have their answers. One still starting is ended at once.
    ~EngineService() override;

    // Makes sure a service runs: starts `program` unless one runs, and calls `then` once it
    // listens with LibreOffice started, or once it is known that it cannot (the tools then convert on their own),
    // or once stop() is called meanwhile. Calls `then` at once when a service is listening
    // already, or when the start failed before it could begin.
    void whenRunning(const QString& program, std::function<void()> then);

    // The window runs its services a little below its own priority, so that it answers at
    // once while they work; a front end without a window runs them at its own.
    void setBelowCaller(bool below) { belowCaller_ = below; }

    // The window's services outlive it (a tool may be waiting for an answer); a front end
    // without a window has its services die with it, even when it is killed. For the
    // services started from now on.
    void setDiesWithCaller(bool dies) { diesWithCaller_ = dies; }

    // The environment for a converter tool: the program's own, naming the socket when a
    // service is listening, and naming no service otherwise (never an inherited one).
    QProcessEnvironment toolEnvironment() const;

    // Ends the service: it lets LibreOffice store its profile and goes; its folder is
    // removed once it has gone. One still starting is ended at once, and whoever waits for
    // it (whenRunning) is called now, without a service.
    void stop();

    // Ends every service of this object at once, the ones asked to end included, and
    // removes their folders: nothing of them is left running or let go. Whoever waits for
    // one is not called any more.
    void kill();

    // True when no service of this object runs any more, the ones asked to end included.
    bool allEnded() const;

    bool isListening() const;
    QString socketPath() const;

    // For benchmarks: services started, restarts of a service by itself, and the highest
    // resident memory seen of any of them.
    struct Figures {
        int starts = 0;
        int restarts = 0;
        qint64 peakResidentKiB = 0;
    };
    const Figures& figures() const { return figures_; }

private:
    void sampleMemory();
    void answerWaiters();

    QPointer<ServiceProcess> current_;
    std::vector<std::function<void()>> waiters_;
    int failedStarts_ = 0;
    bool belowCaller_ = true;
    bool diesWithCaller_ = false;
    Figures figures_;
};
