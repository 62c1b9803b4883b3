// The batch run of the real window (Form1 and BatchRun with the real embedded tool, engine
// and engine service) against the pipelines a user would script, side by side in one run.
//
//   short (default): 20 short documents (1 to 3 pages by the corpus's SOURCES.tsv) through
//       1. the batch run (one click, until its closing message), per document;
//       2. the cold pipeline, per document: soffice --headless --convert-to pdf, then
//          pdftoppm -r 96 -png, then ImageMagick convert of every page PNG to GIF;
//       3. the resident-listener pipeline: one soffice --accept listener started (and
//          warmed) beforehand, then per document unoconv to PDF through it, then the same
//          two steps.
//     Every side starts warm (profiles made by a first conversion that is not counted).
//   batch: the batch run of the short documents alone (for profiling it).
//   corpus: every .docx of the corpus through the batch run, without the engine service
//       (each tool starts LibreOffice in its own process) and with it: total time,
//       documents failed, services started, restarts, peak resident memory of the service.
//
// usage: vellumcast_bench_batch [short|batch|corpus] [corpus folder] [documents]
#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "filelist/FileListView.h"
#include "platform/EmbeddedPayload.h"
#include "tests/support/FakeDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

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
    documents.sort();
    if (documents.size() > count)
        documents.resize(count);
    return documents;
}

QStringList allDocuments(const QString& corpus)
{
    QStringList documents;
    for (const QFileInfo& file : QDir(corpus).entryInfoList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        documents << file.absoluteFilePath();
    return documents;
}

struct BatchFigures {
    double seconds = 0;
    qsizetype failed = 0;
    EngineService::Figures service;
};

BatchFigures runBatch(const QStringList& documents, const EmbeddedPayload& payload, const QString& out)
{
    FakeDialogs dialogs;
    Form1 form;
    BatchRun run(form, dialogs, payload);
    for (const QString& document : documents)
        form.ListView1->append(document);
    form.Option1->setChecked(true);
    form.Text1->setText(out);
    QSignalSpy done(&run, &BatchRun::finished);
    QElapsedTimer clock;
    clock.start();
    run.PushButton2_Click();
    done.wait(24 * 3600 * 1000);
    BatchFigures figures;
    figures.seconds = clock.nsecsElapsed() / 1e9;
    const QStringList lines = dialogs.texts().value(dialogs.texts().size() - 1).split(QLatin1Char('\n'));
    figures.failed = std::max<qsizetype>(0, lines.size() - 3);
    figures.service = run.engineService().figures();
    return figures;
}

bool runQuiet(const QString& program, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// pdftoppm -r 96, then ImageMagick's convert for every page.
void pdfToGifs(const QString& pdf, const QString& folder)
{
    const QString stem = folder + QStringLiteral("/page");
    runQuiet(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), pdf, stem});
    for (const QFileInfo& png : QDir(folder).entryInfoList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        runQuiet(QStringLiteral("/usr/bin/convert"),
                 {png.absoluteFilePath(), folder + QLatin1Char('/') + png.completeBaseName() + QStringLiteral(".gif")});
}

QString pdfName(const QString& folder, const QString& document)
{
    return folder + QLatin1Char('/') + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
}

double coldPipeline(const QStringList& documents, const QString& work, const QString& profile)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documents.size(); ++i) {
        const QString folder = work + QStringLiteral("/cold%1").arg(i);
        QDir().mkpath(folder);
        runQuiet(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + profile,
                                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                             QStringLiteral("pdf"), QStringLiteral("--outdir"), folder, documents[i]});
        pdfToGifs(pdfName(folder, documents[i]), folder);
    }
    return clock.nsecsElapsed() / 1e9;
}

const QString Connection = QStringLiteral("socket,host=127.0.0.1,port=2093;urp;StarOffice.ComponentContext");

