#include "WholeGif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

} // namespace

bool isWholeGif(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Input in;
    in.fd = fd;
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readInput, &error);
    if (!gif)
        return false;
    const bool whole = walkToTrailer(gif) && in.consumed == st.st_size;
    DGifCloseFile(gif, &error);
    return whole;
}

} // namespace pagemark
