// What deciding that a page is up to date costs: the converter tool makes the pages of
// corpus documents, then every page is looked at many times over (its file in the page
// cache, as in a nightly run over pages read before) with the mark alone (LookAt) and with
// the mark and the walk of the GIF to its trailer (LookAtWhole, what --skip-up-to-date
// does), and with the mark and the picture read for the report (LookAtPicture: its size, and
// whether it is one colour, which decodes it up to its second colour). Prints microseconds per
// page for each, and the page sizes.
//
// usage: vellumcast_bench_up_to_date [corpus folder] [--only TEXT] [--tool PATH] [--keep]
//   without --only, the documents whose names hold "poi_stress010" (180 pages)

#include "conversion/PageMarks.h"

#include "bench/CorpusBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

constexpr int kRounds = 20;

// Microseconds per page of look(page) over every page, the median of kRounds rounds.
template <typename Look>
double microsecondsPerPage(const QStringList& pages, Look look, int& found)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        found = 0;
        QElapsedTimer clock;
        clock.start();
        for (const QString& page : pages)
            found += look(page);
        rounds.push_back(double(clock.nsecsElapsed()) / 1000.0 / double(pages.size()));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CorpusArguments arguments = CorpusArguments::parse(app.arguments().mid(1), QStringLiteral(VELLUMCAST_TOOL_PATH));
    if (arguments.only.isEmpty())
        arguments.only = QStringLiteral("poi_stress010");

    QTemporaryDir work;
    work.setAutoRemove(!arguments.keep);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    QStringList pages;
    for (const QString& name : arguments.documents()) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString folder = work.filePath(stem);
        QDir().mkpath(folder);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(arguments.tool, {arguments.corpus + QLatin1Char('/') + name, folder + QLatin1Char('/') + stem + ".gif"});
        tool.waitForFinished(-1);
        pages += FilesInPageOrder(folder, QStringLiteral("*.gif"));
    }
    if (pages.isEmpty()) {
        out << "no pages made from the documents holding \"" << arguments.only << "\" in " << arguments.corpus << Qt::endl;
        return 1;
    }
    qint64 bytes = 0;
    for (const QString& page : pages)
        bytes += QFileInfo(page).size();

    int marked = 0;
    int whole = 0;
    const double markOnly = microsecondsPerPage(pages, [](const QString& p) { return LookAt(p).mark ? 1 : 0; }, marked);
    const double walked = microsecondsPerPage(pages, [](const QString& p) { return LookAtWhole(p).whole ? 1 : 0; }, whole);
    out << pages.size() << " pages of " << arguments.only << " (" << bytes / pages.size() << " bytes each on average)"
        << Qt::endl;
    out << "mark alone:            " << QString::number(markOnly, 'f', 1) << " us per page (" << marked << " marked)"
        << Qt::endl;
    out << "mark and whole GIF:    " << QString::number(walked, 'f', 1) << " us per page (" << whole << " whole)"
        << Qt::endl;
    out << "the walk adds:         " << QString::number(walked - markOnly, 'f', 1) << " us per page" << Qt::endl;
    int blank = 0;
    const double pictured = microsecondsPerPage(
        pages, [](const QString& p) { const MarkedFile f = LookAtPicture(p); return f.picture && f.picture->oneColour ? 1 : 0; },
        blank);
    out << "mark and picture:      " << QString::number(pictured, 'f', 1) << " us per page (" << blank << " blank)"
        << Qt::endl;
    return 0;
}
