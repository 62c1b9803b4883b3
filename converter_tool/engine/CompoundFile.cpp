/*
 * Lists the names of the storage and stream entries in a compound-file container. Reader opens the
 * file and checks the header's sector-size shift. It fetches byte ranges only after a bounds check
 * against the file size. allocationTable gathers table sector ids from the header and from the
 * chain of extra index sectors, then concatenates those sectors into one table.
 * compoundFileEntryNames follows the directory's sector chain through that table and reads fixed
 * 128-byte entries; damaged or truncated input throws std::runtime_error.
 */
#include "CompoundFile.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace vellumengine {

namespace {

constexpr std::uint32_t kEndOfChain = 0xfffffffe;
// Sector ids above this are markers, such as the end of a chain, not sectors to read.
constexpr std::uint32_t kLastRegularSector = 0xfffffffa;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderFatSectors = 109;
constexpr std::size_t kDirectoryEntrySize = 128;

// Little-endian: bytes 01 02 03 04 at `at` read as 0x04030201.
std::uint32_t u32(const std::vector<char>& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t u16(const std::vector<char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

class Reader {
public:
    explicit Reader(const std::string& path)
        : in_(path, std::ios::binary)
    {
        if (!in_)
            throw std::runtime_error("cannot read the file");
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
        header_ = bytes(0, kHeaderSize);
        // The sector size is stored as a power of two: 9 gives 512 bytes, 12 gives 4096.
        const unsigned shift = u16(header_, 0x1e);
        if (shift != 9 && shift != 12)
            throw std::runtime_error("unknown sector size");
        sectorSize_ = std::size_t(1) << shift;
    }

    std::vector<char> bytes(std::uint64_t offset, std::size_t length)
    {
        // Comparing length with the bytes left after offset avoids overflowing offset + length.
        if (offset > size_ || length > size_ - offset)
            throw std::runtime_error("the container is truncated");
        std::vector<char> b(length);
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(b.data(), static_cast<std::streamsize>(length));
        if (!in_)
            throw std::runtime_error("cannot read the container");
        return b;
    }

    // With 4096-byte sectors, sector 0 starts at byte 4096 and sector 2 at 12288.
    std::vector<char> sector(std::uint32_t id)
    {
        // The header fills the first sector, whatever the sector size.
        return bytes((std::uint64_t(id) + 1) * sectorSize_, sectorSize_);
    }

    std::size_t sectorCount() const { return static_cast<std::size_t>(size_ / sectorSize_); }

    // The allocation table: the sectors named in the header, then those in the chain of
    // extra table-index sectors.
    std::vector<std::uint32_t> allocationTable()
    {
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < kHeaderFatSectors; ++i)
            fatSectors.push_back(u32(header_, 0x4c + 4 * i));
        std::uint32_t next = u32(header_, 0x44);
        // Bounding the steps by the sector count makes a cyclic chain end instead of looping
        // forever.
        for (std::size_t guard = 0; next <= kLastRegularSector && guard <= sectorCount(); ++guard) {
            const std::vector<char> s = sector(next);
            // The last four bytes of each index sector name the next index sector, so they are not
            // taken as table sectors.
            for (std::size_t at = 0; at + 4 < sectorSize_; at += 4)
                fatSectors.push_back(u32(s, at));
            next = u32(s, sectorSize_ - 4);
        }
        std::vector<std::uint32_t> fat;
        for (std::uint32_t id : fatSectors) {
            // Unused slots hold marker values and are skipped.
            if (id > kLastRegularSector)
                continue;
            const std::vector<char> s = sector(id);
            for (std::size_t at = 0; at < sectorSize_; at += 4)
                fat.push_back(u32(s, at));
        }
        return fat;
    }

    const std::vector<char>& header() const { return header_; }
    std::size_t sectorSize() const { return sectorSize_; }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::vector<char> header_;
    std::size_t sectorSize_ = 512;
};

std::string entryName(const std::vector<char>& s, std::size_t at)
{
    const std::size_t length = u16(s, at + 0x40); // bytes, with the closing zero
    std::string name;
    // The name is read as UTF-16 units, stopping before the closing zero and within the 64-byte
    // field; a length of 10 yields four characters.
    for (std::size_t i = 0; i + 2 < length && i < 64; i += 2) {
        const std::uint16_t c = u16(s, at + i);
        // Units of 0x80 and above become '?', so distinct names can collapse into one set element.
        name += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return name;
}

} // namespace

std::set<std::string> compoundFileEntryNames(const std::string& path)
{
    Reader file(path);
    const std::vector<std::uint32_t> fat = file.allocationTable();

    std::set<std::string> names;
    // Header offset 0x30 holds the directory's first sector.
    std::uint32_t id = u32(file.header(), 0x30);
    for (std::size_t guard = 0; id != kEndOfChain; ++guard) {
        // The id is checked against the table's size before fat[id] is read, and the guard stops a
        // cyclic directory chain.
        if (id > kLastRegularSector || id >= fat.size() || guard > file.sectorCount())
            throw std::runtime_error("the container's directory is damaged");
        const std::vector<char> s = file.sector(id);
        for (std::size_t at = 0; at + kDirectoryEntrySize <= file.sectorSize(); at += kDirectoryEntrySize) {
            const unsigned type = static_cast<unsigned char>(s[at + 0x42]);
            // Other type values are skipped.
            if (type == 1 || type == 2) // storage or stream
                names.insert(entryName(s, at));
        }
        id = fat[id];
    }
    return names;
}

} // namespace vellumengine
