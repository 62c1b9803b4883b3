#pragma once

#include "tests/support/Unprivileged.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
    // Things in a folder that are not regular files. Each returns its path, or an empty text
    // when it cannot be made here (a device file needs the right to make one).
    QString fifo(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        return ::mkfifo(QFile::encodeName(path(relative)).constData(), 0600) == 0 ? path(relative) : QString();
    }
    QString socket(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        const QByteArray name = QFile::encodeName(path(relative));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return {};
        ::memcpy(address.sun_path, name.constData(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays
        return made ? path(relative) : QString();
    }
    // A character device like /dev/null.
    QString device(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        const QByteArray name = QFile::encodeName(path(relative));
        return ::mknod(name.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? path(relative) : QString();
    }

    // A folder whose name is the given raw bytes (which need not be valid UTF-8); removed
    // with the tree.
    void mkdirRaw(const QString& parent, const QByteArray& name)
    {
        raw_ << QFile::encodeName(path(parent)) + '/' + name;
        ::mkdir(raw_.last().constData(), 0755);
    }

    // A file whose name is the given raw bytes, in the folder `parent`; removed with the tree.
    void touchRaw(const QString& parent, const QByteArray& name)
    {
        rawFiles_ << QFile::encodeName(path(parent)) + '/' + name;
        const int fd = ::open(rawFiles_.last().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
            ::close(fd);
        }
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
        for (const QByteArray& file : rawFiles_)
            ::unlink(file.constData());
        for (auto folder = raw_.crbegin(); folder != raw_.crend(); ++folder)
            ::rmdir(folder->constData());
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

    // Runs `work` where file permissions hold (tests/support/Unprivileged.h), with the
    // tree opened to the unprivileged user first.
    std::optional<QStringList> withPermissionsEnforced(const std::function<QStringList()>& work) const
    {
        if (::geteuid() == 0)
            ::chmod(QFile::encodeName(top()).constData(), 0755);
        return ::withPermissionsEnforced(top(), work);
    }

private:
    QTemporaryDir dir_;
    QList<QByteArray> raw_;
    QList<QByteArray> rawFiles_;
    QStringList locked_;
};
