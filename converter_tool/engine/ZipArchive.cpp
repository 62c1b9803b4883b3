/*
 * Reads a zip file's central directory by hand and decompresses single entries on request. The
 * constructor finds the end record near the file's end and reads the directory it points to. It
 * fills entries_ with each entry's method, checksum, sizes and local header offset. read finds an
 * entry's data behind its local header, inflates it when needed and checks its CRC, and all bytes
 * come through readAt.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumengine {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::size_t kLargestDirectory = 64u << 20;

// Zip fields are little-endian: the bytes 0x34 0x12 give 0x1234.
std::uint16_t u16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

std::string inflateRaw(const std::string& packed, std::uint64_t size)
{
    std::string out(size, '\0');
    z_stream z{};
    // Negative window bits select raw deflate data with no zlib header, as zip entries store it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw ZipArchive::Damaged("cannot start decompression");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // This is one call with an output buffer of exactly the declared size. Data longer or shorter
    // than size never ends as Z_STREAM_END with total_out equal to size, so it is reported as
    // damaged.
    const int rc = inflate(&z, Z_FINISH);
    const bool complete = rc == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    if (!complete)
        throw ZipArchive::Damaged("compressed data is damaged");
    return out;
}

} // namespace

ZipArchive::ZipArchive(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    fileSize_ = static_cast<std::uint64_t>(st.st_size);

    // The end record sits in the last 22 bytes plus an optional comment.
    const std::size_t tailLength =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_, kEndRecordSize + kLongestComment));
    const std::string tail = readAt(fileSize_ - tailLength, tailLength);
    std::size_t end = std::string::npos;
    // Scans backwards from the last position where a 22-byte record fits, so the signature nearest
    // the end wins. In a 100-byte file the first position tried is 78. A file shorter than 22
    // bytes is never scanned and is reported as damaged.
    for (std::size_t at = tailLength >= kEndRecordSize ? tailLength - kEndRecordSize + 1 : 0; at-- > 0;) {
        if (u32(tail, at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos)
        throw Damaged("the package has no table of contents (truncated?)");

    const std::uint16_t count = u16(tail, end + 10);
    const std::uint32_t directorySize = u32(tail, end + 12);
    const std::uint32_t directoryOffset = u32(tail, end + 16);
    // endOffset is where the end record starts in the file, and the directory must lie wholly
    // before it.
    const std::uint64_t endOffset = fileSize_ - tailLength + end;
    if (directorySize > kLargestDirectory ||
        std::uint64_t(directoryOffset) + directorySize > endOffset)
        throw Damaged("the package's table of contents points outside the file");

    const std::string dir = readAt(directoryOffset, directorySize);
    std::size_t at = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Each directory entry has a 46-byte fixed part followed by its name, extra field and
        // comment.
        if (at + 46 > dir.size() || u32(dir, at) != kDirectoryEntry)
            throw Damaged("the package's table of contents is damaged");
        Entry e;
        e.method = u16(dir, at + 10);
        e.crc = u32(dir, at + 16);
        e.compressedSize = u32(dir, at + 20);
        e.size = u32(dir, at + 24);
        const std::size_t nameLength = u16(dir, at + 28);
        const std::size_t extraLength = u16(dir, at + 30);
        const std::size_t commentLength = u16(dir, at + 32);
        e.localHeaderOffset = u32(dir, at + 42);
        if (at + 46 + nameLength > dir.size())
            throw Damaged("the package's table of contents is damaged");
        // emplace keeps the first entry when a name repeats.
        entries_.emplace(dir.substr(at + 46, nameLength), e);
        at += 46 + nameLength + extraLength + commentLength;
    }
}

ZipArchive::~ZipArchive()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string ZipArchive::readAt(std::uint64_t offset, std::size_t length) const
{
    if (offset > fileSize_ || length > fileSize_ - offset)
        throw Damaged("the package is shorter than its table of contents says (truncated?)");
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, length - done,
                                  static_cast<off_t>(offset + done));
        // A read interrupted by a signal is retried. pread may also return fewer bytes than asked,
        // so the loop continues from done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "read");
        if (n == 0)
            throw Damaged("the package ends early (truncated?)");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::optional<std::string> ZipArchive::read(const std::string& name, std::size_t maxSize) const
{
    const auto found = entries_.find(name);
    if (found == entries_.end())
        return std::nullopt;
    const Entry& e = found->second;
    // Checked before any read or allocation, so a declared size cannot make read allocate huge
    // buffers.
    if (e.size > maxSize || e.compressedSize > maxSize)
        throw Damaged("part " + name + " is implausibly large");

    const std::string header = readAt(e.localHeaderOffset, 30);
    if (u32(header, 0) != kLocalHeader)
        throw Damaged("part " + name + " is missing from the package (truncated?)");
    // The local header has its own name and extra lengths at bytes 26 and 28, which may differ
    // from the directory's, so the data offset is taken from it.
    const std::uint64_t dataOffset = e.localHeaderOffset + 30 + u16(header, 26) + u16(header, 28);
    const std::string packed = readAt(dataOffset, static_cast<std::size_t>(e.compressedSize));

    std::string bytes;
    // Method 0 is stored data, accepted only when both sizes agree; method 8 is deflate.
    if (e.method == 0 && e.compressedSize == e.size)
        bytes = packed;
    else if (e.method == 8)
        bytes = inflateRaw(packed, e.size);
    else
        throw Damaged("part " + name + " uses an unknown compression");

    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                            static_cast<uInt>(bytes.size()));
    if (crc != e.crc)
        throw Damaged("part " + name + " is damaged (checksum mismatch)");
    return bytes;
}

std::vector<std::string> ZipArchive::names() const
{
    std::vector<std::string> all;
    all.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        all.push_back(name);
    return all;
}

} // namespace vellumengine
