#include "conversion/RunOutcome.h"

#include "conversion/OutputNaming.h"
#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace {
// More would not fit on the screen; the rest is counted, and listed in the details.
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

OutputSnapshot SnapshotOf(const QString& outputPath)
{
    OutputSnapshot snapshot{StampOf(outputPath), {}};
    for (FileStamp page = StampOf(PageName(outputPath, 1)); page.exists;
         page = StampOf(PageName(outputPath, int(snapshot.pages.size()) + 1)))
        snapshot.pages << page;
    return snapshot;
}

QStringList NewOutputs(const QString& outputPath, const OutputSnapshot& before, const pagemark::Digest& source)
{
    // Page `page` of `pages` (0: of any count), made since `was` from this document.
    const auto markOfNewPage = [&](const QString& path, const FileStamp& was, quint32 page,
                                   quint32 pages) -> std::optional<pagemark::PageMark> {
        const MarkedFile now = LookAt(path);
        if (!IsOwnPage(now, source) || !Appeared(was, now.stamp) || now.mark->page != page
            || (pages != 0 && now.mark->pages != pages))
            return std::nullopt;
        return now.mark;
    };
    QStringList outputs;
    const std::optional<pagemark::PageMark> first = markOfNewPage(PageName(outputPath, 1), before.pages.value(0), 1, 0);
    if (first && first->pages > 1) {
        outputs << PageName(outputPath, 1);
        for (quint32 k = 2; k <= first->pages; ++k) {
            const QString page = PageName(outputPath, int(k));
            if (!markOfNewPage(page, before.pages.value(int(k) - 1), k, first->pages))
                break;
            outputs << page;
        }
    } else if (markOfNewPage(outputPath, before.single, 1, 1)) {
        outputs << outputPath;
    }
    return outputs;
}

QStringList UpToDateOutputs(const QString& outputPath, const QString& source)
{
    const std::optional<pagemark::Digest> digest = SourceDigest(source);
    const FileStamp now = StampOf(source);
    if (!digest || !now.exists)
        return {};
    const auto pageOf = [&](const QString& path, quint32 page, quint32 pages) {
        const MarkedFile file = LookAtWhole(path);
        return IsOwnPage(file, *digest) && file.whole && file.mark->page == page && (pages == 0 || file.mark->pages == pages)
                && file.mark->sourceSize == quint64(now.size) && file.mark->sourceModifiedNs == now.modifiedNs
            ? file.mark->pages
            : 0;
    };
    QStringList pages;
    if (const quint32 count = pageOf(PageName(outputPath, 1), 1, 0); count > 1) {
        pages << PageName(outputPath, 1);
        for (quint32 k = 2; k <= count; ++k) {
            if (!pageOf(PageName(outputPath, int(k)), k, count))
                return {};
            pages << PageName(outputPath, int(k));
        }
    } else if (pageOf(outputPath, 1, 1)) {
        pages << outputPath;
    }
    return pages;
}

QStringList StaleOutputs(const QString& outputPath, qsizetype pages)
{
    QStringList stale;
    if (pages > 1 && StampOf(outputPath).exists)
        stale << outputPath;
    for (int k = pages > 1 ? int(pages) + 1 : 1;; ++k) {
        const QString page = PageName(outputPath, k);
        if (!StampOf(page).exists)
            break;
        stale << page;
    }
    return stale;
}

namespace {

QString causeOnly(const QString& diagnostic, const QString& source)
{
    QStringView cause(diagnostic);
    const QLatin1String tool("Vellumcast.exe: ");
    if (cause.startsWith(tool))
        cause = cause.sliced(tool.size());
    const QString document = source + QStringLiteral(": ");
    if (cause.startsWith(document))
        cause = cause.sliced(document.size());
    return cause.isEmpty() ? diagnostic : cause.toString();
}

QString line(const FailedDocument& failed)
{
    return QStringLiteral("%1: %2").arg(failed.source, failed.reason);
}

} // namespace

QString FailureReason(const ToolResult& result, bool outputAppeared, const QString& source)
{
    if (!result.started)
        return QStringLiteral("the converter tool could not be started (%1)").arg(result.diagnostic);
    if (!result.diagnostic.isEmpty() && (result.crashed || result.exitCode != 0))
        return causeOnly(result.diagnostic, source);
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
        text += QLatin1Char('\n') + line(failed[i]);
    if (failed.size() > FailuresListed)
        text += QStringLiteral("\n... and %1 more (all are listed in the details).").arg(failed.size() - FailuresListed);
    return text;
}

QString DoneDetails(const QList<FailedDocument>& failed)
{
    QStringList lines;
    lines.reserve(failed.size());
    for (const FailedDocument& f : failed)
        lines << line(f);
    return lines.join(QLatin1Char('\n'));
}
