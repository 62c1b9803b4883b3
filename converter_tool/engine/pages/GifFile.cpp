#include "GifFile.h"

#include "engine/VellumEngine.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vellumengine {

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Attr = std::unique_ptr<liq_attr, Freer<liq_attr, liq_attr_destroy>>;
using Image = std::unique_ptr<liq_image, Freer<liq_image, liq_image_destroy>>;
using Result = std::unique_ptr<liq_result, Freer<liq_result, liq_result_destroy>>;
using Histogram = std::unique_ptr<liq_histogram, Freer<liq_histogram, liq_histogram_destroy>>;

[[noreturn]] void fail(const std::string& fileName, const std::string& cause)
{
    throw Error(Error::Kind::Write, "cannot write " + fileName + ": " + cause);
}

constexpr std::size_t kGifColours = 256;
// The fastest palette search. Measured on the short documents of the corpus: the pages
// differ from those of the default speed by 0.05 grey levels on average (0.3 at most),
// and a document of coloured pages converts about a sixth faster.
constexpr int kQuantizationSpeed = 10;

// The palette search runs on the calling thread alone. Pages are already made on every core
// (PageMaker), so the search's own OpenMP threads would only wait for work, spinning, and
// on one thread the search finds the same palette however many cores the machine has. The
// setting is the calling thread's own. libimagequant brings its OpenMP runtime: it is looked
// up there, not linked (nothing to do when the library was built without one).
void searchOnThisThreadAlone()
{
    using SetNumThreads = void (*)(int);
    static const SetNumThreads setNumThreads = [] {
        void* runtime = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        return runtime ? reinterpret_cast<SetNumThreads>(::dlsym(runtime, "omp_set_num_threads")) : nullptr;
    }();
    thread_local bool set = false;
    if (setNumThreads && !set) {
        setNumThreads(1);
        set = true;
    }
}

// A page of up to this many distinct colours (text in two or three inks, anti-aliased) has
// its palette searched in a table of its colours and their counts, not in its pixels.
constexpr std::size_t kFewColours = 2048;

// The table of a page's distinct colours: open addressing, a quarter full at most.
constexpr int kColourSlotBits = 13;
constexpr std::size_t kColourSlots = std::size_t(1) << kColourSlotBits;
constexpr std::uint32_t kFreeSlot = 0xffffffff;

std::size_t slotOf(std::uint32_t rgb)
{
    return (rgb * 2654435761u) >> (32 - kColourSlotBits);
}

// The mark goes first after the colour table, where readers look for it.
bool putMark(GifFileType* gif, const pagemark::PageMark& mark)
{
    const std::string id = pagemark::identifier();
    const std::string data = pagemark::payload(mark);
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif, int(id.size()), id.data()) == GIF_OK
        && EGifPutExtensionBlock(gif, int(data.size()), data.data()) == GIF_OK
        && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// A picture's indices as GIF's variable-length LZW codes, in the sub-blocks that carry them
// (a length byte and up to 255 bytes each; without the empty block that ends them). The
// codes are those giflib's own encoder writes, made at a fraction of its cost: the
// dictionary is an open-addressed table of (prefix code, index) keys, half full at most.
class LzwCoder {
public:
    void compress(const unsigned char* indices, std::size_t count, int minCodeSize, std::vector<unsigned char>& blocks)
    {
        blocks_ = &blocks;
        blocks.clear();
        blockStart_ = 0;
        bits_ = 0;
        bitCount_ = 0;
        clearCode_ = 1u << minCodeSize;
        minCodeSize_ = minCodeSize;
        restart();
        put(clearCode_);
        if (count == 0) {
            finish();
            return;
        }
        std::uint32_t current = indices[0];
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint32_t index = indices[i];
            const std::uint32_t key = current << 8 | index;
            std::uint32_t slot = (key * 2654435761u) >> (32 - kSlotBits);
            std::uint32_t entry;
            while ((entry = table_[slot]) != kFree && entry >> 12 != key)
                slot = (slot + 1) & (kSlots - 1);
            if (entry != kFree) {
                current = entry & 0xfff;
                continue;
            }
            put(current);
            current = index;
            if (nextCode_ >= kLastCode) {
                put(clearCode_);
                restart();
            } else {
                table_[slot] = key << 12 | nextCode_++;
            }
        }
        put(current);
        finish();
    }

