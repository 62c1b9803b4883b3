// Runs the converter tool and the pipeline a Linux user would script instead
// (soffice --headless --convert-to pdf, then pdftoppm -r 96, then one ImageMagick mogrify
// call turning all page PNGs into GIFs) side by side on every document of a corpus, one
// document at a time, both with warm LibreOffice profiles, and prints:
//   speed    wall time of each, their ratio per document, and the median ratio;
//   memory   peak resident memory of each tool run (wait4: the tool's own, or that of the
//            LibreOffice converter it starts for some documents, whichever is larger);
//   fidelity page counts (ours, LibreOffice's PDF export now, the corpus's lo_pages) and,
//            per page, the mean absolute grey difference between our GIF and the PDF
//            page rasterised at 96 dpi; the worst pages;
//   size     GIF bytes per page, ours beside ImageMagick's.
//
// usage: vellumcast_bench_converter [corpus folder] [--only TEXT] [--tool PATH] [--service PATH] [--keep]
//   --service: the tools print through this engine service program, started once.

#include "tests/support/GreyDifference.h"

#include "bench/CorpusBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

// status is the exit code, or 128 plus the signal number after a kill. peakKiB is ru_maxrss, which
// Linux gives in kilobytes.
struct Timed {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program with its output discarded; wall time and the peak resident memory of
// that one process.
Timed runMeasured(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QElapsedTimer clock;
    clock.start();
    // fork and execv are used rather than QProcess so that wait4 returns the resource usage of
    // exactly this child. The clock includes process start.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // storage keeps the byte arrays alive so the char pointers in argv stay valid up to execv.
        std::vector<QByteArray> storage;
        std::vector<char*> argv;
        storage.push_back(program.toLocal8Bit());
        for (const QString& a : arguments)
            storage.push_back(a.toLocal8Bit());
        for (QByteArray& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // putenv keeps the pointer it is given, hence the strdup copies. The entries add to or
        // override the inherited environment, and the child replaces itself right after.
        for (const QString& e : environment)
            putenv(strdup(e.toLocal8Bit().constData()));
        // execv does no PATH search, so program must be a path. If exec fails, the child exits
        // with 127.
        execv(argv[0], argv.data());
        _exit(127);
    }
    Timed t;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    t.seconds = clock.nsecsElapsed() / 1e9;
    // A child killed by signal 9 reports 137.
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    t.peakKiB = usage.ru_maxrss;
    return t;
}

bool runQuiet(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Columns are found by the header names file and lo_pages, so their order in the TSV does not
// matter. A missing file, a missing column or a short row gives no entry. Counts stay text and are
// printed as they are.
QMap<QString, QString> corpusPageCounts(const QString& corpus)
{
    QMap<QString, QString> pages;
    QFile tsv(corpus + QStringLiteral("/SOURCES.tsv"));
    if (!tsv.open(QIODevice::ReadOnly))
        return pages;
    const QStringList header = QString::fromUtf8(tsv.readLine()).trimmed().split(QLatin1Char('\t'));
    const int file = header.indexOf(QStringLiteral("file"));
    const int count = header.indexOf(QStringLiteral("lo_pages"));
    while (!tsv.atEnd()) {
        const QStringList row = QString::fromUtf8(tsv.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (file >= 0 && count >= 0 && row.size() > std::max(file, count))
            pages.insert(row[file], row[count]);
    }
    return pages;
}

double median(std::vector<double> v)
{
    // v is taken by value, so sorting leaves the caller's vector as it was. An even size averages
    // the middle two ({1,2,4,8} gives 3); empty gives 0.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One record per compared page, sorted later to list the worst pages.
struct WorstPage {
    double difference;
    QString document;
    int page;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const CorpusArguments arguments = CorpusArguments::parse(app.arguments().mid(1), QStringLiteral(VELLUMCAST_TOOL_PATH));
    const QString& corpus = arguments.corpus;
    const QString& tool = arguments.tool;
    const QString& service = arguments.service;
    const bool keep = arguments.keep;

    QTemporaryDir work;
    work.setAutoRemove(!keep);
    const QString cache = work.filePath(QStringLiteral("cache"));
    const QString tmp = work.filePath(QStringLiteral("tmp"));
    QDir().mkpath(cache);
    QDir().mkpath(tmp);
    // Entries are NAME=value strings, the form that putenv in runMeasured takes.
    QStringList toolEnvironment = {QStringLiteral("XDG_CACHE_HOME=") + cache, QStringLiteral("TMPDIR=") + tmp};

    // With --service, every tool hands its document to one engine service, as in a batch
    // run of the window (same environment as the window gives both).
    QProcess serviceProcess;
    if (!service.isEmpty()) {
        const QString folder = work.filePath(QStringLiteral("service"));
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        // The service folder is made owner-only (read, write and search for the owner).
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        toolEnvironment << QStringLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& e : toolEnvironment)
            environment.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        // The service's TMPDIR overrides the tools' TMPDIR and points into the service folder.
        environment.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
        serviceProcess.setProcessEnvironment(environment);
        serviceProcess.setStandardErrorFile(QProcess::nullDevice());
        serviceProcess.start(service, {folder});
        // Waits up to 120 s for the first output line, which must start with "ready"; otherwise
        // the benchmark stops with status 1.
        if (!serviceProcess.waitForReadyRead(120000) || !serviceProcess.readLine().startsWith("ready")) {
            out << "the engine service " << service << " did not start" << Qt::endl;
            return 1;
        }
        // The tools learn the socket path only after the service has answered.
        toolEnvironment << QStringLiteral("VELLUMCAST_ENGINE_SERVICE=") + folder + QStringLiteral("/socket");
    }
    const QString sofficeProfile = QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("soffice"));

    const QMap<QString, QString> loPages = corpusPageCounts(corpus);
    const QStringList documents = arguments.documents();
    if (documents.isEmpty()) {
        out << "no documents in " << corpus << Qt::endl;
        return 1;
    }

    // Both sides start warm: the tool's persistent profile and soffice's profile exist.
    const QString first = corpus + QLatin1Char('/') + documents.first();
    // Two untimed tool runs write the same warm.gif; together with the soffice conversion below
    // they leave both profiles in place before the first measured document.
    runMeasured(tool, {first, work.filePath(QStringLiteral("warm.gif"))}, toolEnvironment);
    runMeasured(tool, {first, work.filePath(QStringLiteral("warm.gif"))}, toolEnvironment);
    runQuiet(QStringLiteral("soffice"), {sofficeProfile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                         QStringLiteral("pdf"), QStringLiteral("--outdir"), work.path(), first});

    out << "tool: " << tool << "\ncorpus: " << corpus << " (" << documents.size() << " documents)\n\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
               .arg(QStringLiteral("document"), -52)
               .arg(QStringLiteral("ours"), 5)
               .arg(QStringLiteral("pdf"), 4)
               .arg(QStringLiteral("lo"), 4)
               .arg(QStringLiteral("tool s"), 7)
               .arg(QStringLiteral("pipe s"), 7)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("MiB"), 5)
               .arg(QStringLiteral("worst"), 6)
               .arg(QStringLiteral("KB/page ours|IM"), 16);

    std::vector<double> ratios;
    std::vector<WorstPage> pages;
    QStringList countMismatches;
    QStringList refusedByBoth;
    QStringList disagreements;
    long maxPeakKiB = 0;
    QString maxPeakDocument;
    qint64 oursBytes = 0;
    qint64 theirBytes = 0;
    int comparedPages = 0;

    for (const QString& name : documents) {
        const QString source = corpus + QLatin1Char('/') + name;
        const QString stem = QFileInfo(name).completeBaseName();
        const QString ours = work.filePath(QStringLiteral("ours/") + stem);
        const QString theirs = work.filePath(QStringLiteral("pipeline/") + stem);
        QDir().mkpath(ours);
        QDir().mkpath(theirs);

        const Timed run = runMeasured(tool, {source, ours + QLatin1Char('/') + stem + QStringLiteral(".gif")},
                                      toolEnvironment);
        if (run.peakKiB > maxPeakKiB) {
            maxPeakKiB = run.peakKiB;
            maxPeakDocument = name;
        }

        // The pipeline clock covers soffice, pdftoppm and mogrify together, including the check
        // for the PDF.
        QElapsedTimer clock;
        clock.start();
        runQuiet(QStringLiteral("soffice"), {sofficeProfile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                             QStringLiteral("pdf"), QStringLiteral("--outdir"), theirs, source});
        const QString pdf = theirs + QLatin1Char('/') + stem + QStringLiteral(".pdf");
        QStringList pngs;
        // With no PDF, pngs stays empty, which the checks below treat as LibreOffice having
        // failed.
        if (QFileInfo::exists(pdf)) {
            runQuiet(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), pdf,
                                                  theirs + QStringLiteral("/p")});
            pngs = FilesInPageOrder(theirs, QStringLiteral("p-*.png"));
            if (!pngs.isEmpty())
                runQuiet(QStringLiteral("mogrify"), QStringList{QStringLiteral("-format"), QStringLiteral("gif")} + pngs);
        }
        const double pipeSeconds = clock.nsecsElapsed() / 1e9;

