// The fonts of the corpus's documents: how many documents name a family this system lacks
// (neither installed nor embedded), how many of those get only metric-compatible stand-ins,
// what finding a document's families costs in processor time (median and worst, over all
// documents and over the shortest tenth; the first call, which lists the system's fonts,
// apart), and for every document whether each family reported as used is among the fonts of
// its print. Every document is copied into a private folder and printed once there, all in
// one LibreOffice converter process.
//
// usage: vellumcast_bench_fonts [corpus folder] [--only TEXT] [--keep]
#include "engine/fonts/FontUses.h"
#include "engine/fonts/RequestedFonts.h"
#include "bench/CorpusBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Returns this process's processor time in milliseconds, counting every thread of the process. The
// figures therefore hold on a busy machine, but they include any work other threads of this
// process do during a call.
double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2000 + 500
    // = 2500 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Holds one document's result for the document half: its name for the slowest line, its size for
// choosing the shortest tenth, and the processor time its requestedFonts call took.
struct Timed {
    QString name;
    qint64 bytes = 0;
    double ms = 0;
};

// The vector is taken by value, so sorting leaves the caller's order alone. An empty list prints
// nothing. For an even count the median is the upper middle value: with 4 times it is index 2, the
// third smallest.
void printFigures(const char* what, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%-44s %5zu documents, median %.2f ms, worst %.2f ms\n", what, times.size(),
                times[times.size() / 2], times.back());
}

