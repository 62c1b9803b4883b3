/*
 * Builds the document lists for the batch benchmarks and times two scripted conversion pipelines
 * that turn documents into per-page GIFs. coldPipeline starts soffice afresh for each document.
 * listenerPipeline instead hands each document through unoconv to a LibreOffice already running,
 * so a Listener that reports listening must exist for as long as it runs. Both pipelines end in
 * pdfToGifs, which rasterises the PDF with pdftoppm and converts every page PNG with ImageMagick.
 * Every external program runs through runQuiet with its output discarded.
 */
#include "bench/batch_speed/Pipelines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

// Reads SOURCES.tsv line by line as tab-separated fields: field 0 is the file name, field 5 must
// not be "broken", and field 6 is a page count that must be 1 to 3. Rows with fewer than seven
// fields, and the header (whose text toInt turns into 0), never qualify. An unreadable file gives
// an empty list.
QStringList shortDocuments(const QString& corpus, int count)
{
    QStringList documents;
    QFile sources(corpus + QStringLiteral("/SOURCES.tsv"));
    if (sources.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : sources.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            const int pages = fields.value(6).toInt();
            if (fields.size() > 6 && pages >= 1 && pages <= 3 && fields.value(5) != "broken")
                documents << corpus + QLatin1Char('/') + QString::fromUtf8(fields[0]);
        }
    }
    // Sorting before cutting makes the chosen subset depend on names alone, not on row order; for
    // example, 45 matches with count 20 keep the first 20 by path.
    documents.sort();
    if (documents.size() > count)
        documents.resize(count);
    return documents;
}

QStringList allDocuments(const QString& corpus)
{
    QStringList documents;
    // Only regular files matching *.docx directly in the folder are listed, by name; subfolders
    // are not searched.
    for (const QFileInfo& file : QDir(corpus).entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        documents << file.absoluteFilePath();
    return documents;
}

// True only if the program starts, finishes within timeoutMs, exits normally rather than by a
// signal, and returns 0. A program that cannot start also gives false, because waitForFinished
// fails.
bool runQuiet(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// pdftoppm -r 96, then ImageMagick's convert for every page.
static void pdfToGifs(const QString& pdf, const QString& folder)
{
    const QString stem = folder + QStringLiteral("/page");
    // The result is ignored: if the PDF is missing, no PNG appears and the loop below does
    // nothing.
    runQuiet(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), pdf, stem});
    // Each page PNG gets a GIF with the same base name beside it, for example page-1.png to
    // page-1.gif.
    for (const QFileInfo& png : QDir(folder).entryInfoList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        runQuiet(QStringLiteral("/usr/bin/convert"),
                 {png.absoluteFilePath(), folder + QLatin1Char('/') + png.completeBaseName() + QStringLiteral(".gif")});
}

// Follows soffice's output naming, with only the last extension replaced: report.v2.docx becomes
// folder/report.v2.pdf.
static QString pdfName(const QString& folder, const QString& document)
{
    return folder + QLatin1Char('/') + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
}

// Timing covers folder creation and all steps for every document. Step results are not checked, so
// a failed conversion still adds its time. The per-document folders cold0, cold1, … keep page
// files apart.
double coldPipeline(const QStringList& documents, const QString& work, const QString& profile)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documents.size(); ++i) {
        const QString folder = work + QStringLiteral("/cold%1").arg(i);
        QDir().mkpath(folder);
        // Reusing a profile that a warm-up run already created keeps first-start profile creation
        // out of the timing.
        runQuiet(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + profile,
                                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                             QStringLiteral("pdf"), QStringLiteral("--outdir"), folder, documents[i]});
        pdfToGifs(pdfName(folder, documents[i]), folder);
    }
    // Nanoseconds over 1e9 give seconds, for example 12 500 000 000 ns gives 12.5.
    return clock.nsecsElapsed() / 1e9;
}

// The listener's --accept and unoconv's --connection share this string, so both use the same host
// and port.
static const QString Connection = QStringLiteral("socket,host=127.0.0.1,port=2093;urp;StarOffice.ComponentContext");

// Listener treats an exit with 0 as proof that the office answers.
static bool unoconvToPdf(const QString& document, const QString& pdf)
{
    // The system's own Python (the one python3-uno is built for); --no-launch: never a
    // LibreOffice of unoconv's own, only the listener.
    return runQuiet(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("/usr/bin/unoconv"), QStringLiteral("--no-launch"), QStringLiteral("--connection"),
                     Connection, QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-o"), pdf, document});
}

Listener::Listener(const QString& profile, const QString& warmDocument, const QString& warmFolder)
{
    // A first start on a new profile makes it and ends (status 81, "start me again"); the
    // launcher script would restart it, here the profile is made beforehand instead.
    const QString office = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    const QStringList officeArguments{QStringLiteral("-env:UserInstallation=file://") + profile,
                                      QStringLiteral("--headless"), QStringLiteral("--invisible"),
                                      QStringLiteral("--norestore")};
    // This runs to its end, within runQuiet's timeout, before the listening office starts; its
    // result is ignored.
    runQuiet(office, officeArguments + QStringList{QStringLiteral("--terminate_after_init")});
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(office, officeArguments + QStringList{QStringLiteral("--accept=") + Connection});
    // Polls by converting warmDocument, up to 240 tries half a second apart (about two minutes of
    // sleep plus the attempts themselves). The first success both proves the listener answers and
    // warms it. If every try fails, listening_ stays false.
    for (int attempt = 0; attempt < 240 && !listening_; ++attempt) {
        listening_ = unoconvToPdf(warmDocument, warmFolder + QStringLiteral("/warm.pdf"));
        if (!listening_)
            QThread::msleep(500);
    }
}

Listener::~Listener()
{
    // Asks the office to end, waits up to 10 s, and then the QProcess member is destroyed.
    process_.terminate();
    process_.waitForFinished(10000);
}

// Needs a running Listener on Connection. unoconv's result is unchecked, so a failed document
// leaves no PDF and adds no pages. The listener0, listener1, … folders stay apart from the cold
// pipeline's folders in the same work path.
double listenerPipeline(const QStringList& documents, const QString& work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documents.size(); ++i) {
        const QString folder = work + QStringLiteral("/listener%1").arg(i);
        QDir().mkpath(folder);
        const QString pdf = pdfName(folder, documents[i]);
        unoconvToPdf(documents[i], pdf);
        pdfToGifs(pdf, folder);
    }
    return clock.nsecsElapsed() / 1e9;
}

