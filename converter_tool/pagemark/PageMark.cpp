/*
 * Writes and reads the page mark as a GIF application extension. payload lays the mark out as a
 * version byte and fixed-width little-endian fields, and extensionBlock wraps it with the
 * introducer, label, identifier sub-block and terminator. parse walks the header, the global
 * colour table and the leading extensions to find that block and decode it. readFrom feeds parse
 * the file's first LeadingBytes bytes.
 */
#include "PageMark.h"

#include "Sha256.h"

#include <cerrno>
#include <unistd.h>

namespace pagemark {

namespace {

constexpr char Identifier[] = "VELLUMCAST1"; // "VELLUMCA" and the authentication code "ST1"
constexpr std::size_t IdentifierSize = 11;
constexpr unsigned char FormatVersion = 1;
// Version at 0, page at 1, pages at 5, digest at 9, size at 41, modification time at 49: 57 bytes.
constexpr std::size_t PayloadSize = 1 + 4 + 4 + 32 + 8 + 8;
// Keeps the digest of a path apart from any other use of SHA-256 over the same bytes.
constexpr char DigestPrefix[] = "vellumcast source path\n";

void putLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    // Least significant byte first: 0x0102 in 4 bytes is 02 01 00 00.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t littleEndian(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    // Reads from the last byte down, so the first byte ends up as the lowest.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

std::optional<PageMark> fromPayload(const unsigned char* data, std::size_t size)
{
    // Any other length or version is not a mark this code reads.
    if (size != PayloadSize || data[0] != FormatVersion)
        return std::nullopt;
    PageMark mark;
    mark.page = static_cast<std::uint32_t>(littleEndian(data + 1, 4));
    mark.pages = static_cast<std::uint32_t>(littleEndian(data + 5, 4));
    for (std::size_t i = 0; i < mark.sourceDigest.size(); ++i)
        mark.sourceDigest[i] = data[9 + i];
    mark.sourceSize = littleEndian(data + 41, 8);
    mark.sourceModifiedNs = static_cast<std::int64_t>(littleEndian(data + 49, 8));
    // A page outside 1 .. pages is refused, so an all-zero payload never parses.
    if (mark.page < 1 || mark.page > mark.pages)
        return std::nullopt;
    return mark;
}

} // namespace

Digest digestOfPath(const std::string& resolvedPath)
{
    const std::string text = DigestPrefix + resolvedPath;
    return sha256(text.data(), text.size());
}

std::string identifier()
{
    return std::string(Identifier, IdentifierSize);
}

std::string payload(const PageMark& mark)
{
    std::string out;
    out += static_cast<char>(FormatVersion);
    putLittleEndian(out, mark.page, 4);
    putLittleEndian(out, mark.pages, 4);
    out.append(reinterpret_cast<const char*>(mark.sourceDigest.data()), mark.sourceDigest.size());
    putLittleEndian(out, mark.sourceSize, 8);
    putLittleEndian(out, static_cast<std::uint64_t>(mark.sourceModifiedNs), 8);
    return out;
}

std::string extensionBlock(const PageMark& mark)
{
    const std::string data = payload(mark);
    // 0x21 introduces an extension and 0xff marks it as an application extension.
    std::string out("\x21\xff", 2);
    out += static_cast<char>(IdentifierSize);
    out += identifier();
    // The 57-byte payload fits in one sub-block, whose length byte can hold at most 255.
    out += static_cast<char>(data.size());
    out += data;
    // A zero-length sub-block ends the extension.
    out += '\0';
    return out;
}

std::optional<PageMark> parse(const unsigned char* bytes, std::size_t size)
{
    // Header and logical screen descriptor.
    if (size < 13 || std::string(reinterpret_cast<const char*>(bytes), 6) != "GIF89a")
        return std::nullopt;
    std::size_t at = 13;
    // Bit 7 of the packed byte says a global table follows; its low 3 bits n give 2 << n entries
    // of 3 bytes, so n = 7 skips 768 bytes.
    if (bytes[10] & 0x80)
        at += 3u * (2u << (bytes[10] & 0x07)); // the global colour table
    // Extensions up to the first image; the mark is the one of ours among them.
    while (at + 2 <= size && bytes[at] == 0x21) {
        const unsigned char label = bytes[at + 1];
        at += 2;
        // first is the length byte of the extension's first sub-block.
        const std::size_t first = at;
        // Sub-blocks up to the terminator.
        while (at < size && bytes[at] != 0)
            at += 1 + std::size_t(bytes[at]);
        // Running past the end means the extension does not finish within the bytes given.
        if (at >= size)
            return std::nullopt;
        ++at;
        if (label == 0xff && bytes[first] == IdentifierSize && first + 1 + IdentifierSize < at
            && std::string(reinterpret_cast<const char*>(bytes + first + 1), IdentifierSize) == identifier()) {
            const std::size_t data = first + 1 + IdentifierSize;
            // bytes[data] is the second sub-block's length, passed as the size, so fromPayload
            // refuses any length other than 57.
            return fromPayload(bytes + data + 1, bytes[data]);
        }
    }
    // The first image (or the end of the bytes) came before any mark.
    return std::nullopt;
}

std::optional<PageMark> readFrom(int fd)
{
    unsigned char bytes[LeadingBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // pread at offset got leaves the descriptor's offset as it was; an error or the end of the
        // file stops with what was read.
        const ssize_t n = ::pread(fd, bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return parse(bytes, got);
}

} // namespace pagemark
