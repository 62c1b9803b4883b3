// The batch command (vellumcast-batch) against LibreOffice's own PDF export and the scripted
// pipelines, side by side in one run, plus its scaling with jobs and its memory.
//
//   short (default): the 20 short documents of the batch benchmark through
//       1. vellumcast-batch -j <cores> into a folder;
//       2. one warm soffice --headless --convert-to pdf process over all of them (PDF only,
//          no pictures);
//       3. the resident-listener pipeline and 4. the cold pipeline of the batch benchmark.
//       Then -j 1 .. <cores> of the batch command alone.
//       1., 2. and each -j are run five times (1. and 2. in turn) and the median run shown.
//   corpus: every .docx of the corpus through 1. and 2., then -j 1 of the batch command.
//   paths [count]: the command's own peak memory for a list of `count` paths (default
//       100,000) on standard input, all but one of them missing.
//   Every side starts warm (profiles made by a first conversion that is not counted). Peak
//   memory of a run is the highest sum of resident memory over the command and everything it
//   started, sampled every 20 ms in a run of its own (a timed run samples only processor
//   time, which costs the run nothing to speak of), and the same with each shared page
//   counted once (the services and LibreOffice's converter map the same libraries); its processor time is
//   that of the same processes, so "cores busy" (processor time over elapsed time) tells how
//   much of the machine a side used.
//
// usage: vellumcast_bench_batch_command [short|corpus|paths] [corpus folder] [count]
#include "bench/batch_speed/Pipelines.h"
#include "platform/ProcessStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Figures {
    double seconds = 0;
    int status = -1;
    double peakMiB = 0;    // the whole run: the command and everything it started
    double peakProportionalMiB = 0; // the same with each shared page counted once, split among its sharers
    double ownPeakMiB = 0; // the command's own process
    double cpuSeconds = 0; // processor time of the command and everything it started and waited for
    // Processor time by program (the command, its services with LibreOffice inside, its
    // tools, ...), as last sampled of each process: a process that ends loses at most one
    // sampling period.
    QMap<QString, double> cpuByProgram;
};

// A process's program name and processor time so far (user and system), from /proc.
std::optional<std::pair<QString, double>> programAndCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    static const double ticks = double(::sysconf(_SC_CLK_TCK));
    return std::pair{QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                     (fields[11].toDouble() + fields[12].toDouble()) / ticks};
}

// The processes below `root`, and root itself.
QList<qint64> processTree(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid > 0)
            parentOf.insert(pid, ProcessStatusValue(pid, "PPid"));
    }
    QList<qint64> tree;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0))
            if (pid == root) {
                tree << it.key();
                break;
            }
    return tree;
}

// Processor time (user and system) of every child this process has waited for, and of
// theirs, so far.
double childrenCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a run samples while it goes. Sampling memory walks every process's mappings, which on
// a machine of few cores takes processor time from the run itself: timed runs sample only
// each process's processor time, twice a second, and the memory is taken in a run of its own.
enum class Sampling { Time, Memory };

// Runs a program to its end, timing it and sampling its process tree.
Figures measured(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                 Sampling sampling = Sampling::Time)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    qint64 peak = 0;
    qint64 peakProportional = 0;
    qint64 own = 0;
    QHash<qint64, std::pair<QString, double>> lastCpu;
    while (!process.waitForFinished(sampling == Sampling::Memory ? 20 : 500)) {
        const QList<qint64> tree = processTree(process.processId());
        for (qint64 pid : tree)
            if (const auto sample = programAndCpu(pid))
                lastCpu[pid] = *sample;
        if (sampling == Sampling::Time)
            continue;
        qint64 resident = 0;
        for (qint64 pid : tree)
            resident += ProcessStatusValue(pid, "VmRSS");
        // The proportional size takes a walk over each process's mappings: only near a peak.
        if (resident * 10 >= peak * 9) {
            qint64 proportional = 0;
            for (qint64 pid : tree)
                proportional += ProcessMemoryTotal(pid, "Pss");
            peakProportional = std::max(peakProportional, proportional);
        }
        peak = std::max(peak, resident);
        own = std::max(own, ProcessStatusValue(process.processId(), "VmHWM"));
    }
    Figures figures;
    figures.seconds = clock.nsecsElapsed() / 1e9;
    figures.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    figures.peakMiB = peak / 1024.0;
    figures.peakProportionalMiB = peakProportional / 1024.0;
    figures.ownPeakMiB = own / 1024.0;
    figures.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    for (const auto& [program, cpu] : std::as_const(lastCpu))
        figures.cpuByProgram[program] += cpu;
    return figures;
}

QString batchCommand()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/vellumcast-batch");
}

Figures runCommand(const QStringList& documents, const QString& out, int jobs, Sampling sampling = Sampling::Time)
{
    QDir(out).removeRecursively();
    return measured(batchCommand(), QStringList{QStringLiteral("-q"), QStringLiteral("-j"), QString::number(jobs),
                                                QStringLiteral("-o"), out} + documents, {}, sampling);
}

Figures officePdf(const QStringList& documents, const QString& out, const QString& profile)
{
    QDir().mkpath(out);
    return measured(QStringLiteral("soffice"), QStringList{QStringLiteral("-env:UserInstallation=file://") + profile,
                                                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                                           QStringLiteral("pdf"), QStringLiteral("--outdir"), out}
                                                   + documents);
}

// Each run of a short list is taken this many times.
constexpr int Rounds = 5;