        const QStringList ourGifs = FilesInPageOrder(ours, QStringLiteral("*.gif"));
        const QStringList theirGifs = FilesInPageOrder(theirs, QStringLiteral("p-*.gif"));
        const QString lo = loPages.value(name);

        // When both sides fail, the document is reported and skipped, so it adds no ratio, page or
        // size figures.
        if (run.status != 0 && pngs.isEmpty()) {
            refusedByBoth << name;
            out << QStringLiteral("%1 refused (tool status %2); LibreOffice wrote no PDF either\n").arg(name, -52).arg(run.status);
            continue;
        }
        // When exactly one side fails, the document is noted and still compared on whatever pages
        // exist.
        if (run.status != 0 || pngs.isEmpty()) {
            disagreements << QStringLiteral("%1: tool status %2, PDF pages %3").arg(name).arg(run.status).arg(pngs.size());
        }
        if (ourGifs.size() != pngs.size())
            countMismatches << QStringLiteral("%1: ours %2, LibreOffice PDF %3, corpus lo_pages %4")
                                   .arg(name).arg(ourGifs.size()).arg(pngs.size()).arg(lo);

        double worst = 0;
        qint64 docOurs = 0;
        qint64 docTheirs = 0;
        // Our GIFs are compared with pdftoppm's PNGs, not ImageMagick's GIFs, up to the shorter
        // count: 4 against 3 compares 3 pages.
        const int common = int(std::min(ourGifs.size(), pngs.size()));
        for (int i = 0; i < common; ++i) {
            const double d = meanGreyDifference(QImage(ourGifs[i]), QImage(pngs[i]));
            worst = std::max(worst, d);
            pages.push_back({d, name, i + 1});
            ++comparedPages;
            // Bytes are counted only for pages that also have an ImageMagick GIF, so both totals
            // cover the same pages.
            if (i < theirGifs.size()) {
                docOurs += QFileInfo(ourGifs[i]).size();
                docTheirs += QFileInfo(theirGifs[i]).size();
            }
        }
        oursBytes += docOurs;
        theirBytes += docTheirs;
        // A ratio above 1 means the pipeline was slower: 6.0 s over 1.5 s gives 4.0. A tool time
        // of zero gives 0.
        const double ratio = run.seconds > 0 ? pipeSeconds / run.seconds : 0;
        // Only documents that both sides converted enter the median.
        if (run.status == 0 && !pngs.isEmpty())
            ratios.push_back(ratio);
        // sized is the number of pages in this document's byte totals; it divides them into KB per
        // page, and 0 prints "-".
        const int sized = int(std::min<qsizetype>(common, theirGifs.size()));
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                   .arg(name, -52)
                   .arg(ourGifs.size(), 5)
                   .arg(pngs.size(), 4)
                   .arg(lo.isEmpty() ? QStringLiteral("-") : lo, 4)
                   .arg(run.seconds, 7, 'f', 2)
                   .arg(pipeSeconds, 7, 'f', 2)
                   .arg(ratio, 6, 'f', 1)
                   .arg(run.peakKiB / 1024.0, 5, 'f', 0)
                   .arg(worst, 6, 'f', 2)
                   .arg(sized ? QStringLiteral("%1|%2").arg(docOurs / 1024.0 / sized, 0, 'f', 0)
                                       .arg(docTheirs / 1024.0 / sized, 0, 'f', 0)
                              : QStringLiteral("-"),
                        16);
        // Flushing shows each row as soon as its document is done.
        out.flush();
        // Without --keep, each document's folders go before the next document, so disk use stays
        // near one document's worth.
        if (!keep) {
            QDir(ours).removeRecursively();
            QDir(theirs).removeRecursively();
        }
    }

    // Sorting in descending order puts the worst pages first for the top-ten list below.
    std::sort(pages.begin(), pages.end(), [](const WorstPage& a, const WorstPage& b) { return a.difference > b.difference; });
    // Counts pages whose mean grey difference is at most 2.
    const int within = int(std::count_if(pages.begin(), pages.end(), [](const WorstPage& p) { return p.difference <= 2.0; }));

    out << "\nSpeed: median ratio (pipeline time / tool time) " << QString::number(median(ratios), 'f', 1)
        << " over " << ratios.size() << " documents; lowest "
        << QString::number(ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()), 'f', 1) << "\n";
    out << "Memory: highest peak resident memory of one tool run " << QString::number(maxPeakKiB / 1024.0, 'f', 0)
        << " MiB (" << maxPeakDocument << ")\n";
    out << "Fidelity: " << within << " of " << comparedPages << " pages within a mean grey difference of 2; worst pages:\n";
    for (std::size_t i = 0; i < pages.size() && i < 10; ++i)
        out << "  " << QString::number(pages[i].difference, 'f', 2) << "  " << pages[i].document << " page "
            << pages[i].page << "\n";
    out << "Page counts differing from LibreOffice's PDF export: " << countMismatches.size() << "\n";
    for (const QString& m : countMismatches)
        out << "  " << m << "\n";
    out << "Tool and LibreOffice disagreeing on whether a document opens: " << disagreements.size() << "\n";
    for (const QString& m : disagreements)
        out << "  " << m << "\n";
    out << "Refused by the tool, and no PDF from LibreOffice: " << refusedByBoth.join(QStringLiteral(", ")) << "\n";
    out << "Size: GIF bytes over all compared pages, ours " << QString::number(oursBytes / 1048576.0, 'f', 1)
        << " MiB, ImageMagick " << QString::number(theirBytes / 1048576.0, 'f', 1) << " MiB ("
        << QString::number(comparedPages ? oursBytes / 1024.0 / comparedPages : 0, 'f', 0) << " vs "
        << QString::number(comparedPages ? theirBytes / 1024.0 / comparedPages : 0, 'f', 0) << " KB per page)\n";
    if (keep)
        out << "\nFiles kept in " << work.path() << "\n";
    return 0;
}
