#pragma once

#include "batch/DocumentResult.h"
#include "batch/OutputStream.h"

#include <QString>

#include <sys/stat.h>

// The --report file: JSON Lines, one object per document as it finishes, each line written
// to the file at once, so that a run that crashes or is killed still leaves a readable report
// of everything that had finished.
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
