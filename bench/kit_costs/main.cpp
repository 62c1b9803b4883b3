// What LibreOffice itself costs per document, measured inside one warm LibreOfficeKit as
// the engine service holds it: the load (layout included), the PDF export the engine
// prints with, painting every page directly at 96 dpi (the other way to get pixels), and
// closing the document. Also the processor time of the whole process per document, all
// of LibreOffice's threads included, for load, export and close together.
//
// This is the floor under any front end that lays out pages with LibreOffice: the batch
// command cannot spend less per document than this, before it makes a single picture.
//
// usage: vellumcast_bench_kit_costs [corpus folder] [count]
//   Each document is taken twice; the second round is reported (the first warms the kit).

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include "bench/batch_speed/Pipelines.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processorSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Costs {
    double load = 0;
    double pdf = 0;
    double paint = 0;
    double close = 0;
    double processor = 0; // load, export and close, every thread
};

constexpr const char* kLoadOptions = "EnableMacrosExecution=false,MacroSecurityLevel=3";
constexpr const char* kPdfOptions = R"({"Quality":{"type":"long","value":"90"}})";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shared/corpus");
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    const QStringList documents = shortDocuments(corpus, count);
    QTemporaryDir work;
    // As in the engine: LibreOffice finds no helper program to start.
    const QString noPrograms = work.filePath(QStringLiteral("path"));
    QDir().mkpath(noPrograms);
    ::setenv("PATH", noPrograms.toLocal8Bit().constData(), 1);
    const std::string profile = "file://" + work.filePath(QStringLiteral("profile")).toStdString();
    const std::string pdf = "file://" + work.filePath(QStringLiteral("print.pdf")).toStdString();

    std::unique_ptr<lok::Office> kit(lok::lok_cpp_init(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR, profile.c_str()));
    if (!kit) {
        std::fprintf(stderr, "cannot start LibreOfficeKit\n");
        return 1;
    }

    Costs total;
    int measured = 0;
    std::vector<unsigned char> pixels;
    for (int round = 0; round < 2; ++round) {
        for (const QString& document : documents) {
            const std::string url = "file://" + document.toStdString();
            const double processorBefore = processorSeconds();
            Costs c;
            Clock::time_point start = Clock::now();
            std::unique_ptr<lok::Document> doc(kit->documentLoad(url.c_str(), kLoadOptions));
            if (!doc)
                continue; // refused by the kit: the engine gives such documents to a fresh LibreOffice
            c.load = msSince(start);
            start = Clock::now();
            doc->saveAs(pdf.c_str(), "pdf", kPdfOptions);
            c.pdf = msSince(start);
            const double processorPrinted = processorSeconds();

            start = Clock::now();
            doc->initializeForRendering(nullptr);
            long width = 0;
            long height = 0;
            doc->getDocumentSize(&width, &height); // every page, one under the other, in twips
            const int pixelWidth = int(width / 15);  // 96 dpi: 15 twips a pixel
            const int pixelHeight = int(height / 15);
            pixels.assign(std::size_t(pixelWidth) * pixelHeight * 4, 0);
            doc->paintTile(pixels.data(), pixelWidth, pixelHeight, 0, 0, width, height);
            c.paint = msSince(start);
            const double processorPainted = processorSeconds();

            start = Clock::now();
            doc.reset();
            c.close = msSince(start);
            c.processor = (processorPrinted - processorBefore + processorSeconds() - processorPainted) * 1000;
            if (round == 1) {
                std::printf("%-48s load %5.0f  pdf %4.0f  paint %4.0f  close %4.0f  processor %5.0f ms\n",
                            qPrintable(document.section(QLatin1Char('/'), -1)), c.load, c.pdf, c.paint, c.close,
                            c.processor);
                total.load += c.load;
                total.pdf += c.pdf;
                total.paint += c.paint;
                total.close += c.close;
                total.processor += c.processor;
                ++measured;
            }
        }
    }
    if (measured == 0)
        return 1;
    std::printf("per document (%d in a warm kit): load %.0f ms, PDF export %.0f ms, painting the pages %.0f ms, "
                "closing %.0f ms; processor time for load, export and close %.0f ms\n",
                measured, total.load / measured, total.pdf / measured, total.paint / measured, total.close / measured,
                total.processor / measured);
    std::fflush(stdout);
    // LibreOfficeKit cannot be started twice nor always ended cleanly: leave at once.
    std::_Exit(0);
}