// The run of median time.
Figures median(std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void print(const char* label, const Figures& f, qsizetype documents)
{
    std::printf("%-36s %7.1f s total, %6.3f s per document, processor %6.1f s (%.2f cores busy), exit %d\n", label,
                f.seconds, f.seconds / double(documents), f.cpuSeconds, f.cpuSeconds / f.seconds, f.status);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("short");
    const QString corpus = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/work/shared/corpus");
    const int cores = QThread::idealThreadCount();
    QTemporaryDir work;

    if (mode == QLatin1String("paths")) {
        const int count = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 100000;
        const QStringList one = shortDocuments(corpus, 1);
        QByteArray input;
        for (int i = 0; i < count - 1; ++i)
            input += work.filePath(QStringLiteral("missing/folder%1/document%2.docx").arg(i % 1000).arg(i)).toUtf8() + '\n';
        input += one.value(0).toUtf8() + '\n';
        const Figures f = measured(batchCommand(), {QStringLiteral("-q"), QStringLiteral("-o"), work.filePath(QStringLiteral("out")),
                                                    QStringLiteral("-")}, input, Sampling::Memory);
        std::printf("%d paths on standard input (%d missing): %.1f s, peak resident of the command %.0f MiB "
                    "(of the whole run, with the service for the one document: %.0f MiB), exit %d\n",
                    count, count - 1, f.seconds, f.ownPeakMiB, f.peakMiB, f.status);
        return 0;
    }

    const QStringList documents = mode == QLatin1String("corpus") ? allDocuments(corpus) : shortDocuments(corpus, 20);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "no documents in %s\n", qPrintable(corpus));
        return 2;
    }
    std::printf("%lld documents from %s, %d cores\n", (long long)documents.size(), qPrintable(corpus), cores);

    const QString profile = work.filePath(QStringLiteral("soffice-profile"));
    const QString warm = work.filePath(QStringLiteral("warm"));
    runCommand(documents.mid(0, 1), warm + QStringLiteral("/batch"), 1);
    officePdf(documents.mid(0, 1), warm + QStringLiteral("/pdf"), profile);

    // Short runs are taken several times, the two sides in turn, and their medians compared,
    // so that neither side alone pays for a slow moment of the machine.
    const int rounds = mode == QLatin1String("corpus") ? 1 : Rounds;
    std::vector<Figures> batches, pdfs;
    for (int round = 0; round < rounds; ++round) {
        batches.push_back(runCommand(documents, work.filePath(QStringLiteral("batch")), cores));
        pdfs.push_back(officePdf(documents, work.filePath(QStringLiteral("pdf%1").arg(round)), profile));
    }
    Figures batch = median(batches);
    const Figures pdf = median(pdfs);
    const Figures memory = runCommand(documents, work.filePath(QStringLiteral("batch")), cores, Sampling::Memory);
    batch.peakMiB = memory.peakMiB;
    batch.peakProportionalMiB = memory.peakProportionalMiB;
    print(qPrintable(QStringLiteral("vellumcast-batch -j %1:").arg(cores)), batch, documents.size());
    print("soffice --convert-to pdf (warm):", pdf, documents.size());
    std::printf("batch command / LibreOffice PDF export: %.2f of its time\n", batch.seconds / pdf.seconds);
    std::printf("peak resident of the batch run: %.0f MiB for %d jobs (%.0f MiB per job); "
                "shared pages counted once: %.0f MiB (%.0f MiB per job)\n",
                batch.peakMiB, cores, batch.peakMiB / cores, batch.peakProportionalMiB, batch.peakProportionalMiB / cores);
    if (mode == QLatin1String("corpus")) {
        std::printf("processor time of the -j %d run by program (as sampled):\n", cores);
        for (auto it = batch.cpuByProgram.cbegin(); it != batch.cpuByProgram.cend(); ++it)
            std::printf("  %-20s %6.1f s  %4.1f%%\n", qPrintable(it.key()), it.value(), 100.0 * it.value() / batch.cpuSeconds);
        // How the jobs scale on real documents: the same run on one job.
        const Figures one = runCommand(documents, work.filePath(QStringLiteral("jobs1")), 1);
        std::printf("-j 1: %7.1f s, processor %.1f s; -j %d is %.2fx -j 1\n", one.seconds, one.cpuSeconds, cores,
                    one.seconds / batch.seconds);
        return 0;
    }

    const QString listenerProfile = work.filePath(QStringLiteral("listener-profile"));
    coldPipeline(documents.mid(0, 1), warm, profile);
    double resident = 0;
    {
        Listener listener(listenerProfile, documents[0], warm);
        if (listener.listening())
            resident = listenerPipeline(documents, work.path());
    }
    const double cold = coldPipeline(documents, work.path(), profile);
    if (resident > 0)
        std::printf("%-36s %7.1f s total: batch command %.1f times faster\n", "resident-listener pipeline:", resident,
                    resident / batch.seconds);
    std::printf("%-36s %7.1f s total: batch command %.1f times faster\n", "cold pipeline:", cold, cold / batch.seconds);

    double one = 0;
    for (int jobs = 1; jobs <= cores; ++jobs) {
        std::vector<Figures> runs;
        for (int round = 0; round < rounds; ++round)
            runs.push_back(runCommand(documents, work.filePath(QStringLiteral("jobs%1").arg(jobs)), jobs));
        const Figures f = median(runs);
        if (jobs == 1)
            one = f.seconds;
        std::printf("-j %d: %7.1f s, %.2fx -j 1, processor %.1f s (%.2f cores busy)\n", jobs, f.seconds, one / f.seconds,
                    f.cpuSeconds, f.cpuSeconds / f.seconds);
    }
    return 0;
}
