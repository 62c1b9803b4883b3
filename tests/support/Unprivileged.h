#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` where file permissions hold, and hands back the lines it returned. An
// ordinary user runs it directly; root runs it in a child process that has become the
// unprivileged user "nobody", and the lines come back through a pipe. Nothing when that
// user cannot reach `folder` (read and search), which `work` needs.
inline std::optional<QStringList> withPermissionsEnforced(const QString& folder,
                                                          const std::function<QStringList()>& work)
{
    if (::geteuid() != 0)
        return work();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const uid_t nobody = 65534;
        QByteArray out = "\1";
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0
            && ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0)
            out = work().join(QChar('\n')).toUtf8();
        (void)!::write(pipeFds[1], out.constData(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    if (out == "\1")
        return std::nullopt;
    return out.isEmpty() ? QStringList() : QString::fromUtf8(out).split(QChar('\n'));
}
