/*
 * Opens the document once and takes everything from that one descriptor: a stat of the path to
 * refuse missing files, folders and devices, an open and fstat of what was actually opened, then
 * the mark's digest, size and modification time. copy streams one descriptor's bytes into another,
 * by the kernel's copy when it can and by reading and writing otherwise.
 */
#include "SourceDocument.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vellumengine {

SourceDocument::SourceDocument(const std::string& path)
{
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        // ENOTDIR means a part of the path is not a folder, so the file is reported as not found
        // too.
        if (errno == ENOENT || errno == ENOTDIR)
            throw Failure("file not found");
        throw Failure(std::string("cannot read the file: ") + std::strerror(errno));
    }
    if (S_ISDIR(named.st_mode))
        throw Failure("is a folder, not a document");
    if (!S_ISREG(named.st_mode))
        throw Failure("not a regular file");
    // O_NONBLOCK keeps a pipe that appeared since the stat from blocking the open, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        throw Failure(std::string("cannot read the file: ") + std::strerror(errno));
    // What was opened is what counts (the name may have changed meanwhile).
    if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
        const bool folder = S_ISDIR(st_.st_mode);
        ::close(fd_);
        fd_ = -1;
        throw Failure(folder ? "is a folder, not a document" : "not a regular file");
    }
    // Reading the document may wait for the disk like any other file.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);

    // realpath allocates its result or returns null; when it fails, the digest is taken of the
    // path as given.
    char* resolved = ::realpath(path.c_str(), nullptr);
    mark_.sourceDigest = pagemark::digestOfPath(resolved ? resolved : path);
    std::free(resolved);
    mark_.sourceSize = static_cast<std::uint64_t>(st_.st_size);
    // Seconds and nanoseconds in one count: tv_sec 2 and tv_nsec 5 give 2000000005.
    mark_.sourceModifiedNs = std::int64_t(st_.st_mtim.tv_sec) * 1000000000 + st_.st_mtim.tv_nsec;
}

SourceDocument::~SourceDocument()
{
    if (fd_ >= 0)
        ::close(fd_);
}

DocumentPages::Owner SourceDocument::owner() const
{
    // Device and inode name the file itself, whatever path reaches it.
    return {mark_.sourceDigest, std::pair{st_.st_dev, st_.st_ino}};
}

bool SourceDocument::copy(int from, int to)
{
    // The offset is passed explicitly, so the offset of `from` never moves; the offset of `to`
    // advances as it is written.
    loff_t offset = 0;
    for (;;) {
        // Up to 1 MiB per call; 0 means the end of `from` was reached.
        const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, 1 << 20, 0);
        if (n == 0)
            return true;
        if (n > 0 || errno == EINTR)
            continue;
        // These errors mean the kernel copy does not work for this pair of files; any other error
        // is a failure.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // offset still holds how much was copied, so reading resumes there.
        break; // by reading and writing, below, from where the copy got to
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        offset += n;
        // Short writes are retried until the whole piece is out; a write of 0 counts as a failure
        // so the loop cannot spin.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

} // namespace vellumengine
