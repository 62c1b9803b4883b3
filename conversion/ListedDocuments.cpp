#include "conversion/ListedDocuments.h"

#include "conversion/PathOperations.h"
#include "platform/FileAttributes.h"

#include <QAbstractItemModel>
#include <QDir>

#include <sys/stat.h>

namespace {

bool isPageNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.front() == QLatin1Char('0'))
        return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "<stem>" for a file name "<stem>_<k>.gif", else nothing.
std::optional<QString> pageStemOf(const QString& name)
{
    if (!name.endsWith(QLatin1String(".gif")))
        return std::nullopt;
    const QStringView base = QStringView(name).chopped(4);
    const qsizetype underscore = base.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0 || !isPageNumber(base.sliced(underscore + 1)))
        return std::nullopt;
    return base.first(underscore).toString();
}

QString stemOf(const QString& name)
{
    return name.endsWith(QLatin1String(".gif")) ? name.chopped(4) : name;
}

bool sameFolder(const QString& a, const QString& b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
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
                if (!parent.isValid())
                    insert(first, last);
            });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    remove(first, last);
            });
    connect(&model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                // The texts stay; only their rows change.
                const QStringList block = rows_.mid(start, end - start + 1);
                rows_.remove(start, block.size());
                const qsizetype at = row > end ? row - block.size() : row;
                for (qsizetype i = 0; i < block.size(); ++i)
                    rows_.insert(at + i, block[i]);
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row() && row < rows_.size(); ++row) {
                    add(rows_[row], -1);
                    rows_[row] = textAt(row);
                    add(rows_[row], +1);
                }
            });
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
    auto count = [&](QHash<QString, QHash<QString, int>>& index, const QString& key) {
        QHash<QString, int>& entries = index[key];
        if ((entries[entry] += delta) <= 0)
            entries.remove(entry);
        if (entries.isEmpty())
            index.remove(key);
    };
    const QString name = FileNameOf(QDir::cleanPath(entry), QLatin1Char('/'));
    count(byName_, name);
    if (const std::optional<QString> stem = pageStemOf(name))
        count(byPageStem_, *stem);
}

void ListedDocuments::insert(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        rows_.insert(row, textAt(row));
        add(rows_[row], +1);
    }
}

void ListedDocuments::remove(int first, int last)
{
    for (int row = last; row >= first && row < rows_.size(); --row) {
        add(rows_[row], -1);
        rows_.removeAt(row);
    }
}

void ListedDocuments::rebuild()
{
    rows_.clear();
    byName_.clear();
    byPageStem_.clear();
    if (model_)
        insert(0, model_->rowCount() - 1);
}

std::optional<QString> ListedDocuments::replacedBy(const QString& outputPath) const
{
    const QString output = QDir::cleanPath(outputPath);
    const QString name = FileNameOf(output, QLatin1Char('/'));
    const QString folder = FolderOf(output, QLatin1Char('/'));
    QStringList candidates = byName_.value(name).keys();
    candidates += byPageStem_.value(stemOf(name)).keys();
    for (const QString& entry : std::as_const(candidates))
        if (sameFolder(FolderOf(QDir::cleanPath(entry), QLatin1Char('/')), folder))
            return entry;
    return std::nullopt;
}

bool ListedDocuments::isListed(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const QString folder = FolderOf(cleaned, QLatin1Char('/'));
    const QHash<QString, int> entries = byName_.value(FileNameOf(cleaned, QLatin1Char('/')));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (sameFolder(FolderOf(QDir::cleanPath(it.key()), QLatin1Char('/')), folder))
            return true;
    return false;
}
