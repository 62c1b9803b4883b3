#pragma once

#include <QString>

// File attribute bits as the program's rules know them, derived from POSIX facts.
namespace Attribute {
inline constexpr int ReadOnly = 1;  // the user may not write it
inline constexpr int Hidden = 2;    // the name starts with "."
inline constexpr int System = 4;    // never set here
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;  // every regular file
inline constexpr int ReparsePoint = 1024; // a symbolic link
} // namespace Attribute

// The attribute bits of `path`, or -1 when the path does not exist (a dangling link
// exists as a link). Never throws.
int fileAttributes(const QString& path);

// The bytes of `path` for system calls (UTF-8, as the file system stores names).
QByteArray nativePath(const QString& path);
