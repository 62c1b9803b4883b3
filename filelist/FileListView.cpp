#include "filelist/FileListView.h"

#include "app/ErrorReport.h"

#include <QHeaderView>

FileListView::FileListView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderLabels({QString()});
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
}

int FileListView::count() const
{
    return topLevelItemCount();
}

QString FileListView::text(int i) const
{
    if (i < 1 || i > count())
        throw StepFailure("Subscript out of range");
    return topLevelItem(i - 1)->text(0);
}

void FileListView::append(const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    addTopLevelItem(item);
}

void FileListView::removeAt(int i)
{
    if (i < 1 || i > count())
        return;
    delete takeTopLevelItem(i - 1);
}

void FileListView::clearAll()
{
    clear();
}

int FileListView::selectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return 0;
    return indexOfTopLevelItem(selected.first()) + 1;
}
