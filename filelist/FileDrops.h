#pragma once

#include <QObject>
#include <QStringList>

class Dialogs;
class ListWindow;

// Files and folders dropped onto the file list. A dropped file is appended as dropped; a
// dropped folder adds every file in it and below it (any type, the same skip rules as "Add
// All Docx Files In Folder"), scanned in the background. The items of one drop are added in
// the drop's order; a path that no longer exists is skipped, and so is a pipe, socket or
// device file (only regular files, or links to them, are documents).
class FileDrops final : public QObject {
    Q_OBJECT
public:
    FileDrops(ListWindow& window, Dialogs& dialogs);

    void ListView1_OLEDragDrop(const QStringList& paths);

signals:
    // Every item of a drop has been added.
    void dropFinished();

private:
    void addFrom(QStringList remaining);

    ListWindow& window_;
    Dialogs& dialogs_;
};
