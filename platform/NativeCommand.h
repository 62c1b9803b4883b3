#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

// A program's command line exactly as the system takes it. QProcess encodes a program's
// name and arguments with replacement, so a file name holding a byte that is not valid UTF-8
// (platform/FileAttributes.h) would reach the program as another name, or as none. For such a
// command this holds the argument and environment vectors as bytes (nativePath), made
// beforehand, and exec() runs the program with them from QProcess's child process modifier,
// where nothing may be allocated any more.
//
// Should exec() fail, the modifier returns and QProcess runs the program itself, which fails
// the same way and is reported as a failed start. QProcess is therefore given the program
// without arguments: were it to start that way after all, it would see none rather than
// names that lead elsewhere.
class NativeCommand {
public:
    // True when QProcess would hand `program` or one of `arguments` on as other bytes than
    // nativePath gives.
    static bool isNeeded(const QString& program, const QStringList& arguments);

    // `program` (an absolute path) with `arguments`, in `environment`: when it is empty, the
    // process's own, as QProcess takes it. A variable of the process's own environment that
    // `environment` holds with the same value keeps its bytes; the others are encoded.
    NativeCommand(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    NativeCommand(const NativeCommand&) = delete;
    NativeCommand& operator=(const NativeCommand&) = delete;

    // In the child process, last: replaces it with the program. Returns only when that
    // failed, with errno set.
    void exec() const noexcept;

private:
    std::vector<QByteArray> arguments_; // the program first
    std::vector<QByteArray> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_; // empty: the process's own environment
};
