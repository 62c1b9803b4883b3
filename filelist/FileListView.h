#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

class FileListModel;

// The list of documents to convert: a one-column report list whose entries are full paths
// and nothing else, numbered 1..count() in display order. Besides the list operations it
// carries the list's own interaction: reordering by dragging entries with the mouse,
// removing the selected entry with the Delete key or a double-click, and accepting drops
// of local files and folders (handed on through filesDropped). A one-column table without
// grid or row header: it keeps appending and updating constant-time at any length.
class FileListView : public QTableView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    int count() const;
    // Text of entry i, 1 <= i <= count(). Throws StepFailure for any other i.
    QString text(int i) const;
    // Every entry's text, in display order.
    QStringList entries() const;
    void append(const QString& text);
    // Appends the texts in order, all at once.
    void appendAll(const QStringList& texts);
    // Removes entry i; later entries move up by one. Out-of-range i does nothing.
    void removeAt(int i);
    void clearAll();
    // Index of the selected entry, or 0 when none is selected.
    int selectedIndex() const;
    // Index of the entry under `point` (the list's own coordinates), or 0 for none. A point
    // outside the list's visible area is over none.
    int entryAt(const QPoint& point) const;
    // Scrolls just far enough that entry i is in view.
    void makeVisible(int i);

    // Creates the list's column: its header text and its width in twips.
    void addColumn(const QString& header, int twips);

    // Removal refuses to act while this answers true (the window shows the wait pointer).
    void setBusyTest(std::function<bool()> busy);

    // The drag state: true from a mouse press on the list until the next release on it.
    bool DragActive() const { return dragActive_; }
    // The entry being dragged (set at every entry click, moved along by each exchange),
    // or 0 when there is none or it has been removed since.
    int DraggedItem() const;

signals:
    // Local files and folders dropped onto the list, as native paths in the source's order.
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(const QPoint& point);
    void ListView1_MouseUp();
    void RemoveSelected();
    void select(int i);

    FileListModel* model_;
    std::function<bool()> busy_;
    bool dragActive_ = false;
    QPersistentModelIndex draggedItem_;
};