private:
    static constexpr int kSlotBits = 13;
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    static constexpr std::uint32_t kFree = 0xffffffff;
    static constexpr std::uint32_t kLastCode = 4095; // a GIF's codes have 12 bits at most

    // The end of the data, and the last block's length.
    void finish()
    {
        put(clearCode_ + 1);
        if (bitCount_ > 0)
            byte(static_cast<unsigned char>(bits_));
        (*blocks_)[blockStart_] = static_cast<unsigned char>(blocks_->size() - blockStart_ - 1);
    }

    void restart()
    {
        table_.fill(kFree);
        nextCode_ = clearCode_ + 2;
        codeSize_ = minCodeSize_ + 1;
    }

    // A code, then a wider code size once the next code to be defined needs one.
    void put(std::uint32_t code)
    {
        bits_ |= std::uint64_t(code) << bitCount_;
        bitCount_ += codeSize_;
        while (bitCount_ >= 8) {
            byte(static_cast<unsigned char>(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        if (nextCode_ >= (1u << codeSize_) && codeSize_ < 12)
            ++codeSize_;
    }

    void byte(unsigned char b)
    {
        std::vector<unsigned char>& blocks = *blocks_;
        if (blocks.size() == blockStart_ + 256) {
            blocks[blockStart_] = 255;
            blockStart_ = blocks.size();
        }
        if (blocks.size() == blockStart_)
            blocks.push_back(0); // the block's length, once known
        blocks.push_back(b);
    }

    std::array<std::uint32_t, kSlots> table_;
    std::vector<unsigned char>* blocks_ = nullptr;
    std::size_t blockStart_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::uint32_t clearCode_ = 0;
    int minCodeSize_ = 0;
    std::uint32_t nextCode_ = 0;
    int codeSize_ = 0;
};

int appendTo(GifFileType* gif, const GifByteType* bytes, int size)
{
    auto& file = *static_cast<std::vector<unsigned char>*>(gif->UserData);
    file.insert(file.end(), bytes, bytes + size);
    return size;
}

// Calls visit(rgb, index) for every pixel of `p` in row order, `index` being the pixel's
// byte in `indices` (one per pixel, row after row); stops at the first visit that returns
// false, and is false then.
template <class Visit>
bool eachPixel(const BgraPicture& p, unsigned char* indices, Visit&& visit)
{
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* in = p.pixels + static_cast<std::size_t>(y) * p.bytesPerRow;
        for (int x = 0; x < p.width; ++x, in += 4, ++indices)
            if (!visit(std::uint32_t(in[2]) << 16 | std::uint32_t(in[1]) << 8 | in[0], *indices))
                return false;
    }
    return true;
}

} // namespace

struct GifEncoder::Buffers {
    std::vector<GifColorType> colours;
    std::vector<unsigned char> indices; // one per pixel, row after row
    std::vector<unsigned char> rgba;    // for the palette search
    std::vector<unsigned char> file;
    std::vector<unsigned char> codes; // the picture's LZW data in sub-blocks
    LzwCoder coder;
    std::array<std::uint32_t, kColourSlots> colourKeys;
    std::array<std::uint16_t, kColourSlots> colourNumbers; // in the order they first appear
    std::array<std::uint32_t, kColourSlots> colourCounts;  // pixels of the colour
    std::vector<std::uint32_t> distinct;                   // the colours by number
    std::vector<unsigned char> nearest;                    // a palette index by colour number

    // The slot of a colour in the table of distinct colours.
    std::size_t slotFor(std::uint32_t rgb) const
    {
        std::size_t slot = slotOf(rgb);
        while (colourKeys[slot] != kFreeSlot && colourKeys[slot] != rgb)
            slot = (slot + 1) & (kColourSlots - 1);
        return slot;
    }

