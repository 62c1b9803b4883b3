/*
 * Computes SHA-256 through GLib's GChecksum, which a unique_ptr frees on every way out, including
 * a throw.
 */
#include "Sha256.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace pagemark {

namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

} // namespace

std::array<unsigned char, 32> sha256(const void* data, std::size_t size)
{
    const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    // A null checksum object is treated as running out of memory.
    if (!checksum)
        throw std::bad_alloc();
    // GLib takes a signed length: very large inputs go in pieces.
    constexpr std::size_t kLargestPiece = static_cast<std::size_t>(G_MAXSSIZE);
    const auto* bytes = static_cast<const guchar*>(data);
    // For empty input the loop does not run, giving the digest of no bytes.
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(size - done, kLargestPiece);
        g_checksum_update(checksum.get(), bytes + done, static_cast<gssize>(piece));
        done += piece;
    }
    std::array<unsigned char, 32> digest{};
    // In and out: the buffer's capacity of 32 on entry, the digest's length on return.
    gsize length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &length);
    return digest;
}

} // namespace pagemark
