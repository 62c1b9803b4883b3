#include "app/CommandLineDocuments.h"

#include "filelist/AddFolder.h"
#include "filelist/FileDrops.h"

#include <QFileInfo>

#include <cstdio>

CommandLineDocuments::CommandLineDocuments(FileDrops& drops, AddFolder& folders)
    : drops_(drops), folders_(folders)
{
    connect(&drops_, &FileDrops::dropFinished, this, [this] {
        if (waiting_ != Waiting::Drop)
            return;
        waiting_ = Waiting::Nothing;
        addNext();
    });
    connect(&folders_, &AddFolder::scanFinished, this, [this] {
        if (waiting_ != Waiting::FolderScan)
            return;
        waiting_ = Waiting::Nothing;
        addNext();
    });
}

void CommandLineDocuments::add(const QStringList& paths)
{
    remaining_ += paths;
    if (waiting_ == Waiting::Nothing)
        addNext();
}

// Hands the files up to the next folder to the list as one drop, or a folder to the folder
// adder, and goes on when that has put its entries into the list.
void CommandLineDocuments::addNext()
{
    QStringList files;
    while (!remaining_.isEmpty()) {
        const QFileInfo info(remaining_.constFirst());
        if (!info.exists()) {
            std::fprintf(stderr, "vellumcast: %s: no such file or folder\n",
                         qPrintable(QString(remaining_.takeFirst())));
            continue;
        }
        if (info.isDir())
            break;
        files << remaining_.takeFirst();
    }
    if (!files.isEmpty()) {
        waiting_ = Waiting::Drop;
        drops_.ListView1_OLEDragDrop(files);
        return;
    }
    if (!remaining_.isEmpty()) {
        waiting_ = Waiting::FolderScan;
        folders_.addFolderTree(remaining_.takeFirst());
        return;
    }
    emit finished();
}
