#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

// The entries of the file list: one text per row, the full path of a document, and the
// header text of the list's single column. Appending is amortised constant time.
class FileListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QString& entry(int row) const { return entries_.at(row); }
    const QStringList& entries() const { return entries_; }
    void setEntry(int row, const QString& text);
    // Exchanges two entries as two row moves, so that whoever holds an entry (a persistent
    // index: the run's pass, the dragged entry, the selection) follows it to its new row.
    void swapEntries(int a, int b);
    void append(const QStringList& texts);
    void remove(int row);
    void clear();
    void setHeaderText(const QString& text);

private:
    QStringList entries_;
    QString header_;
};
