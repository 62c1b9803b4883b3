#pragma once

#include "contract/ProcessContract.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class ProgressDisplay;

// What RunAndWait is asked to start and show.
struct ToolRequest {
    QString program;
    QStringList arguments;          // handed to the tool as they are, never split again, and
                                    // as their bytes (nativePath), names of any bytes too
    // What the tool writes to its standard output: let through to the program's own, or
    // dropped (the front ends drop it: the tool reports on its error stream).
    enum class StandardOutput { Shown, Dropped };
    StandardOutput standardOutput = StandardOutput::Shown;
    ProgressDisplay* bar = nullptr; // animated while waiting, when given
    QString caption;                // the bar's text at the call
    int startValue = 0;             // the bar's value at the call
    int count = 1;                  // the number of list entries
    // A little below the caller's priority (the window's, which must answer at once while
    // the tool works); a front end without a window runs its tools at its own.
    bool belowCaller = true;
    // The window's tools run on when the window closes (a started document is finished); a
    // front end without a window has its tools end with it, however it ends, even killed:
    // the tool is sent SIGTERM, which has it remove its unfinished pages and end.
    bool diesWithCaller = false;
    // The tool's environment; empty means the program's own.
    QProcessEnvironment environment = QProcessEnvironment();
};

struct ToolResult {
    // The exit code; when the process could not be started, NotStartedExitBase plus the
    // error number (always negative, which no exit status is).
    int exitCode = 0;
    bool started = false;
    bool crashed = false; // ended by a signal, not by exiting
    // The first non-empty line the tool wrote to its error stream, or why it could not start.
    QString diagnostic;
    // An unexpected failure inside the wait (the wait itself still ran to the tool's end);
    // empty when there was none.
    QString failure;
    // For a converted document: the fonts it asks for that the system lacks, with what
    // printed them (the tool's line on fonts).
    std::vector<ProcessContract::FontSubstitution> fonts;
};


// The "exit code" of a tool that could not be started, before its error number is added:
// far below any exit status, so that the two are never confused (its value is kept as it
// always was).
inline constexpr int NotStartedExitBase = -2147221504;

// The bar's text from poll cycle 50 on: the caption, ", " when it is not empty,
// "Please wait.. " and the cycles since the 50th.
QString WaitingText(const QString& caption, qint64 polls);

// The bar value set at poll cycle `polls` (cycles 50, 200, 350, ...): the start value
// plus one tenth of an entry's share per 150 cycles, never above one tenth short of the
// entry's full share. Nothing at other cycles. Throws StepFailure for a count below 1.
std::optional<double> CreepValue(qint64 polls, int startValue, int count);

// Starts the converter tool and waits for it without blocking: a poll cycle every 100 ms
// (the window's events are handled in between), the bar turned into a waiting display
// after 50 cycles, and finished() once the tool has ended. The end is noticed the moment
// the tool ends, not at the next poll cycle: with a warm engine service a short document
// takes less than one cycle, and a cycle's wait on every document would be most of the run. The started process is never
// ended by the program: when this object goes away while the tool runs, the tool runs on
// (unless the request has it die with the caller).
class RunAndWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultPollInterval{100};

    explicit RunAndWait(QObject* parent = nullptr);
    ~RunAndWait() override;

    void setPollInterval(std::chrono::milliseconds interval);

    // Starts the tool without waiting for it. finished() follows when it has ended, or as
    // soon as it is known that it could not be started. One tool at a time.
    void start(const ToolRequest& request);
    bool isWaiting() const { return process_ != nullptr; }

    // For a front end that stops a run midway (the window never ends a tool it started):
    // asks the tool to stop, which removes its unfinished page files and ends; finished()
    // follows as for any end. kill() ends it at once.
    void askToStop();
    void kill();

signals:
    // After the bar's update in every poll cycle (only when a bar is given).
    void polled(qint64 polls);
    void finished(const ToolResult& result);

private:
    void started();
    void failedToStart(QProcess::ProcessError error);
    void pollCycle();
    void collectErrorStream();
    void end();

    QTimer timer_;
    QProcess* process_ = nullptr;
    // The display shown while waiting, when one was given; a display that is a widget may be
    // closed with its window during the wait, which barObject_ notices.
    ProgressDisplay* bar() const;
    ProgressDisplay* bar_ = nullptr;
    QPointer<QObject> barObject_;
    bool barWatched_ = false;
    QString caption_;
    int startValue_ = 0;
    int count_ = 1;
    qint64 polls_ = 0;
    bool endedAtLastQuery_ = false;
    QByteArray errorStream_;
    QString failure_;
};
