#pragma once

#include "batch/DocumentResult.h"
#include "batch/OutputStream.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// The --report file: JSON Lines, a first object for the run, then one per document as it
// finishes, each line written to the file at once, so that a run that crashes or is killed
// still leaves a readable report of everything that had finished.
//
// Every object has a "kind". The run's ("run") tells the report's format (1), the version,
// when the run started, the paths and options as given and the jobs, so that the runs of a
// report that is appended to (a FIFO, `--report /dev/stdout >> log`) can be told apart. A
// document's ("document") has its source, status, pages, outputs, seconds, the time it
// finished and the cause. Objects may gain fields (facts per page come as arrays in the order
// of "outputs"); readers skip the fields and kinds they do not know. The format number
// changes only when a field changes its meaning.
//
// The report never goes through a link into a file, nor into a file that is not the
// report's:
// - a name that does not exist becomes a new file; a plain file there is emptied, but only
//   once the command has checked it (on the opened file, so it cannot be swapped meanwhile);
// - a pipe, a FIFO, a socket or a terminal (any character device, /dev/null too) is written
//   as it is: `--report /dev/stdout`, a shell's `--report >(jq .)`, a FIFO;
// - a symbolic link at the name that leads to one of those, or to one of the streams the
//   command was started with, is written through; one that leads anywhere else (a plain
//   file, nothing) is replaced by a new file, and what it led to stays untouched;
// - in a folder that others may write to and that has the sticky bit (/tmp), a file, FIFO
//   or link of another account at the name is refused: it is theirs to read and change.
class BatchReport {
public:
    BatchReport() = default;
    ~BatchReport();
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // Opens `path` as above, changing nothing yet (a FIFO waits here for its reader).
    // Returns why it cannot be the report, or nothing.
    QString open(const QString& path);
    // Opens the stream the command writes to on `fd` (standard output, for `--report -`).
    QString openStream(int fd);

    // True when the report is an existing plain file (also one the command was handed as a
    // stream, `--report /dev/fd/3 3>>file`): only such a report can be a listed document.
    bool isPlainFile() const;
    // True when the report is a plain file and `file` (a stat) is that file.
    bool isFile(const struct stat& file) const;

    // Empties the plain file, or puts a new file in place of the link. Returns why that
    // could not be done, or nothing.
    QString begin();

    // Writes one line; false when it, or an earlier line, could not be written.
    bool write(const DocumentResult& result);
    bool write(const QByteArray& line);

    // Closes the report; false when its end could not be written (or an earlier line).
    bool close();

    // Why the report could not be written ("No space left on device").
    QString failure() const;

private:
    enum class Kind { None, File, Stream, ReplaceLink };

    QString path_;
    Kind kind_ = Kind::None;
    int fd_ = -1;
    struct stat opened_ {};
    OutputStream stream_;
    int closeError_ = 0;
};

// One line of the report, without its line break.
QByteArray ReportLine(const DocumentResult& result);

// What the report's first line says of the run.
struct RunFacts {
    QString version;
    QDateTime started;
    QStringList paths;   // as given, "-" for standard input
    int jobs = 1;        // documents converted at once
    bool recursive = false;
    bool nulSeparated = false;
    QString outFolder;   // absolute; empty: beside each document
    bool keepTree = false;
    int shard = 1;
    int shards = 1;
    bool skipUpToDate = false;
    bool requireFonts = false;
    bool quiet = false;
};

// The run's line, without its line break.
QByteArray RunLine(const RunFacts& run);

// "2026-12-13T09:41:07+01:00": local time to the second, with its offset from UTC (also
// "+00:00", never "Z").
QString TimeWithOffset(const QDateTime& time);
