#pragma once

#include "batch/DocumentResult.h"
#include "batch/OutputStream.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

// What the command prints while it runs and at the end. On a terminal: one live line (a
// bar, documents and pages done of the total, documents per second, time left, the document
// in progress or, with several, how many), redrawn at most ten times a second, two columns
// short of the terminal's width (so that the ^C the terminal echoes for Ctrl-C stays on the
// line) and cleared before anything else is printed. Not on a terminal: one line per
// finished document. Quiet: failures only. Failures go to the error stream, everything else
// to the output stream. A document given twice under two names (a link) is named on a line
// of its own, on a terminal too. Names are printed with their control characters escaped
// (EscapedText). A stream that cannot be written any more (its reader has gone) is left
// alone; the other goes on.
//
// The time left is the documents left times the mean time the documents done so far took
// in the converter, shared by the jobs; between two finished documents it counts down with
// the clock, so it neither jumps back with every document nor runs up between them.
class BatchProgress {
public:
    // `elapsedMs` tells the milliseconds since the run began (tests give a clock of their
    // own); by default a monotonic clock started now. The streams' descriptors are written
    // directly, past the standard library's buffers. `terminal`: the output stream is a
    // terminal (the error stream is asked itself).
    BatchProgress(std::FILE* out, std::FILE* err, bool terminal, bool quiet, qsizetype total,
                  std::function<qint64()> elapsedMs = {});

    // How many documents are converted at once (1 unless told).
    void setJobs(int jobs) { jobs_ = std::max(jobs, 1); }

    void started(const QString& source);
    void finished(const DocumentResult& result);
    // A line of its own on the error stream (the live line is cleared first).
    void warn(const QString& text);
    // A stop came: the terminal has echoed ^C where its cursor was, so the line is cleared.
    void stopped();
    // Redraws the live line when something changed and the last draw is 100 ms old.
    void tick();
    // Clears the live line and prints the totals; `nothing` instead when the run had no
    // document at all.
    void summary(const QString& nothing = QStringLiteral("no documents found"));

    int failures() const { return failed_ + refused_; }

private:
    void printLine(OutputStream& stream, const QString& text);
    void clearLine();
    QString liveLine() const;
    // The seconds left as shown now, or -1 while there is no estimate.
    qint64 secondsLeft(qint64 now) const;
    qsizetype done() const { return converted_ + upToDate_ + failed_ + refused_ + duplicates_ + notStarted_; }
    qint64 elapsedMs() const { return elapsedMs_ ? elapsedMs_() : clock_.elapsed(); }

    OutputStream out_;
    OutputStream err_;
    bool outTerminal_;
    bool errTerminal_;
    bool terminal_; // the live line is shown
    bool quiet_;
    qsizetype total_;
    int jobs_ = 1;
    qsizetype pages_ = 0; // made in this run; pages found up to date are not
    int converted_ = 0;
    int upToDate_ = 0;
    int failed_ = 0;
    int refused_ = 0;
    int duplicates_ = 0;
    int notStarted_ = 0;
    int linesMayMove_ = 0; // converted with a font whose stand-in may move lines
    // The documents that went through the converter, and the seconds they took together.
    int timed_ = 0;
    double timedSeconds_ = 0;
    // The time left estimated when a document last finished, and when that was (ms).
    double estimatedLeft_ = -1;
    qint64 estimatedAt_ = 0;
    QStringList inProgress_;
    QElapsedTimer clock_;
    std::function<qint64()> elapsedMs_;
    qint64 drawnAt_ = -1;
    bool dirty_ = true;
    bool lineShown_ = false;
};

// "1:05", "12:00:07": whole seconds as minutes or hours.
QString ClockText(qint64 seconds);

// "1 page", "3 pages", "0 pages".
QString PagesText(qsizetype pages);
