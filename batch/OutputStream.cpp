/*
 * Writes a whole buffer to one descriptor, looping over partial writes, and keeps the first error
 * so every later write fails at once.
 */
#include "batch/OutputStream.h"

#include "batch/StopRequests.h"

#include <cerrno>

#include <unistd.h>

bool OutputStream::write(QByteArrayView bytes)
{
    if (fd_ < 0)
        return false;
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, at, size_t(left));
        if (written > 0) {
            at += written;
            left -= written;
        } else if (written < 0 && errno == EINTR) {
            // Blocked until a stop came: nobody reads this stream now.
            if (StopRequests::arrived())
                error_ = EINTR;
        } else {
            // A write that returns 0 counts as EIO, so the loop ends instead of retrying forever;
            // EINTR with no stop pending is retried.
            error_ = written < 0 ? errno : EIO;
        }
    }
    return error_ == 0;
}