    // A page of black or one-colour text on white has few colours, even anti-aliased: up
    // to 256, every pixel keeps its exact colour (numbered as they first appear), at a
    // fraction of the cost of palette reduction. Counts the page's distinct colours, up to
    // kFewColours + 1 (then it stops); the indices are written while there are 256 at most.
    std::size_t countColours(const BgraPicture& p)
    {
        distinct.clear();
        colourKeys.fill(kFreeSlot);
        indices.resize(static_cast<std::size_t>(p.width) * p.height);
        std::uint32_t last = kFreeSlot;
        std::size_t lastSlot = 0;
        std::uint32_t run = 0;
        unsigned char lastIndex = 0;
        const bool counted = eachPixel(p, indices.data(), [&](std::uint32_t rgb, unsigned char& index) {
            if (rgb != last) {
                if (run)
                    colourCounts[lastSlot] += run;
                run = 0;
                const std::size_t slot = slotFor(rgb);
                if (colourKeys[slot] == kFreeSlot) {
                    if (distinct.size() == kFewColours) {
                        distinct.push_back(rgb);
                        return false;
                    }
                    colourKeys[slot] = rgb;
                    colourNumbers[slot] = static_cast<std::uint16_t>(distinct.size());
                    colourCounts[slot] = 0;
                    distinct.push_back(rgb);
                }
                last = rgb;
                lastSlot = slot;
                lastIndex = static_cast<unsigned char>(colourNumbers[slot]);
            }
            ++run;
            index = lastIndex;
            return true;
        });
        if (!counted)
            return distinct.size();
        if (run)
            colourCounts[lastSlot] += run;
        if (distinct.size() <= kGifColours) {
            colours.clear();
            for (const std::uint32_t rgb : distinct)
                colours.push_back({GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)});
        }
        return distinct.size();
    }

    // A page of more than 256 colours but few (countColours): the palette searched in the
    // table of its colours, each pixel given the palette's colour nearest its own. Without
    // dithering: the page is edges of a few inks, whose anti-aliased pixels need no noise.
    void fewColoursPalette(const BgraPicture& p)
    {
        searchOnThisThreadAlone();
        Attr attr(liq_attr_create());
        Histogram histogram(attr ? liq_histogram_create(attr.get()) : nullptr);
        std::vector<liq_histogram_entry> entries(distinct.size());
        for (std::size_t slot = 0; slot < kColourSlots; ++slot)
            if (const std::uint32_t rgb = colourKeys[slot]; rgb != kFreeSlot)
                entries[colourNumbers[slot]] = {{static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                                 static_cast<unsigned char>(rgb), 255},
                                                colourCounts[slot]};
        liq_result* raw = nullptr;
        if (!histogram || liq_set_max_colors(attr.get(), kGifColours) != LIQ_OK ||
            liq_set_speed(attr.get(), kQuantizationSpeed) != LIQ_OK ||
            liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()), 0) != LIQ_OK ||
            liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK)
            throw Failure("cannot reduce the page to a palette");
        Result result(raw);
        const liq_palette* found = liq_get_palette(result.get());
        colours.clear();
        for (unsigned i = 0; i < found->count; ++i)
            colours.push_back({found->entries[i].r, found->entries[i].g, found->entries[i].b});

        nearest.resize(distinct.size());
        for (std::size_t n = 0; n < distinct.size(); ++n) {
            const int r = int(distinct[n] >> 16), g = int(distinct[n] >> 8 & 0xff), b = int(distinct[n] & 0xff);
            int best = INT32_MAX;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const int dr = r - colours[i].Red, dg = g - colours[i].Green, db = b - colours[i].Blue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best) {
                    best = d;
                    nearest[n] = static_cast<unsigned char>(i);
                }
            }
        }

        std::uint32_t last = kFreeSlot;
        unsigned char lastIndex = 0;
        eachPixel(p, indices.data(), [&](std::uint32_t rgb, unsigned char& index) {
            if (rgb != last) {
                last = rgb;
                lastIndex = nearest[colourNumbers[slotFor(rgb)]];
            }
            index = lastIndex;
            return true;
        });
    }

    // Any other page gets an adaptive palette of 256 colours.
    void reducedPalette(const BgraPicture& p)
    {
        rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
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

        searchOnThisThreadAlone();
        Attr attr(liq_attr_create());
        Image image(attr ? liq_image_create_rgba(attr.get(), rgba.data(), p.width, p.height, 0) : nullptr);
        liq_result* raw = nullptr;
        if (!image || liq_set_max_colors(attr.get(), kGifColours) != LIQ_OK ||
            liq_set_speed(attr.get(), kQuantizationSpeed) != LIQ_OK ||
            liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
            throw Failure("cannot reduce the page to a palette");
        Result result(raw);

        indices.resize(static_cast<std::size_t>(p.width) * p.height);
        if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
            throw Failure("cannot reduce the page to a palette");
        const liq_palette* found = liq_get_palette(result.get());
        colours.clear();
        for (unsigned i = 0; i < found->count; ++i)
            colours.push_back({found->entries[i].r, found->entries[i].g, found->entries[i].b});
    }
};

