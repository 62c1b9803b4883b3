#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct dirent;

// True when `path` names a regular file, or a link to one, that can be opened for reading.
// Folders, pipes, sockets and device files are no documents; they are never opened.
bool IsExistingFile(const QString& path);

// The names (without folder) of the files directly in `folder` that match the wildcard
// `pattern` (case-insensitive, "*.*" matches every name) and that IsExistingFile accepts,
// in the order the directory listing returns them. Hidden files count; folders, pipes,
// sockets and device files (and links to them) do not.
// The folder may end with a separator or not. Empty when it cannot be listed.
QStringList ListMatchingFiles(const QString& folder, const QString& pattern);

// One name ListMatchingFiles takes, with the attribute bits (platform/FileAttributes.h)
// the file had when the listing opened it.
struct ListedFile {
    QString name;
    int attributes;
};

// ListMatchingFiles, with each file's attributes read in the same look at it.
QList<ListedFile> ListMatchingFilesWithAttributes(const QString& folder, const QString& pattern);

// The test ListMatchingFiles applies to each entry of a folder, for a caller that is
// listing the folder anyway.
class FileMatcher {
public:
    explicit FileMatcher(const QString& pattern);

    // True, with `file` filled in, when the entry of the open folder `folderFd` is a file
    // ListMatchingFiles would take.
    bool take(int folderFd, const dirent& entry, ListedFile& file) const;

private:
    bool all_;
    QRegularExpression regex_;
};
