#pragma once

#include "pagemark/PageMark.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vellumengine {

// The pages of one document on their way into the output folder: they change all at once
// or not at all. Plain C++ and POSIX (no engine, no LibreOffice), for any program that writes
// a document's pages.
//
// The folder is opened once and every step goes through that descriptor. Each page is
// written into a staging folder of its own in the output folder (".vc-<8 hex>.part", mode
// 0700, so that any name the output folder takes has a staging name too), under a name of
// the staging folder's (never through a file already there), and stays there until every
// page is written. commit() then puts them all in place: a page whose name is free takes it
// without replacing anything that appears meanwhile; a page whose name holds a file trades
// places with it in one step, so the old file waits in the staging folder until every page
// is in place and only then goes. What comes out is looked at there, where nobody else can
// change it: a folder, the document itself, or a page that the converter made from another
// document (or one of ours that another account owns) undoes every step of the commit
// exactly, and the old files are back at their names. Links at the names are replaced, never
// followed; any other file is replaced.
//
// Where the file system cannot trade two names in one step, what is at a name is moved into
// the staging folder first and the page then takes the name (the name is free for a moment
// in between); undoing works the same way.
//
// A process that must end at once (a stop, a time limit) calls endAtOnce() from any thread:
// the staged pages of every set go, a commit under way finishes first (it takes
// milliseconds), and from then on nothing is staged or put in place.
class DocumentPages {
public:
    // Why pages cannot be written or put in place: one line naming the file ("cannot write
    // <path>: <cause>", or "<path> is a page of another document").
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    enum class Placement {
        Exchange,  // trade names in one step (renameat2), moving aside where unsupported
        MoveAside, // always move aside first (for tests of file systems without it)
    };

    struct Owner {
        // The digest that names the document in its pages' marks: a marked file at a name
        // that names another document is a collision. Without one, every marked file is.
        std::optional<pagemark::Digest> source;
        // The document itself (device and inode), which no page ever replaces.
        std::optional<std::pair<dev_t, ino_t>> document;
    };

    // Opens `folder` for the pages named `names` in it (page k at k - 1; plain file names,
    // all different) and makes the staging folder. Before anything is written it checks
    // every name as far as can be told now: each fits the folder's longest name, and no name
    // holds a folder, the document itself or a page of another document. Throws Failure.
    DocumentPages(const std::string& folder, std::vector<std::string> names, Owner owner,
                  Placement placement = Placement::Exchange);
    // The same for the full paths of the pages (fileNames), which must all be in one folder.
    static std::unique_ptr<DocumentPages> forFiles(const std::vector<std::string>& fileNames, Owner owner);

    // Discards whatever was not committed.
    ~DocumentPages();
    DocumentPages(const DocumentPages&) = delete;
    DocumentPages& operator=(const DocumentPages&) = delete;

    std::size_t count() const { return names_.size(); }
    // The page's final path, for messages.
    std::string pathOf(std::size_t page) const;

    // Makes the staged file of `page` (0-based) and returns a descriptor open for writing it,
    // which the caller closes. Pages keep the permission bits the user's umask gives them
    // (see makeOtherFilesPrivate()). Safe from several threads. Throws Failure.
    int create(std::size_t page);

    // Puts every page in place, all of them created and written, and then removes what they
    // replaced. Throws Failure, with the output folder exactly as it was.
    void commit();

    // Removes the staged pages: the output folder is as it was.
    void discard();

    // For a process that ends at once, from any thread: waits for a commit under way, discards
    // every set that was not committed, and from then on nothing is staged or put in place.
    // True when the set made last was committed (its pages are in place).
    static bool endAtOnce();

    // Sets the process's umask to 077, so that every file and folder it makes from then on
    // (LibreOffice's own files too) is closed to others, except the pages: they keep the
    // permission bits the user's own umask gives them, as pages always have.
    static void makeOtherFilesPrivate();

    // The permission bits pages get (nothing before makeOtherFilesPrivate()), and the same
    // for a second copy of this code in the process (a library loaded later), which must
    // not ask the umask again: by then it is 077.
    static std::optional<mode_t> pageMode();
    static void setPageMode(mode_t mode);

    // From then on keeps the path of the staging folder of the set being written in `buffer`
    // (size bytes, NUL-terminated), and empties it once the set is being put in place or
    // goes: memory another process can read after this one ended, to remove what it was
    // writing.
    static void noteStagingIn(char* buffer, std::size_t size);

private:
    enum class Step { None, Took, Traded, MovedAside, MovedAsideAndTook };

    // Why the file now at `name` in the folder `folderFd` must not be replaced by page
    // `page`; empty when it may be.
    std::string objection(int folderFd, const std::string& name, std::size_t page) const;
    void place(std::size_t page);
    void undo(std::size_t page);
    void discardHeld();
    [[noreturn]] void fail(std::size_t page, const std::string& cause) const;
    [[noreturn]] void failWithError(std::size_t page, int error) const;
    std::string stagedName(std::size_t page) const;
    std::string asideName(std::size_t page) const;

    std::string folder_;
    std::vector<std::string> names_;
    Owner owner_;
    Placement placement_;
    int folderFd_ = -1;
    int stagingFd_ = -1;
    std::string staging_;
    std::vector<bool> created_;
    std::vector<Step> steps_;
    std::vector<std::pair<dev_t, ino_t>> inodes_; // of the staged files, once made
    bool committed_ = false;
    bool discarded_ = false;
};

} // namespace vellumengine
