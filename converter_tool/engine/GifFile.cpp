/*
 * Turns a BGRA page picture into a GIF89a file. The pixels first become palette indices, using an
 * exact palette when the page has at most 256 distinct colours and one reduced by libimagequant
 * otherwise. writeGif then opens the page's staged file from DocumentPages and writes, in order,
 * the screen descriptor with a power-of-two colour table, an optional application extension
 * carrying the page mark, and the image rows. Any giflib failure becomes an Error of kind Write.
 * preparePages and placePages wrap the construction and commit of DocumentPages, so a caller
 * prepares the pages, writes each one, then places them.
 */
#include "GifFile.h"

#include "VellumEngine.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vellumengine {

namespace {

// colours has at most 256 entries, and each byte in indices points into it, which is why one byte
// per pixel suffices.
struct Palette {
    std::vector<GifColorType> colours;
    std::vector<unsigned char> indices; // one per pixel, row after row
};

// Lets unique_ptr release libimagequant objects with their own destroy functions, so every early
// failure still frees them.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Attr = std::unique_ptr<liq_attr, Freer<liq_attr, liq_attr_destroy>>;
using Image = std::unique_ptr<liq_image, Freer<liq_image, liq_image_destroy>>;
using Result = std::unique_ptr<liq_result, Freer<liq_result, liq_result_destroy>>;

[[noreturn]] void fail(const std::string& fileName, const std::string& cause)
{
    throw Error(Error::Kind::Write, "cannot write " + fileName + ": " + cause);
}

constexpr std::size_t kGifColours = 256;
// The fastest palette search. Measured on the short documents of the corpus: the pages
// differ from those of the default speed by 0.05 grey levels on average (0.3 at most),
// and a document of coloured pages converts about a sixth faster.
constexpr int kQuantizationSpeed = 10;

// Packs a pixel as 0xRRGGBB from its blue, green and red bytes, ignoring alpha; for example, bytes
// 10, 20, 30, 255 give 0x1E140A.
std::uint32_t rgbAt(const BgraPicture& p, int x, int y)
{
    const unsigned char* px = p.pixels + static_cast<std::size_t>(y) * p.bytesPerRow + std::size_t(x) * 4;
    return std::uint32_t(px[2]) << 16 | std::uint32_t(px[1]) << 8 | px[0];
}

// A page of black or one-colour text on white has few colours, even anti-aliased: then
// every pixel keeps its exact colour, at a fraction of the cost of palette reduction.
std::optional<Palette> exactPalette(const BgraPicture& p)
{
    // Gives each colour its index in the order it first appears, so colours and index grow
    // together.
    std::unordered_map<std::uint32_t, unsigned char> index;
    Palette palette;
    palette.indices.resize(static_cast<std::size_t>(p.width) * p.height);
    // A run of equal pixels skips the hash lookup. A packed colour's top byte is zero, so it never
    // equals 0xffffffff and the first pixel always does the lookup.
    std::uint32_t last = 0xffffffff;
    unsigned char lastIndex = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t rgb = rgbAt(p, x, y);
            if (rgb != last) {
                auto [it, added] = index.try_emplace(rgb, static_cast<unsigned char>(index.size()));
                if (added) {
                    // A 257th distinct colour makes an exact palette impossible, and the caller
                    // falls back to reduction.
                    if (index.size() > kGifColours)
                        return std::nullopt;
                    palette.colours.push_back({GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)});
                }
                last = rgb;
                lastIndex = it->second;
            }
            palette.indices[static_cast<std::size_t>(y) * p.width + x] = lastIndex;
        }
    return palette;
}

// Any other page gets an adaptive palette of 256 colours.
Palette reducedPalette(const BgraPicture& p, const std::string& fileName)
{
    // libimagequant takes packed RGBA rows, so the channels are swapped and any row padding of the
    // source is dropped.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* in = p.pixels + static_cast<std::size_t>(y) * p.bytesPerRow;
        unsigned char* out = rgba.data() + static_cast<std::size_t>(y) * p.width * 4;
        for (int x = 0; x < p.width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255; // the page is opaque paper
        }
    }

    Attr attr(liq_attr_create());
    // A failed liq_attr_create leaves image null, which the check below reports as the same
    // failure.
    Image image(attr ? liq_image_create_rgba(attr.get(), rgba.data(), p.width, p.height, 0) : nullptr);
    // raw is set only when quantization succeeds, and it is wrapped at once so that it is
    // destroyed on every later path.
    liq_result* raw = nullptr;
    if (!image || liq_set_max_colors(attr.get(), kGifColours) != LIQ_OK ||
        liq_set_speed(attr.get(), kQuantizationSpeed) != LIQ_OK ||
        liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        fail(fileName, "cannot reduce the page to a palette");
    Result result(raw);

    Palette palette;
    palette.indices.resize(static_cast<std::size_t>(p.width) * p.height);
    // Writes one palette index per pixel, row after row, the same layout the exact palette uses.
    if (liq_write_remapped_image(result.get(), image.get(), palette.indices.data(),
                                 palette.indices.size()) != LIQ_OK)
        fail(fileName, "cannot reduce the page to a palette");
    const liq_palette* colours = liq_get_palette(result.get());
    for (unsigned i = 0; i < colours->count; ++i)
        palette.colours.push_back({colours->entries[i].r, colours->entries[i].g, colours->entries[i].b});
    return palette;
}

