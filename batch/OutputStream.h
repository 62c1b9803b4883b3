#pragma once

#include <QByteArrayView>

// One stream the command writes to: standard output, standard error or the report. Each
// write goes out whole (a pipe or a terminal may take it in parts, a signal may interrupt
// it). A stream that fails once is written no more: its reader has gone (a closed pipe, as
// after `| head -1`, is no reason to stop converting), the disk is full, or a stop request
// interrupted a write that nobody was reading.
class OutputStream {
public:
    explicit OutputStream(int fd = -1) : fd_(fd) {}

    // False when not all of `bytes` went out, now or at an earlier write.
    bool write(QByteArrayView bytes);

    bool failed() const { return error_ != 0; }
    // The error number of the failure, or 0.
    int error() const { return error_; }
    int descriptor() const { return fd_; }

private:
    int fd_;
    int error_ = 0;
};
