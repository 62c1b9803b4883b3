#pragma once

#include "DocumentPages.h"
#include "pagemark/PageMark.h"

#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace vellumengine {

// The document a run converts, opened once for reading: whether it can be converted at all,
// the mark its pages carry and who they belong to all come from that one open file, and its
// copy is read from it. Plain C++ and POSIX (no engine, no LibreOffice), for the converter
// tool whichever process makes its pages. The file itself is only read, never changed.
class SourceDocument {
public:
    // Why the document cannot be read: one line without its path ("file not found", "is a
    // folder, not a document", "not a regular file", "cannot read the file: <cause>").
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Opens the document at path (following links, never waiting on a pipe). Throws Failure.
    explicit SourceDocument(const std::string& path);
    ~SourceDocument();
    SourceDocument(const SourceDocument&) = delete;
    SourceDocument& operator=(const SourceDocument&) = delete;

    // The open document (read only).
    int descriptor() const { return fd_; }

    // What every page's mark says of the source as it was opened: its resolved path's
    // digest, its size and modification time (the page numbers are left at 0).
    const pagemark::PageMark& mark() const { return mark_; }

    // Who the pages belong to: no page replaces the document itself, nor a page made from
    // another document.
    DocumentPages::Owner owner() const;

    // Copies the document open as `from` (from its start, whatever its offset, which stays
    // as it was: another process may share it) into the new file `to`. False with errno set
    // when it cannot.
    static bool copy(int from, int to);

private:
    int fd_ = -1;
    struct stat st_ {};
    pagemark::PageMark mark_;
};

} // namespace vellumengine
