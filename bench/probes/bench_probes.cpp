// What the engine's package probes cost per document in processor time, on the corpus's
// short documents (1 to 3 pages by its SOURCES.tsv) or on every document: the format check
// (identifyDocument: the whole package inflated once, the content-type list read), the
// probe for comments and tracked changes (needsFreshLibreOffice, run by the engine service
// on every document) and the East Asian text probe (mayNeedEastAsianFonts, run by the tool
// before LibreOffice starts). Each document is probed many times over, its file in the page
// cache; the median of the rounds is taken. Prints per document the answers and the
// microseconds of each probe, then the median, mean and largest over the documents, and
// what reading LibreOffice's version from its configuration costs a process once.
//
// usage: vellumcast_bench_probes [short|corpus] [corpus folder] [rounds]

#include "bench/batch_speed/Pipelines.h"

#include "engine/package/DocumentFormat.h"
#include "engine/package/DocumentParts.h"
#include "engine/package/EastAsianText.h"
#include "engine/office/OfficeProfile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

namespace {

double processorMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The median processor time of probe() over `rounds` rounds, in microseconds.
template <typename Probe>
double medianMicroseconds(int rounds, Probe probe)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = processorMicroseconds();
        probe();
        times.push_back(processorMicroseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Summary {
    std::vector<double> values;
    void print(const char* name)
    {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double v : values)
            sum += v;
        std::printf("%-22s median %8.1f us   mean %8.1f us   largest %8.1f us\n", name, values[values.size() / 2],
                    sum / double(values.size()), values.back());
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("short");
    const QString corpus = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/work/shared/corpus");
    const int rounds = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 50;
    const QStringList documents = mode == QLatin1String("corpus") ? allDocuments(corpus) : shortDocuments(corpus, 1000);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "no documents in %s\n", qPrintable(corpus));
        return 1;
    }
    std::printf("%lld %s documents from %s, %d rounds each (processor time, median of the rounds)\n",
                (long long)documents.size(), mode == QLatin1String("corpus") ? "" : "short", qPrintable(corpus),
                rounds);
    std::printf("%-52s %6s %6s %9s %9s %9s\n", "document", "fresh", "cjk", "format", "fresh", "cjk");

    Summary format, fresh, eastAsian, probes;
    for (const QString& document : documents) {
        const std::string path = document.toStdString();
        bool accepted = true;
        vellumengine::DocumentFormat kind = vellumengine::DocumentFormat::WordProcessingML;
        const double formatTime = medianMicroseconds(rounds, [&] {
            try {
                kind = vellumengine::identifyDocument(path).format;
            } catch (const std::exception&) {
                accepted = false;
            }
        });
        bool needsFresh = false;
        const double freshTime = medianMicroseconds(rounds, [&] { needsFresh = vellumengine::needsFreshLibreOffice(path); });
        bool cjk = false;
        const double eastAsianTime =
            medianMicroseconds(rounds, [&] { cjk = vellumengine::mayNeedEastAsianFonts(path, kind); });
        std::printf("%-52s %6s %6s %9.1f %9.1f %9.1f%s\n", qPrintable(QFileInfo(document).fileName()),
                    needsFresh ? "yes" : "no", cjk ? "yes" : "no", formatTime, freshTime, eastAsianTime,
                    accepted ? "" : "  (refused)");
        format.values.push_back(formatTime);
        fresh.values.push_back(freshTime);
        eastAsian.values.push_back(eastAsianTime);
        probes.values.push_back(freshTime + eastAsianTime);
    }
    std::printf("\n");
    format.print("format check");
    fresh.print("comments and changes");
    eastAsian.print("east asian text");
    probes.print("both probes");

    // Once per process of the tool or the engine service: LibreOffice's version, read from
    // its installation's configuration (main.xcd, about 2 MB) for the profile's settings.
    std::string version;
    const double versionTime = medianMicroseconds(std::max(1, rounds / 5), [&] {
        version = vellumengine::installedOfficeVersion();
    });
    std::printf("%-22s %8.1f us once per process (%s)\n", "LibreOffice's version", versionTime,
                version.empty() ? "not found" : version.c_str());
    return 0;
}
