/*
 * Reads one named number from a file under /proc/<pid>/ for both exported lookups.
 */
#include "platform/ProcessStatus.h"

#include <QFile>

namespace {

// The number after `field:` in one of the process's files under /proc/<pid>/.
qint64 procFieldValue(qint64 pid, const char* file, const char* field)
{
    QFile source(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : source.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

qint64 ProcessStatusValue(qint64 pid, const char* field)
{
    return procFieldValue(pid, "status", field);
}

qint64 ProcessMemoryTotal(qint64 pid, const char* field)
{
    return procFieldValue(pid, "smaps_rollup", field);
}