bool unoconvToPdf(const QString& document, const QString& pdf)
{
    // The system's own Python (the one python3-uno is built for); --no-launch: never a
    // LibreOffice of unoconv's own, only the listener.
    return runQuiet(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("/usr/bin/unoconv"), QStringLiteral("--no-launch"), QStringLiteral("--connection"),
                     Connection, QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-o"), pdf, document});
}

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

void printBatch(const char* label, const BatchFigures& f, qsizetype documents)
{
    std::printf("%-28s %7.1f s total, %6.3f s per document, %lld failed", label, f.seconds, f.seconds / documents,
                (long long)f.failed);
    if (f.service.starts > 0)
        std::printf(", services started %d, restarts %d, service peak resident %.0f MiB", f.service.starts,
                    f.service.restarts, f.service.peakResidentKiB / 1024.0);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(payload);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("short");
    const QString corpus = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/work/shared/corpus");
    const int count = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 20;
    QTemporaryDir work;
    const EmbeddedPayload withService;
    const EmbeddedPayload withoutService(
        {{EmbeddedPayload::Tool, withService.load(EmbeddedPayload::Tool)},
         {EmbeddedPayload::Engine, withService.load(EmbeddedPayload::Engine)}});

    if (mode == QLatin1String("corpus")) {
        const QStringList documents = allDocuments(corpus);
        std::printf("corpus: %lld documents in %s\n", (long long)documents.size(), qPrintable(corpus));
        runBatch(documents.mid(0, 1), withService, work.path()); // warm profile and caches
        const QString before = work.filePath(QStringLiteral("before")), after = work.filePath(QStringLiteral("after"));
        QDir().mkpath(before);
        QDir().mkpath(after);
        printBatch("without the engine service:", runBatch(documents, withoutService, before), documents.size());
        printBatch("with the engine service:", runBatch(documents, withService, after), documents.size());
        return 0;
    }

    const QStringList documents = shortDocuments(corpus, count);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "no short documents in %s\n", qPrintable(corpus));
        return 2;
    }
    std::printf("%lld short documents (1 to 3 pages) from %s\n", (long long)documents.size(), qPrintable(corpus));
    if (mode == QLatin1String("batch")) {
        const QString warm = work.filePath(QStringLiteral("warm")), out = work.filePath(QStringLiteral("batch"));
        QDir().mkpath(warm);
        QDir().mkpath(out);
        runBatch(documents.mid(0, 1), withService, warm);
        printBatch("batch run (engine service):", runBatch(documents, withService, out), documents.size());
        return 0;
    }

    // Warm every side once (the listener may take long to start on a busy machine): the batch run's LibreOffice profile, soffice's profile, the listener.
    const QString profile = work.filePath(QStringLiteral("soffice-profile"));
    const QString listenerProfile = work.filePath(QStringLiteral("listener-profile"));
    const QString warm = work.filePath(QStringLiteral("warm"));
    QDir().mkpath(warm);
    runBatch(documents.mid(0, 1), withService, warm);
    coldPipeline(documents.mid(0, 1), warm, profile);
    // A first start on a new profile makes it and ends (status 81, "start me again"); the
    // launcher script would restart it, here the profile is made beforehand instead.
    const QString office = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    const QStringList officeArguments{QStringLiteral("-env:UserInstallation=file://") + listenerProfile,
                                      QStringLiteral("--headless"), QStringLiteral("--invisible"),
                                      QStringLiteral("--norestore")};
    runQuiet(office, officeArguments + QStringList{QStringLiteral("--terminate_after_init")});
    QProcess listener;
    listener.setStandardOutputFile(QProcess::nullDevice());
    listener.setStandardErrorFile(QProcess::nullDevice());
    listener.start(office, officeArguments + QStringList{QStringLiteral("--accept=") + Connection});
    bool listening = false;
    for (int attempt = 0; attempt < 240 && !listening; ++attempt) {
        listening = unoconvToPdf(documents[0], warm + QStringLiteral("/warm.pdf"));
        if (!listening)
            QThread::msleep(500);
    }

    const QString out = work.filePath(QStringLiteral("batch"));
    QDir().mkpath(out);
    const BatchFigures batch = runBatch(documents, withService, out);
    const double cold = coldPipeline(documents, work.path(), profile);
    const double resident = listening ? listenerPipeline(documents, work.path()) : 0;
    listener.terminate();
    listener.waitForFinished(10000);

    const double n = documents.size();
    printBatch("batch run (engine service):", batch, documents.size());
    std::printf("%-28s %7.1f s total, %6.3f s per document: batch run %.1f times faster\n", "cold pipeline:", cold,
                cold / n, cold / batch.seconds);
    if (listening)
        std::printf("%-28s %7.1f s total, %6.3f s per document: batch run %.1f times faster\n",
                    "resident-listener pipeline:", resident, resident / n, resident / batch.seconds);
    else
        std::printf("resident-listener pipeline: the listener did not answer (is unoconv installed?)\n");
    return 0;
}
