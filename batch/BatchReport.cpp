#include "batch/BatchReport.h"

#include "batch/EscapedText.h"
#include "common/PathOperations.h"
#include "platform/FileAttributes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isStream(const struct stat& st)
{
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry described by `st`, in the folder of `path`, belongs to another account
// in a folder that everyone may write to and whose sticky bit keeps them from removing
// each other's entries (/tmp): such an entry is its owner's to read and change.
bool plantedByAnother(const QString& path, const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return false;
    struct stat folder {};
    return ::stat(nativePath(FolderOf(AbsolutePath(path), QLatin1Char('/'))).constData(), &folder) == 0
        && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// One of the descriptors open in this process that is the file `target`, or -1.
int ownDescriptorFor(const struct stat& target)
{
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing)
        return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(listing))
            continue;
        struct stat st {};
        if (::fstat(int(fd), &st) == 0 && sameFile(st, target)) {
            found = int(fd);
            break;
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace

QString StatusName(DocumentResult::Status status)
{
    switch (status) {
    case DocumentResult::Status::Converted:
        return QStringLiteral("converted");
    case DocumentResult::Status::UpToDate:
        return QStringLiteral("up-to-date");
    case DocumentResult::Status::Refused:
        return QStringLiteral("refused");
    case DocumentResult::Status::Duplicate:
        return QStringLiteral("duplicate");
    case DocumentResult::Status::NotStarted:
        return QStringLiteral("not-started");
    case DocumentResult::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QString TimeWithOffset(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The report's format; it changes only when a field changes its meaning.
constexpr int ReportFormat = 1;

QByteArray RunLine(const RunFacts& run)
{
    QJsonObject options;
    options.insert(QStringLiteral("out"), run.outFolder.isEmpty() ? QJsonValue() : QJsonValue(run.outFolder));
    options.insert(QStringLiteral("keep-tree"), run.keepTree);
    options.insert(QStringLiteral("recursive"), run.recursive);
    options.insert(QStringLiteral("null"), run.nulSeparated);
    options.insert(QStringLiteral("jobs"), run.jobs);
    options.insert(QStringLiteral("shard"), QStringLiteral("%1/%2").arg(run.shard).arg(run.shards));
    options.insert(QStringLiteral("skip-up-to-date"), run.skipUpToDate);
    options.insert(QStringLiteral("require-fonts"), run.requireFonts);
    options.insert(QStringLiteral("quiet"), run.quiet);
    QJsonObject line;
    line.insert(QStringLiteral("kind"), QStringLiteral("run"));
    line.insert(QStringLiteral("format"), ReportFormat);
    line.insert(QStringLiteral("version"), run.version);
    line.insert(QStringLiteral("started"), TimeWithOffset(run.started));
    line.insert(QStringLiteral("paths"), QJsonArray::fromStringList(run.paths));
    line.insert(QStringLiteral("options"), options);
    return EscapedText(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact))).toUtf8();
}

QByteArray ReportLine(const DocumentResult& result)
{
    QJsonObject line;
    line.insert(QStringLiteral("kind"), QStringLiteral("document"));
    line.insert(QStringLiteral("source"), result.source);
    line.insert(QStringLiteral("finished"), TimeWithOffset(result.finishedAt));
    line.insert(QStringLiteral("status"), StatusName(result.status));
    line.insert(QStringLiteral("pages"), int(result.outputs.size()));
    line.insert(QStringLiteral("outputs"), QJsonArray::fromStringList(result.outputs));
    line.insert(QStringLiteral("seconds"), qRound(result.seconds * 1000) / 1000.0);
    if (!result.cause.isEmpty())
        line.insert(QStringLiteral("cause"), result.cause);
    if (result.status == DocumentResult::Status::Converted) {
        QJsonArray fonts;
        for (const ProcessContract::FontSubstitution& font : result.fonts)
            fonts.append(QJsonObject{{QStringLiteral("requested"), QString::fromStdString(font.requested)},
                                     {QStringLiteral("used"), font.used.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(font.used))},
                                     {QStringLiteral("metric_compatible"), font.metricCompatible}});
        line.insert(QStringLiteral("fonts"), fonts);
    }
    if (result.pages) {
        QJsonArray pixels;
        for (const QSize& size : result.pages->pixels)
            pixels.append(size.isValid() ? QJsonValue(QJsonArray{size.width(), size.height()}) : QJsonValue());
        QJsonArray blank;
        for (const int page : result.pages->blankPages)
            blank.append(page);
        line.insert(QStringLiteral("page_pixels"), pixels);
        line.insert(QStringLiteral("blank_pages"), blank);
    }
    // The writer escapes the controls below space only; DEL and the C1 controls are
    // escaped too, so that the report can be shown on a terminal as it is. A byte of a name
    // that is not valid UTF-8 (a lone surrogate, pathFromNative) the writer writes as the
    // escape "\udce9", which JSON readers elsewhere turn back into that byte too (Python's
    // surrogateescape): the report stays valid JSON, and every name in it exact.
    return EscapedText(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact))).toUtf8();
}

