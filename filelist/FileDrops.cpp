#include "filelist/FileDrops.h"

#include "filelist/BackgroundCollection.h"
#include "filelist/FileListView.h"
#include "filelist/ListWindow.h"
#include "platform/FileAttributes.h"

FileDrops::FileDrops(ListWindow& window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs)
{
}

void FileDrops::ListView1_OLEDragDrop(const QStringList& paths)
{
    addFrom(paths);
}

// Adds the items in order until a folder needs a scan; the rest follows when it is done.
void FileDrops::addFrom(QStringList remaining)
{
    while (!remaining.isEmpty()) {
        const QString path = remaining.takeFirst();
        const int attributes = fileAttributes(path);
        if (attributes < 0)
            continue; // gone since it was dropped
        if (!(attributes & Attribute::Directory)) {
            // Only a regular file (or a link to one) is a document: not a pipe, socket or
            // device file, nor a link that leads nowhere.
            if (attributes & Attribute::Archive)
                window_.list().append(path);
            continue;
        }
        // A drop has no error report of its own; only the scan reports its failures.
        auto* scan = new BackgroundCollection(path, QStringLiteral("*.*"), QString(), this);
        connect(scan, &BackgroundCollection::finished, this, [this, scan, remaining] {
            scan->deleteLater();
            scan->reportFailures(dialogs_, window_.dialogOwner());
            window_.list().appendAll(scan->entries());
            addFrom(remaining);
        });
        scan->start();
        return;
    }
    emit dropFinished();
}
