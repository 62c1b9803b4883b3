#pragma once

#include <QString>
#include <QTreeWidget>

// The list of documents to convert: a one-column report list whose entries are full
// paths and nothing else. Entries are numbered 1..count() in display order.
class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    int count() const;
    // Text of entry i, 1 <= i <= count(). Throws StepFailure for any other i.
    QString text(int i) const;
    void append(const QString& text);
    // Removes entry i; later entries move up by one. Out-of-range i does nothing.
    void removeAt(int i);
    void clearAll();
    // Index of the selected entry, or 0 when none is selected.
    int selectedIndex() const;
};
