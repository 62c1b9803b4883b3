/*
 * Keeps the list's paths in one QStringList and wraps every change in the matching begin/end
 * calls, so views, the selection and persistent indexes follow each insert, removal, move and
 * reset.
 */
#include "filelist/FileListModel.h"

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= entries_.size())
        return {};
    return entries_.at(index.row());
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return header_;
}

void FileListModel::setEntry(int row, const QString& text)
{
    entries_[row] = text;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::swapEntries(int a, int b)
{
    if (a == b)
        return;
    const int low = qMin(a, b), high = qMax(a, b);
    beginMoveRows(QModelIndex(), high, high, QModelIndex(), low);
    entries_.move(high, low);
    endMoveRows();
    // The lower entry is one row further down now; it goes where the higher one was.
    if (low + 1 != high) {
        // Example with a=2, b=5: the first move gives E5,E2,E3,E4 at rows 2..5; this one moves row
        // 3 (E2) to row 5, giving E5,E3,E4,E2. Qt counts the destination before the removal, hence
        // high + 1.
        beginMoveRows(QModelIndex(), low + 1, low + 1, QModelIndex(), high + 1);
        entries_.move(low + 1, high);
        endMoveRows();
    }
}

void FileListModel::append(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    const int first = int(entries_.size());
    // The last row is inclusive, first + n - 1; an empty list would give a reversed range, hence
    // the early return above.
    beginInsertRows(QModelIndex(), first, first + int(texts.size()) - 1);
    entries_.append(texts);
    endInsertRows();
}

void FileListModel::remove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    entries_.removeAt(row);
    endRemoveRows();
}

void FileListModel::clear()
{
    beginResetModel();
    entries_.clear();
    endResetModel();
}

void FileListModel::setHeaderText(const QString& text)
{
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}
