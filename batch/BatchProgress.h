#pragma once

#include "batch/DocumentResult.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// What the command prints while it runs and at the end. On a terminal: one live line (a
// bar, documents and pages done of the total, documents per second, time left, the document
// in progress), redrawn at most ten times a second and cleared before anything else is
// printed. Not on a terminal: one line per finished document. Quiet: failures only. Failures
// go to the error stream, everything else to the output stream.
class BatchProgress {
public:
    // `elapsedMs` tells the milliseconds since the run began (tests give a clock of their
    // own); by default a monotonic clock started now.
    BatchProgress(std::FILE* out, std::FILE* err, bool terminal, bool quiet, qsizetype total,
                  std::function<qint64()> elapsedMs = {});

    void started(const QString& source);
    void finished(const DocumentResult& result);
    // A line of its own on the error stream (the live line is cleared first).
    void warn(const QString& text);
    // Redraws the live line when something changed and the last draw is 100 ms old.
    void tick();
    // Clears the live line and prints the totals.
    void summary();

    int failures() const { return failed_ + refused_; }

private:
    void clearLine();
    QString liveLine() const;
    qsizetype done() const { return converted_ + upToDate_ + failed_ + refused_; }
    qint64 elapsedMs() const { return elapsedMs_ ? elapsedMs_() : clock_.elapsed(); }

    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    bool quiet_;
    qsizetype total_;
    qsizetype pages_ = 0;
    int converted_ = 0;
    int upToDate_ = 0;
    int failed_ = 0;
    int refused_ = 0;
    QStringList inProgress_;
    QElapsedTimer clock_;
    std::function<qint64()> elapsedMs_;
    qint64 drawnAt_ = -1;
    bool dirty_ = true;
    bool lineShown_ = false;
};

// "1:05", "12:00:07": whole seconds as minutes or hours.
QString ClockText(qint64 seconds);
