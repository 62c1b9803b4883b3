#pragma once

#include "batch/DocumentResult.h"
#include "batch/OutputStream.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// What the command prints while it runs and at the end. On a terminal: one live line (a
// bar, documents and pages done of the total, documents per second, time left, the document
// in progress), redrawn at most ten times a second and cleared before anything else is
// printed. Not on a terminal: one line per finished document. Quiet: failures only. Failures
// go to the error stream, everything else to the output stream. A document given twice
// under two names (a link) is named on a line of its own, on a terminal too. Names are
// printed with their control characters escaped (EscapedText). A stream that cannot be
// written any more (its reader has gone) is left alone; the other goes on.
class BatchProgress {
public:
    // `elapsedMs` tells the milliseconds since the run began (tests give a clock of their
    // own); by default a monotonic clock started now. The streams' descriptors are written
    // directly, past the standard library's buffers.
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
    void printLine(OutputStream& stream, const QString& text);
    void clearLine();
    QString liveLine() const;
    qsizetype done() const { return converted_ + upToDate_ + failed_ + refused_ + duplicates_; }
    qint64 elapsedMs() const { return elapsedMs_ ? elapsedMs_() : clock_.elapsed(); }

    OutputStream out_;
    OutputStream err_;
    bool terminal_;
    bool quiet_;
    qsizetype total_;
    qsizetype pages_ = 0;
    int converted_ = 0;
    int upToDate_ = 0;
    int failed_ = 0;
    int refused_ = 0;
    int duplicates_ = 0;
    QStringList inProgress_;
    QElapsedTimer clock_;
    std::function<qint64()> elapsedMs_;
    qint64 drawnAt_ = -1;
    bool dirty_ = true;
    bool lineShown_ = false;
};

// "1:05", "12:00:07": whole seconds as minutes or hours.
QString ClockText(qint64 seconds);
