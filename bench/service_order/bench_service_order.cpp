// Whether a page made through the engine service depends on the documents the same
// service converted before it. Converts every document of a corpus with the tool alone (a
// fresh LibreOffice each), then through one engine service in name order, then through
// another one in reverse name order, and compares every page of the service's runs with
// the tool alone, pixel for pixel. Prints the documents whose pages differ, the number of
// differing pages in each order (the target is none), the wall time of each pass, how
// often each service started afresh, and what each service left in its temporary folder.
//
// usage: vellumcast_bench_service_order [corpus folder] [--only TEXT] [--tool PATH] [--service PATH] [--keep]

#include "tests/support/GreyDifference.h"

#include "bench/CorpusBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

// The GIFs of a document in page order.
QStringList pagesIn(const QString& folder)
{
    return FilesInPageOrder(folder, QStringLiteral("*.gif"));
}

int runTool(const QString& tool, const QString& document, const QString& gif, const QProcessEnvironment& environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(tool, {document, gif});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

struct Pass {
    QString name;
    double seconds = 0;
    int differingPages = 0;
    int comparedPages = 0;
    QStringList differingDocuments;
    int restarts = 0;
    QStringList leftInTemporaryFolder;
};

// The pages of a document that differ between two folders of its GIFs (a page missing on
// one side differs); also counts the pages compared.
int differingPages(const QString& folder, const QString& reference, int& compared, double& worstGrey)
{
    const QStringList ours = pagesIn(folder), theirs = pagesIn(reference);
    const int pages = int(std::max(ours.size(), theirs.size()));
    int differing = 0;
    for (int i = 0; i < pages; ++i) {
        ++compared;
        const QImage a = i < ours.size() ? QImage(ours[i]) : QImage();
        const QImage b = i < theirs.size() ? QImage(theirs[i]) : QImage();
        if (a.isNull() || b.isNull()
            || a.convertToFormat(QImage::Format_RGB32) != b.convertToFormat(QImage::Format_RGB32)) {
            ++differing;
            worstGrey = std::max(worstGrey, meanGreyDifference(a, b));
        }
    }
    return differing;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const CorpusArguments arguments = CorpusArguments::parse(app.arguments().mid(1), QStringLiteral(VELLUMCAST_TOOL_PATH), QStringLiteral(VELLUMCAST_SERVICE_PATH));
    const QString& corpus = arguments.corpus;
    const QString& tool = arguments.tool;
    const QString& service = arguments.service;
    const bool keep = arguments.keep;

    const QStringList documents = arguments.documents();
    if (documents.isEmpty()) {
        out << "no documents in " << corpus << Qt::endl;
        return 1;
    }

    QTemporaryDir work;
    work.setAutoRemove(!keep);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELLUMCAST_ENGINE_SERVICE"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TMPDIR"), work.filePath(QStringLiteral("tmp")));
    QDir().mkpath(work.filePath(QStringLiteral("cache")));
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));

    out << "tool: " << tool << "\nservice: " << service << "\ncorpus: " << corpus << " (" << documents.size()
        << " documents)\n\n";
    out.flush();

    // The reference: each document by the tool alone, its profile warm as a user's is.
    const QString first = corpus + QLatin1Char('/') + documents.first();
    runTool(tool, first, work.filePath(QStringLiteral("warm.gif")), environment);
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : documents) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString folder = work.filePath(QStringLiteral("alone/") + stem);
        QDir().mkpath(folder);
        runTool(tool, corpus + QLatin1Char('/') + name, folder + QLatin1Char('/') + stem + QStringLiteral(".gif"),
                environment);
    }
    const double aloneSeconds = clock.nsecsElapsed() / 1e9;

    QList<Pass> passes;
    for (const QString& order : {QStringLiteral("name order"), QStringLiteral("reverse order")}) {
        Pass pass;
        pass.name = order;
        QStringList sequence = documents;
        if (order.startsWith(QLatin1String("reverse")))
            std::reverse(sequence.begin(), sequence.end());
        const QString tag = order.section(QLatin1Char(' '), 0, 0);

        // One service for the pass, in its own private folder, as a batch run starts it.
        const QString folder = work.filePath(QStringLiteral("service-") + tag);
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment serviceEnvironment = environment;
        serviceEnvironment.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
        QProcess serviceProcess;
        serviceProcess.setProcessEnvironment(serviceEnvironment);
        serviceProcess.setStandardErrorFile(QProcess::nullDevice());
        clock.restart();
        serviceProcess.start(service, {folder});
        if (!serviceProcess.waitForReadyRead(120000) || !serviceProcess.readLine().startsWith("ready")) {
            out << "the engine service " << service << " did not start" << Qt::endl;
            return 1;
        }
        QProcessEnvironment toolEnvironment = environment;
        toolEnvironment.insert(QStringLiteral("VELLUMCAST_ENGINE_SERVICE"), folder + QStringLiteral("/socket"));
        for (const QString& name : sequence) {
            const QString stem = QFileInfo(name).completeBaseName();
            const QString pages = work.filePath(tag + QLatin1Char('/') + stem);
            QDir().mkpath(pages);
            runTool(tool, corpus + QLatin1Char('/') + name, pages + QLatin1Char('/') + stem + QStringLiteral(".gif"),
                    toolEnvironment);
        }
        pass.seconds = clock.nsecsElapsed() / 1e9;
        serviceProcess.closeWriteChannel();
        serviceProcess.waitForFinished(120000);
        for (const QByteArray& line : serviceProcess.readAllStandardOutput().split('\n'))
            if (line.startsWith("restarting"))
                ++pass.restarts;
        QDirIterator left(folder + QStringLiteral("/tmp"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (left.hasNext())
            pass.leftInTemporaryFolder << QDir(folder + QStringLiteral("/tmp")).relativeFilePath(left.next());

        out << "Through one service in " << order << ", pages differing from the tool alone:\n";
        for (const QString& name : sequence) {
            const QString stem = QFileInfo(name).completeBaseName();
            double worst = 0;
            const int differing = differingPages(work.filePath(tag + QLatin1Char('/') + stem),
                                                 work.filePath(QStringLiteral("alone/") + stem), pass.comparedPages, worst);
            if (differing) {
                pass.differingPages += differing;
                pass.differingDocuments << name;
                out << "  " << name << ": " << differing << " pages, worst mean grey difference "
                    << QString::number(worst, 'f', 2) << "\n";
            }
        }
        out.flush();
        passes << pass;
    }

    out << "\nThe tool alone: " << QString::number(aloneSeconds, 'f', 1) << " s for " << documents.size()
        << " documents\n";
    for (const Pass& pass : passes)
        out << "Through one service in " << pass.name << ": " << pass.differingPages << " of " << pass.comparedPages
            << " pages differ (" << pass.differingDocuments.size() << " documents), "
            << QString::number(pass.seconds, 'f', 1) << " s, " << pass.restarts << " fresh starts; left in its "
            << "temporary folder: " << (pass.leftInTemporaryFolder.isEmpty() ? QStringLiteral("nothing")
                                                                             : pass.leftInTemporaryFolder.join(QStringLiteral(", ")))
            << "\n";
    if (keep)
        out << "\nFiles kept in " << work.path() << "\n";
    return 0;
}
