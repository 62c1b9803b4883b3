// What printing costs LibreOffice in the engine's process, per document, in processor time
// (the process's own and its children's: LibreOffice's converter, where one is started):
// the converter's way inside the kit's process ("desktop", the engine's route) or
// LibreOfficeKit's documentLoad with documents with comments or tracked changes handed to
// the converter ("kit", the engine's route where LibreOffice lacks what the first needs).
// Documents are printed as an engine service prints them (LibreOffice started with every
// font), each round in the same order; the median over the rounds after the first is
// printed. Then what a document that embeds a font costs each way it can be kept from other
// documents: printed warm and LibreOffice started afresh after it (its end and start
// measured here, and the first document after the start beside a warm one), or printed by
// the converter, a fresh LibreOffice.
//
// usage: vellumcast_bench_office_routes desktop|kit [rounds] [document...]
//   Built-in documents: a short one, the same with a comment, the same with a tracked
//   insertion, a 30-page one; given documents are copied into a private folder first.
#include "engine/office/LibreOffice.h"
#include "engine/office/OfficeConverter.h"
#include "engine/office/OfficeProfile.h"
#include "tests/converter_tool/OfficeRouteFixtures.h"
#include "tests/support/DocxBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuMs()
{
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    return ms(self) + ms(children);
}

double measured(const std::function<void()>& work)
{
    const double before = cpuMs();
    work();
    return cpuMs() - before;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2 || (arguments[1] != QLatin1String("desktop") && arguments[1] != QLatin1String("kit"))) {
        std::fprintf(stderr, "usage: vellumcast_bench_office_routes desktop|kit [rounds] [document...]\n");
        return 2;
    }
    const bool kit = arguments[1] == QLatin1String("kit");
    const int rounds = arguments.size() > 2 ? std::max(2, arguments[2].toInt()) : 5;

    QTemporaryDir work;
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(40);
    std::vector<std::pair<QString, QByteArray>> documents = {
        {QStringLiteral("short"), DocxBuilder().text(text).build()},
        {QStringLiteral("short with a comment"), DocxBuilder().text(text).comment(QStringLiteral("A note")).build()},
        {QStringLiteral("short with a tracked insertion"),
         DocxBuilder().text(text).trackedInsertion(QStringLiteral("Ann")).build()},
        {QStringLiteral("30 pages"), DocxBuilder().pages(30).build()},
    };
    for (int i = 3; i < arguments.size(); ++i) {
        QFile in(arguments[i]);
        if (in.open(QIODevice::ReadOnly))
            documents.emplace_back(QFileInfo(arguments[i]).completeBaseName(), in.readAll());
    }
    std::vector<QString> paths;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        paths.push_back(work.filePath(QStringLiteral("d%1.docx").arg(i)));
        officeroutes::write(paths.back(), documents[i].second);
    }
    const QString embeds = work.filePath(QStringLiteral("embeds.docx"));
    officeroutes::write(embeds, officeroutes::familyDocument(QStringLiteral("embedRegular")));

    if (kit)
        vellumengine::lookUpOfficeInternalsWith([](const std::string&, const char*) -> void* { return nullptr; });
    const double start = measured([] { vellumengine::startServing(); });
    std::map<std::size_t, std::vector<double>> costs;
    double firstAfterStart = 0;
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string pdf = work.filePath(QStringLiteral("print.pdf")).toStdString();
            const double ms = measured([&] {
                vellumengine::printToPdf(paths[i].toStdString(), pdf, true);
                vellumengine::closePrintedDocument();
            });
            if (round == 0 && i == 0)
                firstAfterStart = ms;
            if (round > 0)
                costs[i].push_back(ms);
        }

    std::printf("route: %s (processor time, ms; median of %d rounds)\n", kit ? "kit" : "desktop", rounds - 1);
    for (std::size_t i = 0; i < paths.size(); ++i)
        std::printf("  %-34s %8.1f\n", qPrintable(documents[i].first), median(costs[i]));
    std::printf("  %-34s %8.1f\n", "comment / short", median(costs[1]) / median(costs[0]));

    // A document that embeds a font: by the converter, then printed warm and LibreOffice
    // ended (a service then starts afresh: its start is the one measured above).
    const vellumengine::OfficeProfile profile;
    const auto converterProfile = profile.privateCopy();
    const double converter = measured([&] {
        vellumengine::convertWithLibreOffice(embeds.toStdString(), work.filePath(QStringLiteral("c.pdf")).toStdString(),
                                             converterProfile->url());
    });
    const double warm = measured([&] {
        vellumengine::printToPdf(embeds.toStdString(), work.filePath(QStringLiteral("w.pdf")).toStdString(), true);
        vellumengine::closePrintedDocument();
    });
    const double end = measured([] { vellumengine::shutdownLibreOffice(); });
    std::printf("embedded fonts:\n");
    std::printf("  %-34s %8.1f\n", "by the converter (a child)", converter);
    std::printf("  %-34s %8.1f\n", "printed warm", warm);
    std::printf("  %-34s %8.1f\n", "LibreOffice ended", end);
    std::printf("  %-34s %8.1f\n", "LibreOffice started", start);
    std::printf("  %-34s %8.1f\n", "first short document after a start", firstAfterStart);
    std::printf("  %-34s %8.1f\n", "  (warm)", median(costs[0]));
    return 0;
}
