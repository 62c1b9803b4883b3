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
#include "tests/support/FakeShell.h"
#include "bench/batch_speed/Pipelines.h"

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

struct BatchFigures {
    double seconds = 0;
    qsizetype failed = 0;
    EngineService::Figures service;
};

BatchFigures runBatch(const QStringList& documents, const EmbeddedPayload& payload, const QString& out)
{
    FakeDialogs dialogs;
    FakeShell shell;
    Form1 form;
    BatchRun run(form, dialogs, shell, payload);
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
    Listener listener(listenerProfile, documents[0], warm);
    const bool listening = listener.listening();

    const QString out = work.filePath(QStringLiteral("batch"));
    QDir().mkpath(out);
    const BatchFigures batch = runBatch(documents, withService, out);
    const double cold = coldPipeline(documents, work.path(), profile);
    const double resident = listening ? listenerPipeline(documents, work.path()) : 0;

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
