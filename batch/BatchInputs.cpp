/*
 * Turns the command's paths into listed entries: each path is made absolute and checked with stat,
 * a folder is expanded through the folder scan, a readable regular .docx file is kept as it is,
 * and anything else is kept with the reason it is not converted. ReadPathList splits standard
 * input's bytes on NUL or newline before those paths reach ListedPaths. Read failures from both of
 * a folder scan's logs become entries of their own, so a folder that went wrong is still reported.
 */
#include "batch/BatchInputs.h"

#include "common/PathOperations.h"
#include "filelist/FolderScan.h"
#include "filelist/StepLog.h"
#include "platform/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <stop_token>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The C library's message for the error, lowercased so that it reads inside the command's own
// lines.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)).toLower();
}

// Whether the folder scan finds a document in some folder below `folder`; it ends at the first.
bool documentsBelow(const QString& folder)
{
    StepLog scanLog;
    StepLog commandLog;
    // The stop source serves twice: the callback requests a stop at the first document, which also
    // tells the scan to end, and whether a stop was requested is the answer.
    std::stop_source found;
    CollectFolderFiles(folder, QStringLiteral("*.docx"), scanLog, commandLog,
                       [&found](const QString&) { found.request_stop(); }, found.get_token(), true);
    return found.stop_requested();
}

void addFolder(QList<ListedPath>& listed, const QString& folder, bool recursive, QStringList* notices)
{
    StepLog scanLog;
    StepLog commandLog;
    // Only documents added by this call count toward the notice, not entries from paths given
    // earlier.
    const qsizetype before = listed.size();
    for (const QString& document : CollectFolderFiles(folder, QStringLiteral("*.docx"), scanLog, commandLog, std::stop_token(), recursive))
        listed << ListedPath{AbsolutePath(document), {}, folder};
    // The second, recursive scan in documentsBelow runs only when a non-recursive scan found
    // nothing and notices are wanted.
    if (!recursive && notices && listed.size() == before && documentsBelow(folder))
        *notices << QStringLiteral("%1 holds no .docx document itself, only in folders below it: -r takes those too").arg(folder);
    // A folder that could not be listed is named once, with what went wrong.
    for (const StepLog* log : {&scanLog, &commandLog}) {
        for (const StepLog::Failure& failure : log->failures())
            listed << ListedPath{folder, QStringLiteral("the folder could not be read completely (%1)").arg(failure.description)};
    }
}

} // namespace

QStringList ReadPathList(QIODevice& input, bool nulSeparated)
{
    QStringList paths;
    // A trailing separator leaves an empty last entry, which is skipped: "a.docx\nb.docx\n" gives
    // two paths.
    for (const QByteArray& entry : input.readAll().split(nulSeparated ? '\0' : '\n'))
        if (!entry.isEmpty())
            paths << pathFromNative(entry);
    return paths;
}

QList<ListedPath> ListedPaths(const QStringList& paths, bool recursive, QStringList* notices)
{
    QList<ListedPath> listed;
    for (const QString& given : paths) {
        const QString path = AbsolutePath(given);
        struct stat st {};
        // stat follows links, so a link to a document counts as that document; errno is read at
        // once, before another call can change it.
        if (::stat(nativePath(path).constData(), &st) != 0) {
            listed << ListedPath{path, errno == ENOENT ? QStringLiteral("no such file or folder") : systemReason(errno)};
        } else if (S_ISDIR(st.st_mode)) {
            addFolder(listed, path, recursive, notices);
        } else if (!S_ISREG(st.st_mode) || !path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive)) {
            listed << ListedPath{path, QStringLiteral("not a .docx document")};
        } else if (::access(nativePath(path).constData(), R_OK) != 0) {
            listed << ListedPath{path, QStringLiteral("cannot be read (%1)").arg(systemReason(errno))};
        } else {
            listed << ListedPath{path, {}};
        }
    }
    return listed;
}