// The mark goes first after the colour table, where readers look for it.
bool putMark(GifFileType* gif, const pagemark::PageMark& mark)
{
    // An application extension made of a leader, an identifier block, one block with the mark's
    // payload and a trailer; a failure in any step returns false.
    const std::string id = pagemark::identifier();
    const std::string data = pagemark::payload(mark);
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif, int(id.size()), id.data()) == GIF_OK
        && EGifPutExtensionBlock(gif, int(data.size()), data.data()) == GIF_OK
        && EGifPutExtensionTrailer(gif) == GIF_OK;
}

} // namespace

void writeGif(const BgraPicture& picture, DocumentPages& pages, std::size_t page, const pagemark::PageMark* mark)
{
    // The path names the page in every error this function throws.
    const std::string fileName = pages.pathOf(page);
    std::optional<Palette> exact = exactPalette(picture);
    // The cheap exact palette is tried first, so only a page with more than 256 colours pays for
    // quantization.
    const Palette palette = exact ? std::move(*exact) : reducedPalette(picture, fileName);

    int fd = -1;
    try {
        // The file is created only after the palette is ready, so a quantization failure leaves no
        // staged file open.
        fd = pages.create(page);
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error); // owns fd from here on
    // When giflib could not take the descriptor, it is still ours to close.
    if (!gif) {
        ::close(fd);
        fail(fileName, GifErrorString(error));
    }
    // Selects GIF89a, the version that carries application extensions.
    EGifSetGifVersion(gif, true);

    // The colour table size must be a power of two, at least 2. For example, 1 colour gives bits
    // 1, 5 colours give bits 3 (a table of 8), and 200 give bits 8 (256).
    int bits = 1;
    while ((1u << bits) < palette.colours.size())
        ++bits;
    std::vector<GifColorType> padded = palette.colours;
    // The extra slots are white, and no pixel index refers to them.
    padded.resize(std::size_t(1) << bits, GifColorType{255, 255, 255});
    ColorMapObject* map = GifMakeMapObject(1 << bits, padded.data());

    // Each step runs only if the ones before it succeeded; the first failure skips the rest but
    // still reaches the close below.
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, bits, 0, map) == GIF_OK;
    if (ok && mark)
        ok = putMark(gif, *mark);
    // One image covering the whole screen, not interlaced, using the global colour table.
    ok = ok && EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < picture.height; ++y) {
        // Rows in indices are exactly width bytes apart, with no padding.
        auto* row = const_cast<GifPixelType*>(palette.indices.data() + static_cast<std::size_t>(y) * picture.width);
        ok = EGifPutLine(gif, row, picture.width) == GIF_OK;
    }
    if (map)
        GifFreeMapObject(map);
    // The write error and errno are read before EGifCloseFile, which frees gif and can change
    // errno.
    const int writeError = ok ? 0 : gif->Error;
    const int savedErrno = errno;
    // Closing flushes and closes the file. If the writes succeeded but closing fails, write and
    // close errors are named from errno and any other from giflib's message.
    if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
        ok = false;
        if (error == E_GIF_ERR_WRITE_FAILED || error == E_GIF_ERR_CLOSE_FAILED)
            fail(fileName, std::strerror(errno));
        fail(fileName, GifErrorString(error));
    }
    // A full disk is named as the system names it ("No space left on device").
    if (!ok)
        fail(fileName, (writeError == E_GIF_ERR_WRITE_FAILED || writeError == E_GIF_ERR_DISK_IS_FULL) && savedErrno != 0
                           ? std::strerror(savedErrno)
                           : GifErrorString(writeError));
}

void writeGif(const BgraPicture& picture, const std::string& fileName, const pagemark::PageMark* mark)
{
    // With a mark, the owner takes the mark's source digest; without one it stays default.
    DocumentPages::Owner owner;
    if (mark)
        owner.source = mark->sourceDigest;
    // Prepare, write, place: the file at fileName is replaced only by placePages, after the whole
    // picture is written.
    const std::unique_ptr<DocumentPages> pages = preparePages({fileName}, owner);
    writeGif(picture, *pages, 0, mark);
    placePages(*pages);
}

std::unique_ptr<DocumentPages> preparePages(const std::vector<std::string>& fileNames,
                                            const DocumentPages::Owner& owner)
{
    std::string folder;
    std::vector<std::string> names;
    for (const std::string& fileName : fileNames) {
        // All pages must share one folder. For example, "out/a.gif" then "out/b.gif" pass, while a
        // following "tmp/c.gif" throws.
        const std::size_t slash = fileName.rfind('/');
        // A name directly under the root keeps "/" as its folder ("/p.gif" gives "/" and "p.gif"),
        // and a bare name gives an empty folder.
        std::string folderOfName = slash == std::string::npos ? std::string() : fileName.substr(0, slash == 0 ? 1 : slash);
        if (!names.empty() && folderOfName != folder)
            throw Error(Error::Kind::Write, "cannot write " + fileName + ": the pages of a document go into one folder");
        folder = std::move(folderOfName);
        names.push_back(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    }
    try {
        // DocumentPages failures become write Errors, so callers deal with one exception type.
        return std::make_unique<DocumentPages>(folder, std::move(names), owner);
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
}

void placePages(DocumentPages& pages)
{
    try {
        // Commits the staged files, and a failure is rethrown as a write Error.
        pages.commit();
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
}

} // namespace vellumengine
