/*
 * Decides which files at a document's output names belong to a run, going by the marks the
 * converter writes into its pictures, and builds the texts that report the run. Before a
 * conversion, SnapshotOf records the stamps at the single output name and at each page name, and
 * notes the first foreign page. Afterwards, NewOutputs compares the names against that snapshot to
 * list only pages this document's tool wrote, and StaleOutputs lists names the new page count no
 * longer covers. UpToDateOutputs accepts earlier pages whose marks match the source's current size
 * and time. The remaining functions build the failure reason, the closing message and its details.
 */
#include "conversion/RunOutcome.h"

#include "conversion/OutputNaming.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

// More would not fit on the screen; the rest is counted, and listed in the details.
constexpr qsizetype FailuresListed = 20;

// No document has more pages; a mark stating more is not followed that far.
constexpr quint32 MostPages = 1000000;

// Whether anything (a file, a link, a folder) is at `path`.
bool nameTaken(const QString& path)
{
    struct stat st {};
    // lstat, not stat: a link counts as taken even when what it points to is gone.
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

// Looks at the page names of `outputPath` in turn, k = 1, 2, ...: on while a name is taken,
// or k is within `count`, which grows to the largest page count that a page of the document
// named by `source` states on the way. The first two names are always looked at, so that a
// first page deleted by hand hides nothing. Returns the count reached.
quint32 walkPageNames(const QString& outputPath, quint32 count, const pagemark::Digest& source,
                      const std::function<void(int page, const QString& path, bool taken, const MarkedFile& file)>& visit)
{
    // A count of 0, as from a missing or foreign single file, still becomes 1, and a mark claiming
    // more than MostPages is cut there so the walk ends.
    count = std::clamp(count, 1u, MostPages);
    for (int k = 1;; ++k) {
        const QString path = PageName(outputPath, k);
        const bool taken = nameTaken(path);
        // With count 3 and names 1, 2 and 4 taken: 1 and 2 are visited as taken, 3 is free but
        // within the count, 4 is taken, and 5 is free and above 3, so 3 is returned.
        if (!taken && quint32(k) > count)
            return count;
        // A free name is visited with a default MarkedFile, with no stamp and no mark.
        const MarkedFile file = taken ? LookAt(path) : MarkedFile();
        // Only a page of this document can raise the count, so a foreign page's stated count
        // cannot lengthen the walk; the count never falls.
        if (IsOwnPage(file, source))
            count = std::max(count, std::min(file.mark->pages, MostPages));
        visit(k, path, taken, file);
    }
}

} // namespace

FileStamp StampOf(const QString& path)
{
    struct stat st {};
    // Unlike nameTaken this follows a link, so the stamp describes the file the link leads to; an
    // empty path or anything that is not a regular file gives a default stamp.
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Whole seconds and nanoseconds are joined into nanoseconds: 5 s and 250 ns give 5000000250.
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_size)};
}

bool Appeared(const FileStamp& before, const FileStamp& now)
{
    // A file counts as written when it exists now and differs from before in device, inode, time
    // or size; a file that was there before and was left untouched does not.
    return now.exists && now != before;
}

