#pragma once

#include <QObject>
#include <QStringList>

class AddFolder;
class FileDrops;

// Lists the documents and folders named on the command line, in their order, through the
// list's own adders: files as a drop adds them (so the list refuses what it refuses from a
// drop), folders as "Add All Docx Files In Folder" adds a chosen folder. A path that does
// not exist is named on the error stream and skipped.
class CommandLineDocuments final : public QObject {
    Q_OBJECT
public:
    CommandLineDocuments(FileDrops& drops, AddFolder& folders);

    void add(const QStringList& paths);

signals:
    // Every path given to add() has been dealt with.
    void finished();

private:
    void addNext();

    FileDrops& drops_;
    AddFolder& folders_;
    QStringList remaining_;
    enum class Waiting { Nothing, Drop, FolderScan } waiting_ = Waiting::Nothing;
};
