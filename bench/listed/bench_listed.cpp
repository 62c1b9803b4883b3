// How long the run's guard that never replaces a listed document takes per pass, for a
// list of N entries (default 30,000): the index the run keeps (ListedDocuments) against a
// walk that compares and stats every entry, as the run did per pass before. Prints the
// CPU time of the UI thread.
//
//   bench_listed [entries]
#include "conversion/ListedDocuments.h"
#include "filelist/FileListModel.h"
#include "platform/FileAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace {

// CPU time of this thread: the figure holds on a machine busy with other work.
qint64 cpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Every entry compared with the output and stat'ed: the cost grows with the list.
bool walkEveryEntry(const QString& output, const QStringList& entries)
{
    const QString cleaned = QDir::cleanPath(output);
    struct stat out {};
    const bool exists = ::stat(nativePath(cleaned).constData(), &out) == 0;
    for (const QString& entry : entries) {
        if (QDir::cleanPath(entry) == cleaned)
            return true;
        struct stat st {};
        if (exists && ::stat(nativePath(entry).constData(), &st) == 0 && st.st_ino == out.st_ino
            && st.st_dev == out.st_dev)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30000;
    QTemporaryDir dir;
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("d%1/doc%2.docx").arg(i % 100).arg(i));
        if (i % 100 == i)
            QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly);
        entries << path;
    }
    FileListModel model;
    model.append(entries);

    qint64 start = cpuNs();
    const ListedDocuments listed(model);
    const qint64 buildNs = cpuNs() - start;

    constexpr int Passes = 200;
    int hits = 0;
    start = cpuNs();
    for (int pass = 0; pass < Passes; ++pass)
        hits += listed.replacedBy(dir.filePath(QStringLiteral("d%1/doc%2.gif").arg(pass % 100).arg(pass))).has_value();
    const double indexNs = double(cpuNs() - start) / Passes;

    // The output files exist, as they do from the second run on.
    for (int pass = 0; pass < 20; ++pass)
        QFile(dir.filePath(QStringLiteral("d%1/doc%2.gif").arg(pass % 100).arg(pass))).open(QIODevice::WriteOnly);
    start = cpuNs();
    for (int pass = 0; pass < 20; ++pass)
        hits += walkEveryEntry(dir.filePath(QStringLiteral("d%1/doc%2.gif").arg(pass % 100).arg(pass)), entries);
    const double walkNs = double(cpuNs() - start) / 20;

    std::printf("entries: %d\n", count);
    std::printf("index built once per run: %.2f ms\n", buildNs / 1e6);
    std::printf("guard per pass, index: %.4f ms\n", indexNs / 1e6);
    std::printf("guard per pass, walking every entry: %.2f ms\n", walkNs / 1e6);
    std::printf("(endangered outputs found: %d, expected 0)\n", hits);
    return 0;
}
