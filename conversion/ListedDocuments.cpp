/*
 * Keeps a count of each top-level text in the model and two multi-hashes that map file names and
 * page stems to listed texts. Row inserts and removals update these one row at a time, and any
 * other change rebuilds them. replacedBy and isListed look only at entries that share a name, then
 * compare folders with sameFolder. sameFolder tries cleaned paths first and falls back to device
 * and inode, so different spellings or links of one folder still match.
 */
#include "conversion/ListedDocuments.h"

#include "common/PathOperations.h"
#include "conversion/OutputNaming.h"
#include "platform/FileAttributes.h"

#include <QAbstractItemModel>
#include <QDir>

#include <sys/stat.h>

namespace {

// The file name of an entry; ".", ".." and a trailing separator are resolved first.
QString nameOf(const QString& entry)
{
    const QString name = FileNameOf(entry, QLatin1Char('/'));
    // A last component that is empty, "." or ".." names no file itself, so the cleaned path's last
    // component is used instead; "a/b/.." is indexed as "a".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return FileNameOf(QDir::cleanPath(entry), QLatin1Char('/'));
    return name;
}

bool sameFolder(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    // An empty folder means the working directory; a folder that cannot be stat'ed never matches.
    struct stat sa {}, sb {};
    return ::stat(nativePath(a.isEmpty() ? QStringLiteral(".") : a).constData(), &sa) == 0
        && ::stat(nativePath(b.isEmpty() ? QStringLiteral(".") : b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

} // namespace

ListedDocuments::ListedDocuments(QAbstractItemModel& model, QObject* parent)
    : QObject(parent), model_(&model)
{
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level rows are documents. Insertions are read after the rows exist,
                // removals just before they go, so the texts are readable in both.
                if (!parent.isValid())
                    insert(first, last);
            });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    remove(first, last);
            });
    // Moves change no text. A text changed in place is rare (entries are added and
    // removed, not edited): the index is then built afresh.
    connect(&model, &QAbstractItemModel::dataChanged, this, &ListedDocuments::rebuild);
    connect(&model, &QAbstractItemModel::modelReset, this, &ListedDocuments::rebuild);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &ListedDocuments::rebuild);
    rebuild();
}

QString ListedDocuments::textAt(int row) const
{
    return model_->index(row, 0).data().toString();
}

void ListedDocuments::add(const QString& entry, int delta)
{
    // operator[] makes a zero count for a new text, and the text is erased again once its count is
    // not above zero. The hashes change only when a text turns listed or unlisted: listing
    // "a/x.doc" twice gives count 2 with one hash entry, and removing one row leaves it indexed.
    int& count = counts_[entry];
    const bool wasListed = count > 0;
    count += delta;
    const bool listed = count > 0;
    if (!listed)
        counts_.remove(entry);
    if (wasListed == listed)
        return;
    const QString name = nameOf(entry);
    const std::optional<QString> stem = PageStemOf(name);
    if (listed) {
        byName_.insert(name, entry);
        if (stem)
            byPageStem_.insert(*stem, entry);
    } else {
        byName_.remove(name, entry);
        if (stem)
            byPageStem_.remove(*stem, entry);
    }
}

void ListedDocuments::insert(int first, int last)
{
    counts_.reserve(counts_.size() + last - first + 1);
    for (int row = first; row <= last; ++row)
        add(textAt(row), +1);
}

void ListedDocuments::remove(int first, int last)
{
    for (int row = first; row <= last; ++row)
        add(textAt(row), -1);
}

void ListedDocuments::rebuild()
{
    counts_.clear();
    byName_.clear();
    byPageStem_.clear();
    // An empty model gives insert(0, -1), which adds nothing.
    if (model_)
        insert(0, model_->rowCount() - 1);
}

std::optional<QString> ListedDocuments::replacedBy(const QString& outputPath) const
{
    const QString output = QDir::cleanPath(outputPath);
    const QString name = FileNameOf(output, QLatin1Char('/'));
    const QString folder = FolderOf(output, QLatin1Char('/'));
    QStringList candidates = byName_.values(name);
    // Besides entries with the output's own name, page files of its stem are candidates too:
    // output "x.gif" finds a listed "x_2.gif" through its stem "x".
    candidates += byPageStem_.values(OutputStemOf(name));
    for (const QString& entry : std::as_const(candidates))
        if (sameFolder(FolderOf(QDir::cleanPath(entry), QLatin1Char('/')), folder))
            return entry;
    return std::nullopt;
}

bool ListedDocuments::isListed(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const QString folder = FolderOf(cleaned, QLatin1Char('/'));
    // Only exact file names are looked up here, not page stems.
    for (const QString& entry : byName_.values(FileNameOf(cleaned, QLatin1Char('/'))))
        if (sameFolder(FolderOf(QDir::cleanPath(entry), QLatin1Char('/')), folder))
            return true;
    return false;
}