BatchReport::~BatchReport()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString BatchReport::open(const QString& path)
{
    path_ = path;
    const QByteArray name = nativePath(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        if (::fstat(fd_, &opened_) != 0)
            return reason(errno);
        if ((S_ISREG(opened_.st_mode) || S_ISFIFO(opened_.st_mode)) && plantedByAnother(path, opened_))
            return QStringLiteral("it belongs to another account, in a folder open to everyone");
        if (S_ISREG(opened_.st_mode))
            kind_ = Kind::File;
        else if (isStream(opened_))
            kind_ = Kind::Stream;
        else
            return QStringLiteral("it is not a file, a pipe or a terminal");
        return {};
    }
    if (errno != ELOOP)
        return reason(errno);

    // A symbolic link (or a loop of them).
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0)
        return reason(errno);
    if (plantedByAnother(path, link))
        return QStringLiteral("it is a link of another account, in a folder open to everyone");
    struct stat target {};
    if (::stat(name.constData(), &target) == 0) {
        // /dev/stdout, /dev/fd/N: a stream the command was given.
        if (const int own = ownDescriptorFor(target); own >= 0) {
            fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
            if (fd_ < 0 || ::fstat(fd_, &opened_) != 0)
                return reason(errno);
            kind_ = Kind::Stream;
            return {};
        }
    }
    // Opened without creating or emptying anything, only to see what it leads to.
    fd_ = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && ::fstat(fd_, &opened_) == 0 && isStream(opened_)) {
        kind_ = Kind::Stream;
        return {};
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    kind_ = Kind::ReplaceLink;
    return {};
}

QString BatchReport::openStream(int fd)
{
    path_ = QStringLiteral("-");
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0 || ::fstat(fd_, &opened_) != 0)
        return reason(errno);
    kind_ = Kind::Stream;
    return {};
}

bool BatchReport::isPlainFile() const
{
    return fd_ >= 0 && S_ISREG(opened_.st_mode);
}

bool BatchReport::isFile(const struct stat& file) const
{
    return isPlainFile() && sameFile(file, opened_);
}

QString BatchReport::begin()
{
    if (kind_ == Kind::File) {
        if (::ftruncate(fd_, 0) != 0)
            return reason(errno);
    } else if (kind_ == Kind::ReplaceLink) {
        const QString absolute = AbsolutePath(path_);
        const int folder = ::open(nativePath(FolderOf(absolute, QLatin1Char('/'))).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return reason(errno);
        const QByteArray name = nativePath(FileNameOf(absolute, QLatin1Char('/')));
        QByteArray temporary;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".part";
            fd_ = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            const int error = errno;
            ::close(folder);
            return reason(error);
        }
        // Exchanged, so that what was at the name is seen before it goes: only a link goes.
        QString why;
        bool ours = true; // the temporary name still holds the new file
        if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) == 0) {
            ours = false;
            struct stat old {};
            if (::fstatat(folder, temporary.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(old.st_mode)) {
                ::unlinkat(folder, temporary.constData(), 0);
            } else {
                // Something else took the link's place meanwhile: it is put back.
                why = QStringLiteral("it changed while the report was being made");
                ours = ::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) == 0;
            }
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A file system that cannot exchange names: the link is replaced directly.
            if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
                ours = false;
            else
                why = reason(errno);
        } else {
            why = reason(errno);
        }
        if (!why.isEmpty()) {
            if (ours)
                ::unlinkat(folder, temporary.constData(), 0);
            ::close(fd_);
            fd_ = -1;
        }
        ::close(folder);
        if (!why.isEmpty())
            return why;
        ::fstat(fd_, &opened_);
        kind_ = Kind::File;
    }
    stream_ = OutputStream(fd_);
    return {};
}

bool BatchReport::write(const DocumentResult& result)
{
    return write(ReportLine(result));
}

bool BatchReport::write(const QByteArray& line)
{
    if (fd_ < 0)
        return true;
    return stream_.write(line + '\n');
}

bool BatchReport::close()
{
    if (fd_ < 0)
        return !stream_.failed();
    // A file system that writes late (NFS) tells of a full disk only here.
    if (::close(fd_) != 0 && errno != EINTR && !stream_.failed())
        closeError_ = errno;
    fd_ = -1;
    return !stream_.failed() && closeError_ == 0;
}

QString BatchReport::failure() const
{
    return reason(stream_.failed() ? stream_.error() : closeError_);
}
