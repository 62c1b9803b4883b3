#pragma once

#include <QString>

struct stat;

// File attribute bits as the program's rules know them, derived from POSIX facts.
namespace Attribute {
inline constexpr int ReadOnly = 1;  // the user may not write it
inline constexpr int Hidden = 2;    // the name starts with "."
inline constexpr int System = 4;    // never set here
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;  // every regular file, and nothing else
inline constexpr int ReparsePoint = 1024; // a symbolic link
} // namespace Attribute

// The attribute bits of `path`, or -1 when the path does not exist (a dangling link
// exists as a link). Never throws.
int fileAttributes(const QString& path);

// The same bits from facts already at hand: `target` is the stat of the file itself (of
// the link's target for a link), `isLink` whether the name is a symbolic link, `name` the
// last component of the path.
int attributesFromStat(const struct stat& target, bool isLink, const QString& name);

// The bytes of `path` for system calls (UTF-8, as the file system stores names).
QByteArray nativePath(const QString& path);
