// Measures how long the UI thread stalls during a batch run of the real window over a
// folder of documents with the real embedded converter tool.
//
//     build/bench/ui_stall/ui_stall [corpus folder] [max documents]
//
// A 5 ms timer ticks on the UI thread for the whole run; a stall is the time by which a
// tick comes later than due. Prints the longest stall, the 99th percentile and the run's
// length. Two figures tell the program's own share from the machine's noise: the CPU time
// the UI thread itself used within the longest stall and within any one tick gap (a
// stall the thread did not spend computing is time the system gave to other processes,
// such as the converter), and the longest stall of an idle period before the run.
// Runs with whatever platform plugin is set (offscreen works).
#include "app/Form1.h"
#include "app/TextProgressBar.h"
#include "conversion/BatchRun.h"
#include "filelist/FileListView.h"
#include "platform/EmbeddedPayload.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Gap {
    qint64 stallNs; // how much later than due the tick came
    qint64 cpuNs;   // CPU time the UI thread used since the tick before
    friend bool operator<(const Gap& a, const Gap& b) { return a.stallNs < b.stallNs; }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(payload);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shared/corpus");
    const int limit = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

    QStringList documents;
    for (const QFileInfo& file : QDir(corpus).entryInfoList({"*.docx"}, QDir::Files, QDir::Name))
        documents << file.absoluteFilePath();
    if (limit > 0 && documents.size() > limit)
        documents.resize(limit);
    if (documents.isEmpty()) {
        std::fprintf(stderr, "no .docx documents in %s\n", qPrintable(corpus));
        return 2;
    }
    QTemporaryDir out;

    FakeDialogs dialogs; // message boxes never open; the closing message is kept
    EmbeddedPayload payload;
    FakeShell shell;      // nothing is opened from it
    Form1 form;
    BatchRun run(form, dialogs, shell, payload);
    QObject::connect(form.PushButton2, &QPushButton::clicked, &run, &BatchRun::PushButton2_Click);
    for (const QString& document : documents)
        form.ListView1->append(document);
    form.Option1->setChecked(true);
    form.Text1->setText(out.path());
    form.show();

    constexpr qint64 TickMs = 5;
    constexpr int IdleMs = 5000;
    QList<Gap> gaps;
    qint64 idleLongestNs = 0;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    bool idle = false;
    bool running = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 stall = std::max<qint64>(0, now - lastTick - TickMs * 1000000);
        if (running)
            gaps.append({stall, cpu - lastCpu});
        else if (idle)
            idleLongestNs = std::max(idleLongestNs, stall);
        lastTick = now;
        lastCpu = cpu;
    });

    QElapsedTimer runClock;
    int notConverted = 0;
    QObject::connect(&run, &BatchRun::documentsDone, [&](const RunSummary& summary) { notConverted = summary.notConverted; });
    QObject::connect(&run, &BatchRun::finished, [&] {
        running = false;
        const qint64 runMs = runClock.elapsed();
        ticker.stop();
        std::sort(gaps.begin(), gaps.end());
        const auto ms = [](qint64 ns) { return ns / 1e6; };
        const Gap longest = gaps.isEmpty() ? Gap{0, 0} : gaps.last();
        const qint64 p99 = gaps.isEmpty() ? 0 : gaps[qsizetype(gaps.size() * 0.99)].stallNs;
        qint64 busiest = 0;
        for (const Gap& gap : gaps)
            busiest = std::max(busiest, gap.cpuNs);
        const QString closing = dialogs.texts().value(dialogs.texts().size() - 1);
        std::printf("documents:          %lld\n", (long long)documents.size());
        std::printf("run length:         %.1f s\n", runMs / 1000.0);
        std::printf("timer ticks:        %lld (every %lld ms)\n", (long long)gaps.size(), (long long)TickMs);
        std::printf("longest UI stall:   %.1f ms (UI thread computing %.1f ms of it)\n", ms(longest.stallNs),
                    ms(longest.cpuNs));
        std::printf("99th percentile:    %.1f ms\n", ms(p99));
        std::printf("busiest tick gap:   %.1f ms of UI thread CPU time\n", ms(busiest));
        std::printf("idle baseline:      %.1f ms longest stall over %.0f s before the run\n", ms(idleLongestNs),
                    IdleMs / 1000.0);
        std::printf("documents failed:   %d\n", notConverted);
        // "Done." and the counts below it.
        std::printf("closing message:    %s\n", qPrintable(closing.section(QLatin1Char('\n'), 0, 1).replace('\n', ' ')));
        QTimer::singleShot(0, &app, &QApplication::quit);
    });

    QTimer::singleShot(500, [&] {
        clock.start();
        lastTick = clock.nsecsElapsed();
        lastCpu = threadCpuNs();
        ticker.start();
        idle = true;
    });
    QTimer::singleShot(500 + IdleMs, [&] {
        idle = false;
        running = true;
        runClock.start();
        form.PushButton2->click();
    });
    return app.exec();
}
