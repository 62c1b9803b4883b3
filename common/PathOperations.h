#pragma once

#include <QChar>
#include <QDir>
#include <QString>

// Small path and file operations shared by every command. None of them reports a
// failure: each turns it into its documented result.

// True when the path names an existing file or folder.
bool PathExists(const QString& path);

// True when the path exists and is a folder; false on any failure.
bool IsFolder(const QString& path);

// `path` made absolute against the current folder and cleaned ("." and ".." taken out
// textually, as QDir::cleanPath does), with the current folder's name taken as the system
// gives it (platform/FileAttributes.h: pathFromNative). A relative path stays relative when
// the current folder has no name any more (it was removed).
QString AbsolutePath(const QString& path);

// The path of the file `path` names with every link resolved (realpath), as the system gives
// it; empty when it cannot be resolved (missing, not reachable).
QString ResolvedPath(const QString& path);

// Makes the folder `path` and every missing folder above it (mode 0777 less the umask).
// True when it is a folder afterwards, also when it was one already.
bool MakeFolderPath(const QString& path);

// Doubled separators reduced to one in a single left-to-right pass (a run of three
// becomes two). A path that starts with backslashes starts with exactly two afterwards
// (a network path keeps its prefix); one that starts with "/" starts with exactly one.
QString CollapseDoubledSeparators(const QString& path, QChar separator = QDir::separator());

// Best-effort deletion of one file (never a folder, and of a link the link itself).
void DeleteFileQuietly(const QString& path);

// Deletes one file, read-only or not, without changing it or anything else first. False
// when it could not.
bool ForceDeleteFile(const QString& path);

// Path text helpers of the conversion run; pure text, the separator as a parameter.
QString FileNameOf(const QString& path, QChar separator = QDir::separator());
QString FolderOf(const QString& path, QChar separator = QDir::separator());
QString StripExtension(const QString& name);
