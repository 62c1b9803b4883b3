#include "conversion/RunOutcome.h"

#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace {
// More would not fit on the screen; the rest is counted.
constexpr qsizetype FailuresListed = 20;
} // namespace

FileStamp StampOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_size)};
}

bool Appeared(const FileStamp& before, const FileStamp& now)
{
    return now.exists && now != before;
}

QString FailureReason(const ToolResult& result, bool outputAppeared)
{
    if (!result.started)
        return QStringLiteral("the converter tool could not be started (%1)").arg(result.diagnostic);
    if (!result.diagnostic.isEmpty() && (result.crashed || result.exitCode != 0))
        return result.diagnostic;
    if (result.crashed)
        return QStringLiteral("the converter tool stopped unexpectedly");
    if (result.exitCode != 0)
        return QStringLiteral("the converter tool ended with status %1").arg(result.exitCode);
    if (!outputAppeared)
        return QStringLiteral("no output file appeared");
    return {};
}

QString DoneMessage(const QList<FailedDocument>& failed)
{
    QString text = QStringLiteral("Done.");
    if (failed.isEmpty())
        return text;
    text += QStringLiteral("\n\nThese documents were not converted:");
    for (qsizetype i = 0; i < failed.size() && i < FailuresListed; ++i)
        text += QStringLiteral("\n%1: %2").arg(failed[i].source, failed[i].reason);
    if (failed.size() > FailuresListed)
        text += QStringLiteral("\n... and %1 more.").arg(failed.size() - FailuresListed);
    return text;
}
