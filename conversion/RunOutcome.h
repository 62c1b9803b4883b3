#pragma once

#include "conversion/RunAndWait.h"

#include <QList>
#include <QString>

// What the run remembers of an output file before the tool runs, to tell afterwards
// whether the tool wrote it: identity and modification time, or nothing at all.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 size = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a plain file at `path`; a missing path or anything but a plain file gives
// a stamp that does not exist.
FileStamp StampOf(const QString& path);

// True when a plain file is at the stamp's path now and it is not the one stamped before.
bool Appeared(const FileStamp& before, const FileStamp& now);

// Why one document was not converted, from the tool's result and whether an output file
// appeared; empty when it was converted.
QString FailureReason(const ToolResult& result, bool outputAppeared);

struct FailedDocument {
    QString source;
    QString reason;
};

// The run's closing message: "Done." when every document was converted; otherwise "Done."
// followed by the documents that were not, each with its reason.
QString DoneMessage(const QList<FailedDocument>& failed);