GifEncoder::GifEncoder()
    : buffers_(std::make_unique<Buffers>())
{
}

GifEncoder::~GifEncoder() = default;

const std::vector<unsigned char>& GifEncoder::encode(const BgraPicture& picture, const pagemark::PageMark* mark)
{
    encode(picture, mark, buffers_->file);
    return buffers_->file;
}

void GifEncoder::encode(const BgraPicture& picture, const pagemark::PageMark* mark, std::vector<unsigned char>& file)
{
    Buffers& b = *buffers_;
    const std::size_t distinct = b.countColours(picture);
    if (distinct > kFewColours)
        b.reducedPalette(picture);
    else if (distinct > kGifColours)
        b.fewColoursPalette(picture);

    file.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&file, appendTo, &error);
    if (!gif)
        throw Failure(GifErrorString(error));
    EGifSetGifVersion(gif, true);

    int bits = 1;
    while ((1u << bits) < b.colours.size())
        ++bits;
    b.colours.resize(std::size_t(1) << bits, GifColorType{255, 255, 255});
    ColorMapObject* map = GifMakeMapObject(1 << bits, b.colours.data());

    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, bits, 0, map) == GIF_OK;
    if (ok && mark)
        ok = putMark(gif, *mark);
    ok = ok && EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
    if (ok) {
        // giflib has written the code size (2 at least) and writes the blocks as they are.
        const int minCodeSize = std::max(bits, 2);
        b.coder.compress(b.indices.data(), b.indices.size(), minCodeSize, b.codes);
        for (std::size_t at = 0; ok && at < b.codes.size(); at += std::size_t(b.codes[at]) + 1)
            ok = (at == 0 ? EGifPutCode(gif, minCodeSize, &b.codes[at]) : EGifPutCodeNext(gif, &b.codes[at])) == GIF_OK;
        ok = ok && EGifPutCodeNext(gif, nullptr) == GIF_OK;
    }
    if (map)
        GifFreeMapObject(map);
    const int writeError = ok ? 0 : gif->Error;
    if (EGifCloseFile(gif, &error) != GIF_OK && ok)
        throw Failure(GifErrorString(error));
    if (!ok)
        throw Failure(GifErrorString(writeError));
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void writeGif(const BgraPicture& picture, DocumentPages& pages, std::size_t page, const pagemark::PageMark* mark)
{
    const std::string fileName = pages.pathOf(page);
    thread_local GifEncoder encoder;
    const std::vector<unsigned char>* bytes = nullptr;
    try {
        bytes = &encoder.encode(picture, mark);
    } catch (const GifEncoder::Failure& failure) {
        fail(fileName, failure.what());
    }
    writePage(*bytes, pages, page);
}

void writePage(const std::vector<unsigned char>& gif, DocumentPages& pages, std::size_t page)
{
    int fd = -1;
    try {
        fd = pages.create(page);
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
    // A full disk is named as the system names it ("No space left on device").
    const bool written = writeAll(fd, gif.data(), gif.size());
    const int error = errno;
    if (::close(fd) != 0 && written)
        fail(pages.pathOf(page), std::strerror(errno));
    if (!written)
        fail(pages.pathOf(page), std::strerror(error));
}

void writeGif(const BgraPicture& picture, const std::string& fileName, const pagemark::PageMark* mark)
{
    DocumentPages::Owner owner;
    if (mark)
        owner.source = mark->sourceDigest;
    const std::unique_ptr<DocumentPages> pages = preparePages({fileName}, owner);
    writeGif(picture, *pages, 0, mark);
    placePages(*pages);
}

std::unique_ptr<DocumentPages> preparePages(const std::vector<std::string>& fileNames,
                                            const DocumentPages::Owner& owner)
{
    try {
        return DocumentPages::forFiles(fileNames, owner);
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
}

void placePages(DocumentPages& pages)
{
    try {
        pages.commit();
    } catch (const DocumentPages::Failure& failure) {
        throw Error(Error::Kind::Write, failure.what());
    }
}

} // namespace vellumengine
