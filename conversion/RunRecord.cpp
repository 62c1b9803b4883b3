/*
 * Records which document of a run wrote which output files and looks that record up before another
 * document writes. Each add() files the writer three ways: under the cleaned path, under the stem
 * and page owner, and under the file's device and inode. earlierWriterOf() gathers the writers
 * found by all three and returns the first that is another document; wrote() asks only by path and
 * by identity.
 */
#include "conversion/RunRecord.h"

#include "common/PathOperations.h"
#include "conversion/OutputNaming.h"
#include "conversion/RunOutcome.h"

#include <QDir>

namespace {

// Two names of one file, such as a link to the folder, give the same pair.
QPair<quint64, quint64> identityOf(const FileStamp& stamp)
{
    return {stamp.device, stamp.inode};
}

// "<stem>" of "<stem>.gif", and also "<owner>" when "<stem>.gif" is a page file of it
// ("<owner>_<k>.gif", PageNames).
QStringList stemsOf(const QString& path)
{
    const QString stem = OutputStemOf(path);
    QStringList stems{stem};
    // For "x_1.gif" the stems are "x_1" and "x", so a later "x.gif" of another document finds this
    // page's writer under "x".
    if (std::optional<QString> owner = PageOwnerOf(stem))
        stems << *owner;
    return stems;
}

} // namespace

bool RunRecord::sameDocument(const Writer& writer, const QString& source)
{
    // Otherwise both must resolve to the same path; a source gone when it was added has an empty
    // resolved path and never matches.
    if (writer.source == source)
        return true;
    const QString resolved = ResolvedPath(source);
    return !resolved.isEmpty() && resolved == writer.resolved;
}

QString RunRecord::earlierWriterOf(const QString& outputPath, const QString& source) const
{
    QList<const Writer*> writers;
    const QString output = QDir::cleanPath(outputPath);
    if (const auto it = paths_.constFind(output); it != paths_.cend())
        writers << &*it;
    if (const auto it = stems_.constFind(stemsOf(output).first()); it != stems_.cend())
        writers << &*it;
    // The same files under another spelling of the folder (a link, "..").
    for (const QString& name : {outputPath, FirstPageName(outputPath)}) {
        const FileStamp stamp = StampOf(name);
        // A stamp that does not exist has no identity worth looking up, so only existing files are
        // checked.
        if (const auto it = files_.constFind(identityOf(stamp)); stamp.exists && it != files_.cend())
            writers << &*it;
    }
    // Lookups by path come first, then by stem, then by identity; the first writer that is not
    // this document is named.
    for (const Writer* writer : writers)
        if (!sameDocument(*writer, source))
            return writer->source;
    return {};
}

void RunRecord::add(const QString& source, const QStringList& outputs)
{
    const Writer writer{source, ResolvedPath(source)};
    for (const QString& output : outputs) {
        const QString path = QDir::cleanPath(output);
        // QHash::insert replaces the entry at a key, so the latest document to write a name is the
        // one recorded.
        paths_.insert(path, writer);
        for (const QString& stem : stemsOf(path))
            stems_.insert(stem, writer);
        // A file that is not there is kept only by name and stem.
        if (const FileStamp stamp = StampOf(output); stamp.exists)
            files_.insert(identityOf(stamp), writer);
    }
}

bool RunRecord::wrote(const QString& path) const
{
    if (paths_.contains(QDir::cleanPath(path)))
        return true;
    const FileStamp stamp = StampOf(path);
    return stamp.exists && files_.contains(identityOf(stamp));
}
