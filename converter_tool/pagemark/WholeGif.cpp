#include "WholeGif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace pagemark {

namespace {

// giflib's input: the file read with pread from its start, through a buffer (giflib reads
// each data sub-block as a length byte and up to 255 bytes).
struct Input {
    int fd = -1;
    off_t next = 0;      // the file offset after the buffered bytes
    std::size_t at = 0;  // the next unread byte in buffer
    std::size_t end = 0; // the end of the buffered bytes
    off_t consumed = 0;  // the bytes handed to giflib so far
    std::array<unsigned char, 64 * 1024> buffer;
};

int readInput(GifFileType* gif, GifByteType* bytes, int count)
{
    auto& in = *static_cast<Input*>(gif->UserData);
    int given = 0;
    while (given < count) {
        if (in.at == in.end) {
            ssize_t n;
            do
                n = ::pread(in.fd, in.buffer.data(), in.buffer.size(), in.next);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                break;
            in.next += n;
            in.at = 0;
            in.end = static_cast<std::size_t>(n);
        }
        const std::size_t step = std::min(in.end - in.at, static_cast<std::size_t>(count - given));
        std::memcpy(bytes + given, in.buffer.data() + in.at, step);
        in.at += step;
        given += static_cast<int>(step);
    }
    in.consumed += given;
    return given;
}

// Walks the records of an opened GIF to its trailer. True when the trailer was reached.
bool walkToTrailer(GifFileType* gif)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetImageDesc(gif) == GIF_ERROR || DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
                return false;
            while (block)
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                    return false;
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
            break;
        }
        case TERMINATE_RECORD_TYPE:
            return true;
        default:
            return false;
        }
    }
}

// The colour a pixel of `index` shows through `map`: its red, green and blue; an index
// the map does not hold (or no map at all) stands for a colour of its own, unlike any other.
std::int64_t colourOf(const ColorMapObject* map, int index)
{
    if (map && index >= 0 && index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        return (std::int64_t(c.Red) << 16) | (std::int64_t(c.Green) << 8) | c.Blue;
    }
    return -1 - std::int64_t(index);
}

// The colours seen so far: none, one, or more.
class Colours {
public:
    void see(std::int64_t colour)
    {
        if (!first_)
            first_ = colour;
        else if (*first_ != colour)
            several_ = true;
    }
    bool several() const { return several_; }

private:
    std::optional<std::int64_t> first_;
    bool several_ = false;
};

// Reads what the opened GIF shows, as readPicture describes it.
std::optional<GifPicture> showing(GifFileType* gif)
{
    GifPicture picture{gif->SWidth, gif->SHeight, false};
    const std::int64_t background = colourOf(gif->SColorMap, gif->SBackGroundColor);
    Colours seen;
    int transparent = NO_TRANSPARENT_COLOR; // from the control block before the next image
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return std::nullopt;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return std::nullopt;
            const GifImageDesc image = gif->Image;
            if (image.Width <= 0 || image.Height <= 0)
                return std::nullopt;
            if (image.Left > 0 || image.Top > 0 || image.Left + image.Width < picture.width
                || image.Top + image.Height < picture.height)
                seen.see(background);
            const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
            line.resize(std::size_t(image.Width));
            for (int y = 0; y < image.Height; ++y) {
                if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR)
                    return std::nullopt;
                for (const GifPixelType pixel : line)
                    seen.see(pixel == transparent ? background : colourOf(map, pixel));
                if (seen.several())
                    return picture;
            }
            transparent = NO_TRANSPARENT_COLOR;
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return std::nullopt;
            GraphicsControlBlock control {};
            if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return std::nullopt;
            break;
        }
        case TERMINATE_RECORD_TYPE:
            // Images that cover nothing leave the screen in its background colour.
            picture.oneColour = true;
            return picture;
        default:
            return std::nullopt;
        }
    }
}

// Opens the GIF in the plain file open as `fd` and hands it to `use`, with its input and the
// file's size; `failed` when the file is no plain file or its start is no GIF.
template<typename Result, typename Use>
Result withGif(int fd, Result failed, Use use)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return failed;
    Input in;
    in.fd = fd;
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readInput, &error);
    if (!gif)
        return failed;
    Result result = use(gif, in, st.st_size);
    DGifCloseFile(gif, &error);
    return result;
}

} // namespace

bool isWholeGif(int fd)
{
    return withGif(fd, false, [](GifFileType* gif, const Input& in, off_t size) {
        return walkToTrailer(gif) && in.consumed == size;
    });
}

std::optional<GifPicture> readPicture(int fd)
{
    return withGif(fd, std::optional<GifPicture>(), [](GifFileType* gif, const Input&, off_t) { return showing(gif); });
}

} // namespace pagemark