OutputSnapshot SnapshotOf(const QString& outputPath, const pagemark::Digest& source)
{
    OutputSnapshot snapshot;
    const MarkedFile single = LookAt(outputPath);
    snapshot.single = single.stamp;
    if (IsForeignPage(single, source))
        snapshot.foreignPage = outputPath;
    // The walk starts from the count that the single file's own mark states, so every page of an
    // earlier conversion of this document is recorded.
    snapshot.statedPages = walkPageNames(outputPath, IsOwnPage(single, source) ? single.mark->pages : 0, source,
                                         [&](int, const QString& path, bool, const MarkedFile& file) {
                                             snapshot.pages << file.stamp;
                                             if (snapshot.foreignPage.isEmpty() && IsForeignPage(file, source))
                                                 snapshot.foreignPage = path;
                                         });
    // Free names within the count leave stamps that do not exist; trimming them makes the list end
    // at the last name that held a plain file.
    while (!snapshot.pages.isEmpty() && !snapshot.pages.constLast().exists)
        snapshot.pages.removeLast();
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
    // value(0) gives a default stamp when the snapshot recorded no pages, so any page 1 of this
    // document found now counts as new.
    const std::optional<pagemark::PageMark> first = markOfNewPage(PageName(outputPath, 1), before.pages.value(0), 1, 0);
    // A first page that states more than one page means a paged result; otherwise the single name
    // is checked as page 1 of 1.
    if (first && first->pages > 1) {
        outputs << PageName(outputPath, 1);
        for (quint32 k = 2; k <= first->pages; ++k) {
            const QString page = PageName(outputPath, int(k));
            // Listing stops at the first page that is missing, unchanged, from another document or
            // stating another count: with pages 1 to 3 new and page 4 old, out of 5, three names
            // are returned.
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
        // Yields the page count the mark states, or 0 when the page is not whole, comes from
        // another document, sits at another position, states another count, or was made from a
        // source of another size or time.
        return IsOwnPage(file, *digest) && file.whole && file.mark->page == page && (pages == 0 || file.mark->pages == pages)
                && file.mark->sourceSize == quint64(now.size) && file.mark->sourceModifiedNs == now.modifiedNs
            ? file.mark->pages
            : 0;
    };
    QStringList pages;
    if (const quint32 count = pageOf(PageName(outputPath, 1), 1, 0); count > 1) {
        pages << PageName(outputPath, 1);
        for (quint32 k = 2; k <= count; ++k) {
            // Unlike NewOutputs, one page that cannot be reused discards the whole list, so a
            // partly matching set is not up to date.
            if (!pageOf(PageName(outputPath, int(k)), k, count))
                return {};
            pages << PageName(outputPath, int(k));
        }
    } else if (pageOf(outputPath, 1, 1)) {
        pages << outputPath;
    }
    return pages;
}

QStringList StaleOutputs(const QString& outputPath, qsizetype pages, const OutputSnapshot& before,
                         const pagemark::Digest& source)
{
    QStringList stale;
    // When the run made several pages, the single name is a leftover; when it made one, that name
    // is the result itself.
    if (pages > 1 && nameTaken(outputPath))
        stale << outputPath;
    walkPageNames(outputPath, before.statedPages, source, [&](int page, const QString& path, bool taken, const MarkedFile&) {
        // With 5 pages before and 3 now, names 4 and 5 are stale; with one page now, every taken
        // page name is stale.
        if (taken && (pages <= 1 || page > pages))
            stale << path;
    });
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
    // "Vellumcast.exe: a.doc: bad header" with source a.doc gives "bad header"; when nothing is
    // left after stripping, the full diagnostic is kept.
    if (cause.startsWith(document))
        cause = cause.sliced(document.size());
    return cause.isEmpty() ? diagnostic : cause.toString();
}

// A byte of a name that is not valid UTF-8 is shown as "\xE9", in the reason too.
QString line(const FailedDocument& failed)
{
    return shownPath(QStringLiteral("%1: %2").arg(failed.source, failed.reason));
}

} // namespace

QString FailureReason(const ToolResult& result, bool outputAppeared, const QString& source)
{
    if (!result.started)
        return QStringLiteral("the converter tool could not be started (%1)").arg(result.diagnostic);
    // The tool's own diagnostic is preferred over the generic texts, but only on a failed end; a
    // clean exit goes on to the output check.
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

QString DoneCounts(int converted, qsizetype pages, qsizetype notConverted)
{
    // With 2 converted and 1 page this reads "2 converted (1 page)".
    QString text = converted == 0 ? QStringLiteral("None converted")
                                  : QStringLiteral("%1 converted (%2 %3)")
                                        .arg(converted)
                                        .arg(pages)
                                        .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    if (notConverted > 0)
        text += QStringLiteral(", %1 not converted").arg(notConverted);
    return text;
}

QString DoneMessage(int converted, qsizetype pages, const QList<FailedDocument>& failed)
{
    QString text = QStringLiteral("Done.\n") + DoneCounts(converted, pages, failed.size());
    if (failed.isEmpty())
        return text;
    text += QStringLiteral("\n\nThese documents were not converted:");
    for (qsizetype i = 0; i < failed.size() && i < FailuresListed; ++i)
        text += QLatin1Char('\n') + line(failed[i]);
    // With 25 failures, the message lists 20 and ends with "... and 5 more".
    if (failed.size() > FailuresListed)
        text += QStringLiteral("\n... and %1 more (all are listed in the details).").arg(failed.size() - FailuresListed);
    return text;
}

QString FontsText(const std::vector<ProcessContract::FontSubstitution>& fonts)
{
    QStringList named;
    for (const ProcessContract::FontSubstitution& font : fonts) {
        // A font the tool names with an empty substitute shows as "another font".
        QString text = QString::fromStdString(font.requested) + QStringLiteral(" -> ")
            + (font.used.empty() ? QStringLiteral("another font") : QString::fromStdString(font.used));
        if (!ProcessContract::mayMoveLines(font))
            text += QStringLiteral(" (same widths)");
        named << text;
    }
    return named.join(QStringLiteral(", "));
}

QString DoneDetails(const QList<FailedDocument>& failed, const QList<MovedLinesDocument>& movedLines)
{
    QStringList lines;
    lines.reserve(failed.size());
    for (const FailedDocument& f : failed)
        lines << line(f);
    if (!movedLines.isEmpty()) {
        // A blank line separates the failures from the fonts section only when both are present.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Printed with fonts that may move lines (install the fonts named first):");
        for (const MovedLinesDocument& document : movedLines)
            lines << shownPath(QStringLiteral("%1: %2").arg(document.source, FontsText(document.fonts)));
    }
    return lines.join(QLatin1Char('\n'));
}
