#pragma once

#include <QString>
#include <QStringList>

// True when `path` names something that can be opened for reading and is not a folder.
bool IsExistingFile(const QString& path);

// The names (without folder) of the files directly in `folder` that match the wildcard
// `pattern` (case-insensitive, "*.*" matches every name) and that IsExistingFile accepts,
// in the order the directory listing returns them. Hidden files count; folders do not.
// The folder may end with a separator or not. Empty when it cannot be listed.
QStringList ListMatchingFiles(const QString& folder, const QString& pattern);
