#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// File names as the system takes them. A Linux name is bytes, not text; the program holds
// names as text, and this pair turns one into the other without losing anything. Valid UTF-8
// reads as usual; each byte of a sequence that is not valid UTF-8 (a Latin-1 "\xE9" on its
// own, a sequence cut short, an overlong form, an encoded surrogate) reads as the lone
// surrogate U+DC80..U+DCFF, which is written back as that byte. So every name the system
// gives (an argument, a line of input, a directory entry, a resolved path) reaches the file
// it names, whatever its bytes: nativePath(pathFromNative(b)) == b for every b.
//
// Qt's own file classes (QFile, QFileInfo, QDir) and QProcess encode with replacement instead:
// a name such surrogates stand in must go to the system through nativePath.

// The bytes of `path` for system calls: UTF-8, each of those surrogates as its byte (a
// surrogate that stands for no byte as U+FFFD).
QByteArray nativePath(const QString& path);

// The text of a name the system gave, as above.
QString pathFromNative(QByteArrayView bytes);

// The byte (0x80..0xFF) that `c` stands for in a name, when it is one of those surrogates;
// -1 otherwise.
int undecodableByte(QChar c);

// A name as shown to people: each byte that is not valid UTF-8 as "\xE9"; nothing else
// changes.
QString shownPath(const QString& path);
