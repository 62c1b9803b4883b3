#include "filelist/FileListView.h"

#include "common/ErrorReport.h"
#include "filelist/FileListModel.h"
#include "platform/CursorFile.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The dragged data as a list of local files and folders; empty when it is anything else.
QStringList droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        paths << QDir::toNativeSeparators(url.toLocalFile());
    }
    return paths;
}

// Takes a drop as a copy (or else as a link), never as a move: a source told that its files
// were moved may delete them. Refuses a drag that offers nothing else.
bool takeWithoutMoving(QDropEvent* event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

} // namespace

FileListView::FileListView(QWidget* parent)
    : QTableView(parent), model_(new FileListModel(this))
{
    setModel(model_);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Entries are never offered as drag data; the list only takes drops of files.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

int FileListView::count() const
{
    return model_->rowCount();
}

QString FileListView::text(int i) const
{
    if (i < 1 || i > count())
        throw StepFailure("Subscript out of range");
    return model_->entry(i - 1);
}

QStringList FileListView::entries() const
{
    return model_->entries();
}

void FileListView::append(const QString& text)
{
    model_->append({text});
}

void FileListView::appendAll(const QStringList& texts)
{
    model_->append(texts);
}

void FileListView::removeAt(int i)
{
    if (i < 1 || i > count())
        return;
    model_->remove(i - 1);
}

void FileListView::clearAll()
{
    model_->clear();
}

int FileListView::selectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : selected.first().row() + 1;
}

int FileListView::entryAt(const QPoint& point) const
{
    // Only an entry in view: past the list's edge the pointer is over no entry, even where
    // an entry scrolled out of view would lie.
    if (!viewport()->rect().contains(point))
        return 0;
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() + 1 : 0;
}

void FileListView::makeVisible(int i)
{
    if (i >= 1 && i <= count())
        scrollTo(model_->index(i - 1), QAbstractItemView::EnsureVisible);
}

void FileListView::addColumn(const QString& header, int twips)
{
    model_->setHeaderText(header);
    horizontalHeader()->resizeSection(0, qRound(twips / 15.0));
}

void FileListView::setBusyTest(std::function<bool()> busy)
{
    busy_ = std::move(busy);
}

int FileListView::DraggedItem() const
{
    return draggedItem_.isValid() ? draggedItem_.row() + 1 : 0;
}

void FileListView::select(int i)
{
    selectionModel()->setCurrentIndex(model_->index(i - 1), QItemSelectionModel::ClearAndSelect);
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    ListView1_MouseDown();
    QTableView::mousePressEvent(event); // selects the entry pressed on
    if (entryAt(event->position().toPoint()) != 0)
        ListView1_ItemClick();
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    // The window's pointer reset comes first, from the window's own watch on the list.
    if (dragActive_)
        ListView1_MouseMove(event->position().toPoint());
    else
        QTableView::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    ListView1_MouseUp();
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Wherever it lands, a double-click removes the selected entry (the first click of
    // the pair has selected the entry under the pointer).
    RemoveSelected();
    event->accept();
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        RemoveSelected();
    QTableView::keyPressEvent(event); // the key goes on to the list unchanged
}

void FileListView::ListView1_MouseDown()
{
    dragActive_ = true;
}

// Drag start at an entry click: the drag cursor, and the clicked (now selected) entry
// becomes the dragged one.
void FileListView::ListView1_ItemClick()
{
    try {
        viewport()->setCursor(LoadCursorFile(programFolder() + QDir::separator() + QStringLiteral("drag.ico")));
    } catch (const StepFailure&) {
        // No usable drag cursor: the list keeps its normal pointer; the drag works all the same.
    }
    const int selected = selectedIndex();
    draggedItem_ = selected ? QPersistentModelIndex(model_->index(selected - 1)) : QPersistentModelIndex();
}

// One reorder step: the dragged path and the path under the pointer change places.
void FileListView::ListView1_MouseMove(const QPoint& point)
{
    const int h = entryAt(point);
    const int dragged = DraggedItem();
    if (h == 0 || dragged == 0)
        return;
    const QString draggedText = model_->entry(dragged - 1);
    if (model_->entry(h - 1) == draggedText)
        return;
    model_->swapEntries(dragged - 1, h - 1);
    select(h);
    draggedItem_ = QPersistentModelIndex(model_->index(h - 1));

    // Near the top or bottom edge of the list, bring the next neighbour into view so the
    // drag can go on past the visible entries.
    const int band = viewport()->height() / 3;
    if (point.y() < band && h > 1)
        makeVisible(h - 1);
    else if (point.y() > viewport()->height() - band && h + 1 <= count())
        makeVisible(h + 1);
}

void FileListView::ListView1_MouseUp()
{
    dragActive_ = false;
    viewport()->unsetCursor();
}

void FileListView::RemoveSelected()
{
    if (busy_ && busy_())
        return;
    if (count() == 0)
        return;
    removeAt(selectedIndex()); // nothing selected: index 0, nothing removed
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedFiles(event->mimeData()).isEmpty())
        event->ignore();
    else
        takeWithoutMoving(event);
}

void FileListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    if (takeWithoutMoving(event))
        emit filesDropped(paths);
}
