#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder tree made for one test. Paths are given relative to its top folder, "/" apart.
class TreeFixture {
public:
    // The top folder, without a trailing separator.
    QString top() const { return dir_.path(); }
    QString path(const QString& relative) const { return relative.isEmpty() ? top() : top() + '/' + relative; }
    // A folder list element: the folder's path with its trailing separator.
    QString element(const QString& relative) const { return path(relative) + '/'; }

    QString mkdir(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    QString touch(const QString& relative, QFile::Permissions permissions = {}) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        f.close();
        if (permissions)
            f.setPermissions(permissions);
        return path(relative);
    }
    QString link(const QString& target, const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile::link(target, path(relative));
        return path(relative);
    }
    // A folder whose name is the given raw bytes (which need not be valid UTF-8); removed
    // with the tree.
    void mkdirRaw(const QString& parent, const QByteArray& name)
    {
        raw_ << QFile::encodeName(path(parent)) + '/' + name;
        ::mkdir(raw_.last().constData(), 0755);
    }

    // Takes every permission away (restored with the tree).
    void lock(const QString& relative)
    {
        locked_ << path(relative);
        QFile::setPermissions(locked_.last(), QFileDevice::Permissions());
    }

    ~TreeFixture()
    {
        for (const QString& p : locked_)
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QByteArray& folder : raw_)
            ::rmdir(folder.constData());
    }

    // The subfolders of a folder in the order the directory listing gives them.
    static QStringList listingOrder(const QString& folder)
    {
        QStringList names;
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        while (it.hasNext())
            names << it.nextFileInfo().fileName();
        return names;
    }

    // Runs `work` where file permissions hold. An ordinary user runs it directly; root runs
    // it in a child process that has become the unprivileged user "nobody" (the tree is
    // opened to it first), and the result comes back through a pipe. Nothing when the tree
    // cannot be reached by that user.
    std::optional<QStringList> withPermissionsEnforced(const std::function<QStringList()>& work) const
    {
        if (::geteuid() != 0)
            return work();
        ::chmod(QFile::encodeName(top()).constData(), 0755);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            const uid_t nobody = 65534;
            QByteArray out = "\1";
            if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0
                && ::access(QFile::encodeName(top()).constData(), R_OK | X_OK) == 0)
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

private:
    QTemporaryDir dir_;
    QList<QByteArray> raw_;
    QStringList locked_;
};