// TextScript::Latin breaks out of the switch to the final return. Any value not listed also ends
// up as "latin".
const char* scriptName(vellumengine::TextScript script)
{
    switch (script) {
    case vellumengine::TextScript::EastAsian: return "east asian";
    case vellumengine::TextScript::Complex: return "complex";
    case vellumengine::TextScript::Latin: break;
    }
    return "latin";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const CorpusArguments arguments = CorpusArguments::parse(app.arguments().mid(1), QString());
    QTemporaryDir work;
    // With --keep, the copies, the prints and the converter's profile stay on disk after the run.
    work.setAutoRemove(!arguments.keep);
    const QString documents = work.filePath(QStringLiteral("documents"));
    const QString prints = work.filePath(QStringLiteral("prints"));
    QDir().mkpath(documents);
    QDir().mkpath(prints);

    QStringList copies;
    for (const QString& name : arguments.documents()) {
        const QString copy = documents + QLatin1Char('/') + name;
        // A copy that fails is skipped silently, so that document appears in no count. QFile::copy
        // does not overwrite an existing file.
        if (QFile::copy(arguments.corpus + QLatin1Char('/') + name, copy))
            copies << copy;
    }
    if (copies.isEmpty()) {
        std::fprintf(stderr, "no documents in %s\n", qPrintable(arguments.corpus));
        return 1;
    }

    // The document half, timed on each copy; the first call lists the system's fonts.
    const double firstStart = processorMs();
    // The first copy is read once here, with any failure ignored, only to measure the cost of
    // listing the system's fonts. The loop below reads it again, so its figure there is a warm
    // call.
    try {
        vellumengine::requestedFonts(copies.first().toStdString());
    } catch (const vellumengine::FontCheckFailed&) {
    }
    const double firstCall = processorMs() - firstStart;
    std::vector<Timed> timed;
    std::vector<std::vector<vellumengine::RequestedFont>> requested;
    // Indexed like copies; an empty entry means that document's fonts were found.
    std::vector<QString> failures(copies.size());
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const double start = processorMs();
        std::vector<vellumengine::RequestedFont> fonts;
        try {
            fonts = vellumengine::requestedFonts(copies[i].toStdString());
        } catch (const vellumengine::FontCheckFailed& e) {
            failures[i] = QString::fromStdString(e.what());
        }
        // A Timed entry and a font list are pushed even when the check failed. This keeps timed,
        // requested and failures aligned with copies, and it means failed documents still count in
        // the timing figures.
        timed.push_back({QFileInfo(copies[i]).fileName(), QFileInfo(copies[i]).size(), processorMs() - start});
        requested.push_back(std::move(fonts));
    }

    // One converter process prints every copy.
    QProcess office;
    // The converter's errors reach this program's stderr, and its standard output is discarded.
    office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    office.setStandardOutputFile(QProcess::nullDevice());
    // A single soffice run converts all copies. It uses a profile inside the work folder, not the
    // user's own.
    office.start(QStringLiteral("soffice"),
                 QStringList{QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                             QStringLiteral("--outdir"), prints} +
                     copies);
    // There is no time limit. A failed run is only reported; each document is then judged by
    // whether its PDF exists.
    if (!office.waitForFinished(-1) || office.exitCode() != 0)
        std::fprintf(stderr, "the converter ended with status %d\n", office.exitCode());

    int naming = 0, onlyMetric = 0, unknown = 0, missingFamilies = 0, printedNot = 0, checked = 0, notInPrint = 0;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QString name = QFileInfo(copies[i]).fileName();
        // A document whose fonts could not be found is skipped first, so it counts neither as
        // checked nor as not printed.
        if (!failures[i].isEmpty()) {
            std::printf("%s: not looked into: %s\n", qPrintable(name), qPrintable(failures[i]));
            continue;
        }
        // The converter names each print after the copy's name without its extension:
        // "report.docx" gives "report.pdf".
        const QString pdf = prints + QLatin1Char('/') + QFileInfo(copies[i]).completeBaseName() + QStringLiteral(".pdf");
        if (!QFileInfo::exists(pdf)) {
            std::printf("%s: not printed\n", qPrintable(name));
            ++printedNot;
            continue;
        }
        std::vector<vellumengine::FontUse> uses;
        std::vector<std::string> printed;
        try {
            uses = vellumengine::fontUses(requested[i], pdf.toStdString());
            printed = vellumengine::printedFamilies(pdf.toStdString());
        } catch (const vellumengine::FontCheckFailed& e) {
            std::printf("%s: print not read: %s\n", name.toUtf8().constData(), e.what());
            continue;
        }
        // Counts every document whose print was read, including those that name no missing family.
        ++checked;
        if (uses.empty())
            continue;
        ++naming;
        bool allMetric = true;
        std::printf("%s:", qPrintable(name));
        for (const vellumengine::FontUse& use : uses) {
            const auto font = std::find_if(requested[i].begin(), requested[i].end(),
                                           [&use](const auto& f) { return f.family == use.requested; });
            const bool inPrint = use.used.empty() ||
                std::find(printed.begin(), printed.end(), use.used) != printed.end();
            std::printf(" [%s (%s) -> %s%s%s]", use.requested.c_str(), scriptName(font->script),
                        use.used.empty() ? "unknown" : use.used.c_str(), use.metricCompatible ? ", same widths" : "",
                        inPrint ? "" : ", NOT IN THE PRINT");
            // A document adds to onlyMetric only if every one of its uses is metric-compatible.
            allMetric = allMetric && use.metricCompatible;
            // Each bool adds 0 or 1 to its counter.
            unknown += use.used.empty();
            notInPrint += !inPrint;
            ++missingFamilies;
        }
        std::printf("\n    print has:");
        for (const std::string& family : printed)
            std::printf(" %s;", family.c_str());
        std::printf("\n");
        onlyMetric += allMetric;
    }

    std::printf("\n%lld documents, %d checked against their print, %d not printed\n", (long long)copies.size(),
                checked, printedNot);
    std::printf("documents naming a family this system lacks: %d\n", naming);
    std::printf("  of those with only metric-compatible stand-ins: %d\n", onlyMetric);
    std::printf("missing families reported: %d, of those with the family used unknown: %d\n", missingFamilies, unknown);
    std::printf("reported stand-ins the print does not hold: %d\n", notInPrint);
    std::printf("first call (lists the system's fonts): %.2f ms\n", firstCall);
    std::vector<double> all;
    for (const Timed& t : timed)
        all.push_back(t.ms);
    printFigures("the document half, every document:", all);
    std::vector<Timed> bySize = timed;
    std::sort(bySize.begin(), bySize.end(), [](const Timed& a, const Timed& b) { return a.bytes < b.bytes; });
    // The shortest tenth always keeps at least one document: 25 documents keep 2, and 5 keep 1.
    bySize.resize(std::max<std::size_t>(1, bySize.size() / 10));
    std::vector<double> shortest;
    for (const Timed& t : bySize)
        shortest.push_back(t.ms);
    printFigures("the document half, the shortest tenth:", shortest);
    // timed is not empty here, because copies is not empty and every copy pushed one entry.
    const auto worst = std::max_element(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    std::printf("slowest: %s (%lld bytes)\n", qPrintable(worst->name), (long long)worst->bytes);
    return 0;
}
