/*
 * Stages every page of a document as a new file in a private staging folder inside the output
 * folder, then moves them all to their names in one commit, undoing every step if any page cannot
 * be placed. A set's life runs: constructor (checks names, makes the staging folder), create for
 * each page, then commit or discard; the destructor discards what is left. Every step goes through
 * the output folder's and staging folder's descriptors rather than paths. The live sets, the
 * end-at-once flag and the staging note are shared by all sets and guarded by setsMutex, which
 * create, commit, discard, the destructor and endAtOnce hold throughout.
 */
#include "DocumentPages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumengine {

namespace {

// Every set not yet committed or discarded, and whether the process has begun to end at
// once. The same lock covers a whole commit, so an end at once waits for it.
std::mutex setsMutex;
// Each constructor registers its set here once the staging folder exists, and the destructor
// removes it; endAtOnce discards every set listed.
std::vector<DocumentPages*> liveSets;
bool endingAtOnce = false;
// Cleared by each constructor that succeeds, set by each commit that finishes.
bool lastCommitted = false; // the set made last has been committed

// The permission bits of a page when the process's own umask keeps everything private.
std::optional<mode_t> modeOfPages;

// Where the path of the staging folder being written is noted, for a watching process.
char* stagingNote = nullptr;
std::size_t stagingNoteSize = 0;

void note(const std::string& path)
{
    if (!stagingNote || stagingNoteSize == 0)
        return;
    // The path plus its NUL must fit: with a 10-byte buffer a 9-character path is copied whole,
    // while a 10-character one leaves an empty string, never a truncated path.
    const std::size_t size = path.size() < stagingNoteSize ? path.size() : 0; // all or nothing
    std::memcpy(stagingNote, path.data(), size);
    stagingNote[size] = '\0';
}

constexpr int kStagingAttempts = 100;
// A name that keeps changing while a page takes it.
constexpr int kPlacingAttempts = 8;

std::string openFailure(const std::string& folder, int error)
{
    if (error == ENOENT)
        return "the folder " + folder + " does not exist";
    if (error == ENOTDIR)
        return folder + " is not a folder";
    if (error == EACCES || error == EPERM || error == EROFS)
        return "the folder " + folder + " is not writable";
    return std::strerror(error);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

DocumentPages::DocumentPages(const std::string& folder, std::vector<std::string> names, Owner owner,
                             Placement placement)
    : folder_(folder)
    , names_(std::move(names))
    , owner_(std::move(owner))
    , placement_(placement)
    , created_(names_.size(), false)
    , steps_(names_.size(), Step::None)
    , inodes_(names_.size())
{
    const std::string shown = folder_.empty() ? "." : folder_;
    // O_PATH gives a descriptor used only as the base of the *at calls, so later steps stay in
    // this folder even if its path changes.
    folderFd_ = ::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        fail(0, openFailure(shown, errno));
    try {
        // The common failures come before any page is made.
        const long longest = ::fpathconf(folderFd_, _PC_NAME_MAX);
        for (std::size_t page = 0; page < names_.size(); ++page) {
            const std::string& name = names_[page];
            // A slash, "." or ".." would lead out of folderFd_, so only plain names pass.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
                fail(page, "not a file name");
            if (longest > 0 && name.size() > static_cast<std::size_t>(longest))
                failWithError(page, ENAMETOOLONG);
        }
        for (std::size_t page = 0; page < names_.size(); ++page)
            if (const std::string why = objection(folderFd_, names_[page], page); !why.empty())
                throw Failure(why);

        // Holding the lock from here keeps the end-at-once check, the making of the staging folder
        // and the registration in liveSets from interleaving with endAtOnce.
        std::lock_guard lock(setsMutex);
        if (endingAtOnce)
            fail(0, std::strerror(ECANCELED));
        std::random_device random;
        int error = EEXIST;
        // A fresh random name is tried only while mkdirat answers EEXIST; any other error ends the
        // loop at once.
        for (int attempt = 0; attempt < kStagingAttempts && error == EEXIST; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".vc-%08x.part", static_cast<unsigned>(random()));
            if (::mkdirat(folderFd_, name, 0700) == 0) {
                staging_ = name;
                error = 0;
            } else {
                error = errno;
            }
        }
        if (error != 0)
            fail(0, error == EACCES || error == EPERM || error == EROFS ? openFailure(shown, error)
                                                                       : std::strerror(error));
        stagingFd_ = ::openat(folderFd_, staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // O_NOFOLLOW and the owner check make sure the descriptor is the folder this process just
        // made, not a link or a folder another account put at that name.
        if (stagingFd_ < 0 || ::fstat(stagingFd_, &st) != 0 || st.st_uid != ::geteuid()) {
            // Someone put another folder in its place (only in a folder others may write):
            // nothing of theirs is touched.
            if (stagingFd_ >= 0)
                ::close(stagingFd_);
            stagingFd_ = -1;
            staging_.clear();
            fail(0, "the folder was changed while the pages were being prepared");
        }
        liveSets.push_back(this);
        lastCommitted = false;
        note(folder_.empty() ? staging_ : (folder_.back() == '/' ? folder_ + staging_ : folder_ + "/" + staging_));
    } catch (...) {
        ::close(folderFd_);
        // A throwing constructor never runs the destructor, so the folder descriptor is closed
        // here.
        folderFd_ = -1;
        throw;
    }
}

std::unique_ptr<DocumentPages> DocumentPages::forFiles(const std::vector<std::string>& fileNames, Owner owner)
{
    std::string folder;
    std::vector<std::string> names;
    for (const std::string& fileName : fileNames) {
        const std::size_t slash = fileName.rfind('/');
        // The folder is everything before the last slash, kept as "/" for a file in the root:
        // "out/a.png" gives "out", "/a.png" gives "/", "a.png" gives an empty folder.
        std::string folderOfName = slash == std::string::npos ? std::string() : fileName.substr(0, slash == 0 ? 1 : slash);
        if (!names.empty() && folderOfName != folder)
            throw Failure("cannot write " + fileName + ": the pages of a document go into one folder");
        folder = std::move(folderOfName);
        names.push_back(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    }
    return std::make_unique<DocumentPages>(folder, std::move(names), std::move(owner));
}

DocumentPages::~DocumentPages()
{
    std::lock_guard lock(setsMutex);
    // discardHeld needs setsMutex held, and the set leaves liveSets under the same lock, so
    // endAtOnce never reaches a destroyed set.
    discardHeld();
    std::erase(liveSets, this);
}

std::string DocumentPages::pathOf(std::size_t page) const
{
    const std::string& name = names_.at(page);
    if (folder_.empty())
        return name;
    return folder_.back() == '/' ? folder_ + name : folder_ + "/" + name;
}

// Page k is staged as "k+1" and an old file moved aside as "was-k+1" (page 0: "1" and "was-1"), so
// the two never clash in the staging folder.
std::string DocumentPages::stagedName(std::size_t page) const
{
    return std::to_string(page + 1);
}

std::string DocumentPages::asideName(std::size_t page) const
{
    return "was-" + std::to_string(page + 1);
}

void DocumentPages::fail(std::size_t page, const std::string& cause) const
{
    throw Failure("cannot write " + pathOf(page) + ": " + cause);
}

void DocumentPages::failWithError(std::size_t page, int error) const
{
    struct stat st {};
    if ((error == EISDIR || error == ENOTEMPTY || error == EEXIST || error == EACCES || error == EPERM)
        && ::fstatat(folderFd_, names_[page].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        fail(page, "a folder has that name");
    fail(page, std::strerror(error));
}

std::string DocumentPages::objection(int folderFd, const std::string& name, std::size_t page) const
{
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return "cannot write " + pathOf(page) + ": a folder has that name";
    if (owner_.document && st.st_dev == owner_.document->first && st.st_ino == owner_.document->second)
        return "cannot write " + pathOf(page) + ": that is the document itself";
    if (!S_ISREG(st.st_mode))
        return {}; // a link, a pipe: replaced, never followed or opened
    // Only a regular file is opened, and its mark is read only if fstat shows the same file
    // fstatat saw, so a file swapped in between is never read.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat opened {};
    std::optional<pagemark::PageMark> mark;
    if (::fstat(fd, &opened) == 0 && sameFile(st, opened) && S_ISREG(opened.st_mode))
        mark = pagemark::readFrom(fd);
    ::close(fd);
    // A marked file is foreign when this set has no source digest, when the digests differ, or
    // when another user owns it.
    if (mark && (!owner_.source || mark->sourceDigest != *owner_.source || opened.st_uid != ::geteuid()))
        return pathOf(page) + " is a page of another document";
    return {};
}

int DocumentPages::create(std::size_t page)
{
    std::lock_guard lock(setsMutex);
    if (endingAtOnce || discarded_ || committed_)
        fail(page, std::strerror(ECANCELED));
    const std::string name = stagedName(page);
    // O_EXCL and O_NOFOLLOW make the page a new file; nothing already in the staging folder is
    // written through.
    const int fd = ::openat(stagingFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            modeOfPages ? 0600 : 0666);
    if (fd < 0)
        fail(page, std::strerror(errno));
    struct stat st {};
    // With modeOfPages set, the file is made 0600 under the 077 umask and then given the page mode
    // by fchmod, which the umask does not affect; on failure the new file is removed.
    if ((modeOfPages && ::fchmod(fd, *modeOfPages) != 0) || ::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(stagingFd_, name.c_str(), 0);
        fail(page, std::strerror(error));
    }
    created_[page] = true;
    // The device and inode let undo and discardHeld tell this set's own files from anything else.
    inodes_[page] = {st.st_dev, st.st_ino};
    return fd;
}

void DocumentPages::place(std::size_t page)
{
    const char* name = names_[page].c_str();
    const std::string staged = stagedName(page);
    for (int attempt = 0; attempt < kPlacingAttempts; ++attempt) {
        if (placement_ == Placement::Exchange) {
            if (::renameat2(stagingFd_, staged.c_str(), folderFd_, name, RENAME_NOREPLACE) == 0) {
                steps_[page] = Step::Took;
                return;
            }
            if (errno == EEXIST) {
                if (::renameat2(stagingFd_, staged.c_str(), folderFd_, name, RENAME_EXCHANGE) == 0) {
                    // The step is recorded before the old file, now at the staged name, is
                    // examined, so an objection thrown here is still traded back by undo.
                    steps_[page] = Step::Traded;
                    if (const std::string why = objection(stagingFd_, staged, page); !why.empty())
                        throw Failure(why);
                    return;
                }
                if (errno == ENOENT)
                    continue; // the file went meanwhile: the name is free again
            }
            // EINVAL or ENOSYS means renameat2 or its flags are unsupported; from then on this set
            // moves aside for this and every later page, and undo follows the same placement.
            if (errno != EINVAL && errno != ENOSYS)
                failWithError(page, errno);
            placement_ = Placement::MoveAside; // this file system cannot trade names
        }
        const std::string aside = asideName(page);
        if (::renameat(folderFd_, name, stagingFd_, aside.c_str()) == 0) {
            steps_[page] = Step::MovedAside;
            if (const std::string why = objection(stagingFd_, aside, page); !why.empty())
                throw Failure(why);
        } else if (errno != ENOENT) {
            failWithError(page, errno);
        }
        if (::renameat(stagingFd_, staged.c_str(), folderFd_, name) != 0)
            failWithError(page, errno);
        steps_[page] = steps_[page] == Step::MovedAside ? Step::MovedAsideAndTook : Step::Took;
        return;
    }
    failWithError(page, EBUSY);
}

void DocumentPages::undo(std::size_t page)
{
    const char* name = names_[page].c_str();
    const std::string staged = stagedName(page);
    // Only our own page is taken back from its name.
    const auto pageAtName = [&] {
        struct stat st {};
        // Matching device and inode keeps undo from moving away a file someone else put at the
        // name.
        return ::fstatat(folderFd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == inodes_[page].first
            && st.st_ino == inodes_[page].second;
    };
    switch (steps_[page]) {
    case Step::None:
        break;
    case Step::Took:
        if (pageAtName()) {
            if (placement_ == Placement::Exchange)
                ::renameat2(folderFd_, name, stagingFd_, staged.c_str(), RENAME_NOREPLACE);
            else
                ::renameat(folderFd_, name, stagingFd_, staged.c_str());
        }
        break;
    case Step::Traded:
        ::renameat2(stagingFd_, staged.c_str(), folderFd_, name, RENAME_EXCHANGE);
        break;
    case Step::MovedAsideAndTook:
        if (pageAtName())
            ::renameat(folderFd_, name, stagingFd_, staged.c_str());
        [[fallthrough]];
    case Step::MovedAside:
        ::renameat(stagingFd_, asideName(page).c_str(), folderFd_, name);
        break;
    }
    steps_[page] = Step::None;
}

void DocumentPages::commit()
{
    std::lock_guard lock(setsMutex);
    if (endingAtOnce || discarded_)
        fail(0, std::strerror(ECANCELED));
    if (committed_)
        return;
    for (std::size_t page = 0; page < names_.size(); ++page)
        if (!created_[page])
            fail(page, "the page was not written");
    note({}); // what is in the staging folder may soon be old files
    std::size_t page = 0;
    try {
        for (; page < names_.size(); ++page)
            place(page);
    } catch (...) {
        // Undoes the page that failed, whose step may be partial, and every page before it, in
        // reverse: a failure at page 2 undoes pages 2, 1 and 0.
        for (std::size_t back = std::min(page + 1, names_.size()); back-- > 0;)
            undo(back);
        throw;
    }
    // Every page is in place: what they replaced goes.
    for (std::size_t done = 0; done < names_.size(); ++done) {
        // A traded old file sits at the staged name and a moved-aside one at the aside name; a
        // page that took a free name left nothing behind.
        if (steps_[done] == Step::Traded)
            ::unlinkat(stagingFd_, stagedName(done).c_str(), 0);
        else if (steps_[done] == Step::MovedAsideAndTook)
            ::unlinkat(stagingFd_, asideName(done).c_str(), 0);
    }
    committed_ = true;
    lastCommitted = true;
    // The pages now sit at their final names, so discardHeld finds none of them in the staging
    // folder; it removes the emptied folder and closes the descriptors.
    discardHeld();
}

void DocumentPages::discard()
{
    std::lock_guard lock(setsMutex);
    discardHeld();
}

void DocumentPages::discardHeld()
{
    if (stagingFd_ >= 0) {
        note({});
        // Only the files this set made go; anything else found there (what a failed undo could
        // not put back) stays, and so does the folder then.
        const int listing = ::dup(stagingFd_);
        if (DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            std::vector<std::string> ours;
            while (const dirent* entry = ::readdir(entries)) {
                struct stat st {};
                if (::fstatat(stagingFd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                    && std::find(inodes_.begin(), inodes_.end(), std::pair{st.st_dev, st.st_ino}) != inodes_.end())
                    ours.push_back(entry->d_name);
            }
            ::closedir(entries);
            for (const std::string& name : ours)
                ::unlinkat(stagingFd_, name.c_str(), 0);
        } else if (listing >= 0) {
            ::close(listing);
        }
        ::close(stagingFd_);
        stagingFd_ = -1;
        ::unlinkat(folderFd_, staging_.c_str(), AT_REMOVEDIR);
    }
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
    discarded_ = !committed_;
}

bool DocumentPages::endAtOnce()
{
    std::lock_guard lock(setsMutex);
    endingAtOnce = true;
    // Every live set is discarded, committed ones too (their staging folders and descriptors go,
    // their pages stay); the sets stay listed until their destructors run.
    for (DocumentPages* set : liveSets)
        set->discardHeld();
    return lastCommitted;
}

void DocumentPages::noteStagingIn(char* buffer, std::size_t size)
{
    std::lock_guard lock(setsMutex);
    stagingNote = buffer;
    stagingNoteSize = size;
}

void DocumentPages::makeOtherFilesPrivate()
{
    // umask returns the previous mask; pages get what it would have left of 0666, e.g. a umask of
    // 022 gives 0644.
    const mode_t user = ::umask(077);
    modeOfPages = 0666 & ~user;
}

std::optional<mode_t> DocumentPages::pageMode()
{
    return modeOfPages;
}

void DocumentPages::setPageMode(mode_t mode)
{
    // Only the read and write bits are kept: 0755 becomes 0644.
    modeOfPages = mode & 0666;
}

} // namespace vellumengine
