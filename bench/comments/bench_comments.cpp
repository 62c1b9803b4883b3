// The pages of every corpus document that has comments, as the converter tool makes them,
// against LibreOffice's own default print of the document (soffice --convert-to pdf with
// no export options, then pdftoppm -r 96), which shows no comment. Prints per document and
// page the pixels that differ at all, those that differ by more than a quarter of the grey
// scale (ink where the other has none: a note icon, a comment margin), and the mean grey
// difference; then the totals.
//
// usage: vellumcast_bench_comments [corpus folder] [--only TEXT] [--tool PATH] [--keep]

#include "tests/support/GreyDifference.h"

#include "bench/CorpusBench.h"

#include "engine/package/PackageRelationships.h"
#include "engine/package/ZipPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

namespace {

// One stream for every report line; Qt::endl flushes after each line.
QTextStream out(stdout);

// Whether the package at path has a comments part: one that its main document part refers
// to as its comments.
bool hasComments(const QString& path)
{
    // Any exception from opening or reading the package counts as no comments, so unreadable files
    // are simply left out.
    try {
        const vellumengine::ZipPackage zip(path.toStdString());
        // 4u << 20 is 4 MiB, the cap on each relationships part read.
        constexpr std::uint64_t kLargest = 4u << 20;
        // The package-level relationships part is needed to find the main document; without it the
        // answer is false.
        const auto packageRelationships = zip.read(vellumengine::relationshipsPartOf(""), kLargest);
        if (!packageRelationships)
            return false;
        // For every target that relationshipTargets gives for /officeDocument, reads that part's
        // own relationships; the first part that has a /comments target answers true.
        for (const std::string& main : vellumengine::relationshipTargets(*packageRelationships, "", "/officeDocument")) {
            const auto relationships = zip.read(vellumengine::relationshipsPartOf(main), kLargest);
            if (relationships && !vellumengine::relationshipTargets(*relationships, main, "/comments").empty())
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Waits with no time limit; true only on a normal exit with status 0. The environment parameter
// lets the tool run with its own cache and temp folders.
bool runQuiet(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment =
                                                                         QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct PageDifference {
    qint64 differing = 0; // pixels whose colour differs at all
    qint64 inked = 0;     // pixels whose grey level differs by more than 64
    // Stays 255 when the pages cannot be compared, so such a page ranks as worst.
    double meanGrey = 255;
};

PageDifference compare(const QImage& ours, const QImage& theirs)
{
    PageDifference d;
    // When an image failed to load or the sizes differ, every pixel of the larger extent counts as
    // both differing and inked: 816×1056 against 800×1056 gives 861 696 for each.
    if (ours.isNull() || theirs.isNull() || ours.size() != theirs.size()) {
        d.differing = d.inked = qint64(qMax(ours.width(), theirs.width())) * qMax(ours.height(), theirs.height());
        return d;
    }
    // RGB32 on both sides makes the pixel words comparable whatever format each file loaded in,
    // for example an indexed GIF against a PNG.
    const QImage a = ours.convertToFormat(QImage::Format_RGB32);
    const QImage b = theirs.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == rb[x])
                continue;
            ++d.differing;
            // qGray folds the channels into one 0–255 level, and a gap over 64 counts as ink:
            // white 255 against grey 128 differs by 127.
            if (std::abs(qGray(ra[x]) - qGray(rb[x])) > 64)
                ++d.inked;
        }
    }
    d.meanGrey = meanGreyDifference(a, b);
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const CorpusArguments arguments = CorpusArguments::parse(app.arguments().mid(1), QStringLiteral(VELLUMCAST_TOOL_PATH));

    QTemporaryDir work;
    // With --keep the temporary folder survives the run so the pictures can be inspected.
    work.setAutoRemove(!arguments.keep);
    const QString cache = work.filePath(QStringLiteral("cache"));
    const QString tmp = work.filePath(QStringLiteral("tmp"));
    QDir().mkpath(cache);
    QDir().mkpath(tmp);
    // The tool gets its own XDG_CACHE_HOME and TMPDIR inside the work folder, so its cache starts
    // empty and is removed with the folder.
    QProcessEnvironment toolEnvironment = QProcessEnvironment::systemEnvironment();
    toolEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    toolEnvironment.insert(QStringLiteral("TMPDIR"), tmp);
    const QString sofficeProfile = QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("soffice"));

    // Only documents with a comments part are compared.
    QStringList documents;
    for (const QString& name : arguments.documents())
        if (hasComments(arguments.corpus + QLatin1Char('/') + name))
            documents << name;
    out << "Documents with comments in " << arguments.corpus << ": " << documents.size() << Qt::endl;
    out << "tool: " << arguments.tool << "; reference: soffice --convert-to pdf (no options), pdftoppm -r 96"
        << Qt::endl
        << Qt::endl;
    out << QStringLiteral("%1 %2 %3 %4 %5").arg(QStringLiteral("document"), -48).arg(QStringLiteral("page"), 5)
               .arg(QStringLiteral("differing"), 10).arg(QStringLiteral(">64 grey"), 9).arg(QStringLiteral("mean grey"), 10)
        << Qt::endl;

    qint64 pages = 0;
    qint64 identical = 0;
    qint64 inkedPages = 0;
    double worst = 0;
    for (const QString& name : documents) {
        const QString source = arguments.corpus + QLatin1Char('/') + name;
        const QString stem = QFileInfo(name).completeBaseName();
        const QString ours = work.filePath(QStringLiteral("ours/") + stem);
        const QString theirs = work.filePath(QStringLiteral("theirs/") + stem);
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        // Exit statuses of all three programs are ignored; a failure shows up as a page-count line
        // or missing rows.
        runQuiet(arguments.tool, {source, ours + QLatin1Char('/') + stem + QStringLiteral(".gif")}, toolEnvironment);
        runQuiet(QStringLiteral("soffice"), {sofficeProfile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                             QStringLiteral("pdf"), QStringLiteral("--outdir"), theirs, source});
        // The stem p gives files named p-1.png and so on, which the p-*.png filter below picks up
        // in page order.
        runQuiet(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                              theirs + QLatin1Char('/') + stem + QStringLiteral(".pdf"),
                                              theirs + QStringLiteral("/p")});
        const QStringList ourPages = FilesInPageOrder(ours, QStringLiteral("*.gif"));
        const QStringList theirPages = FilesInPageOrder(theirs, QStringLiteral("p-*.png"));
        // A count difference is reported, then only the shorter run of pages is compared pair by
        // pair: 3 pages against 2 compares pages 1 and 2.
        if (ourPages.size() != theirPages.size())
            out << stem << ": " << ourPages.size() << " pages, LibreOffice's print " << theirPages.size() << Qt::endl;
        for (qsizetype i = 0; i < qMin(ourPages.size(), theirPages.size()); ++i) {
            const PageDifference d = compare(QImage(ourPages[i]), QImage(theirPages[i]));
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(stem.left(48), -48)
                       .arg(i + 1, 5)
                       .arg(d.differing, 10)
                       .arg(d.inked, 9)
                       .arg(d.meanGrey, 10, 'f', 3)
                << Qt::endl;
            ++pages;
            // The bool adds as 0 or 1.
            identical += d.differing == 0;
            inkedPages += d.inked > 0;
            // worst includes the 255 of any page that could not be compared.
            worst = qMax(worst, d.meanGrey);
        }
    }
    out << Qt::endl
        << pages << " pages: " << identical << " identical, " << inkedPages
        << " with pixels more than 64 grey levels apart; worst mean grey difference "
        << QString::number(worst, 'f', 3) << Qt::endl;
    if (arguments.keep)
        out << "pictures kept in " << work.path() << Qt::endl;
    return 0;
}
