#pragma once

#include "pagemark/PageMark.h"
#include "pagemark/WholeGif.h"

#include <QString>

#include <optional>

// The converter tool's marks, read back from the pictures at a document's output names.

// The digest that names `source` in the marks of its pages (its path with every link
// resolved, as the tool resolves it); nothing when the source cannot be found.
std::optional<pagemark::Digest> SourceDigest(const QString& source);

// What the run remembers of an output file before the tool runs, to tell afterwards
// whether the tool wrote it: identity and modification time, or nothing at all.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 size = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A plain file at an output name, as one opened look saw it: its stamp, whether this user
// owns it, and the mark it carries.
struct MarkedFile {
    FileStamp stamp; // exists: a plain file, not a link
    bool ours = false;
    std::optional<pagemark::PageMark> mark;
    bool whole = false; // a GIF that ends properly (pagemark::isWholeGif); only LookAtWhole looks
    // Its size in pixels and whether it is one colour (pagemark::readPicture); only
    // LookAtPicture looks, and only at a file that carries a mark.
    std::optional<pagemark::GifPicture> picture;
};

// Looks at the file at `path` without following a link there and without blocking on a
// pipe or a device: only a plain file is opened and read.
MarkedFile LookAt(const QString& path);

// As LookAt, and when the file carries a mark, also walks it to its end through the same
// opened file: whether the page is whole, not cut short.
MarkedFile LookAtWhole(const QString& path);

// As LookAt, and when the file carries a mark, also reads through the same opened file what
// the page shows: its size in pixels and whether it is one colour only.
MarkedFile LookAtPicture(const QString& path);

// True when the look found a page that this user's converter made from the document named
// by `digest` (whatever the document's size and date were then).
bool IsOwnPage(const MarkedFile& file, const pagemark::Digest& digest);

// True when the look found a page that the converter made from another document than the
// one named by `digest`, or a page of ours that another account owns: a page no conversion of
// that document may replace.
bool IsForeignPage(const MarkedFile& file, const pagemark::Digest& digest);

// Removes the file at `path` when it is a page of ours from the document named by `digest`
// (IsOwnPage), checked on the opened file; the name is removed only while it still names the
// file that was checked. Anything else stays. True when it went.
bool RemoveOwnPage(const QString& path, const pagemark::Digest& digest);
