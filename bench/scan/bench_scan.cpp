// Benchmark of the folder scan and the file list.
//
//   bench_scan generate DIR [FOLDERS FILES]   builds the benchmark tree under DIR
//   bench_scan run DIR OUT                     times "Add All Docx Files In Folder" and a drop
//                                              of DIR through the real commands, measures the
//                                              longest stall of the window's thread, checks the
//                                              entries against an independent breadth-first
//                                              reference, and writes them to OUT
//   bench_scan append                          measures appending to the list
#include "app/Form1.h"
#include "app/Wiring.h"
#include "common/Settings.h"
#include "bench/scan/generate_tree.h"
#include "bench/scan/reference_scan.h"
#include "filelist/AddFolder.h"
#include "filelist/FileDrops.h"
#include "filelist/FileListView.h"
#include "platform/Dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers the folder chooser with one folder; nothing else is asked.
class BenchDialogs final : public Dialogs {
public:
    explicit BenchDialogs(QString folder) : folder_(std::move(folder)) {}
    void information(QWidget*, const QString&, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    void warning(QWidget*, const QString&, const QString& text) override { messages << text; }
    OpenFileResult openFiles(QWidget*, const QString&, const QString&, int) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return folder_; }
    QStringList messages;

private:
    QString folder_;
};

// The longest time the window's thread spent away from its event loop: a 1 ms heartbeat
// notes the largest gap between two of its beats.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        worst_ = 0;
        timer_.start();
    }
    double stop()
    {
        timer_.stop();
        return worst_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// Times every event the window's thread handles, to name the longest.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event); // other threads' events do not stall the window
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        // The receiver may be gone afterwards (a deferred delete), so it is named first.
        const char* className = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        if (ns > longest) {
            longest = ns;
            longestWhat = QStringLiteral("event %1 to %2").arg(type).arg(QLatin1String(className));
        }
        --depth_;
        return handled;
    }
    qint64 longest = 0;
    QString longestWhat;

private:
    int depth_ = 0;
};

TimedApplication* timedApp()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Runs `start` from inside the event loop and returns once `done` has been emitted.
template <class Sender, class Signal>
void runUntil(Sender* sender, Signal done, const std::function<void()>& start)
{
    QEventLoop loop;
    QObject::connect(sender, done, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, sender, start); // timed as an event to the command
    loop.exec();
}

int run(const QString& top, const QString& out)
{
    BenchDialogs dialogs(top);
    Settings settings;
    Form1 form;
    form.show();
    AddFolder addFolder(form, dialogs, settings);
    FileDrops drops(form, dialogs);
    connectControls(form, addFolder);
    connectControls(form, drops);
    StallMeter stall;

    // The window is up and painted before the user can click, so its first paint (which
    // loads the fonts) is not counted against the scan.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    std::printf("Add All Docx Files In Folder on %s\n", qPrintable(top));
    std::vector<double> times;
    QStringList found;
    for (int round = 1; round <= 3; ++round) {
        form.ListView1->clearAll();
        QElapsedTimer clock;
        // When the list grows during the scan: the batches of entries as they are found.
        std::vector<qint64> growths;
        const QMetaObject::Connection growing =
            QObject::connect(form.ListView1->model(), &QAbstractItemModel::rowsInserted,
                             [&] { growths.push_back(clock.nsecsElapsed()); });
        stall.start();
        timedApp()->longest = 0;
        clock.start();
        runUntil(&addFolder, &AddFolder::scanFinished, [&] { form.PushButton4->click(); });
        const qint64 endNs = clock.nsecsElapsed();
        times.push_back(endNs / 1e6);
        QObject::disconnect(growing);
        // The event that ends the scan also ends the measuring loop, so it is counted too.
        const double worst = std::max(stall.stop(), timedApp()->longest / 1e6);
        found = form.ListView1->entries();
        std::printf("  round %d: %lld entries in %.1f ms, longest UI stall %.1f ms (longest event %.1f ms: %s)\n",
                    round, (long long)found.size(), times.back(), worst, timedApp()->longest / 1e6,
                    qPrintable(timedApp()->longestWhat));
        // The longest the list went without growing while the scan ran: from the click to the
        // first batch, between batches, and from the last batch to the scan's end.
        qint64 longestWait = 0;
        qint64 previous = 0;
        for (const qint64 at : growths) {
            longestWait = std::max(longestWait, at - previous);
            previous = at;
        }
        longestWait = std::max(longestWait, endNs - previous);
        std::printf("           %zu batches, first after %.1f ms, longest wait for the next %.1f ms\n",
                    growths.size(), growths.empty() ? 0.0 : growths.front() / 1e6, longestWait / 1e6);
    }
    std::printf("  best %.1f ms\n", *std::min_element(times.begin(), times.end()));

    QElapsedTimer clock;
    clock.start();
    const std::vector<std::string> reference = referenceScan(top.toStdString());
    std::printf("  independent reference: %zu entries (%.1f ms)\n", reference.size(), clock.nsecsElapsed() / 1e6);
    QStringList expected;
    for (const std::string& path : reference)
        expected << QString::fromStdString(path);
    const bool same = expected == found;
    std::printf("  same entries in the same order as the reference: %s\n", same ? "yes" : "NO");
    if (!same) {
        for (qsizetype i = 0; i < std::min(expected.size(), found.size()); ++i)
            if (expected[i] != found[i]) {
                std::printf("  first difference at %lld: %s | %s\n", (long long)i, qPrintable(expected[i]), qPrintable(found[i]));
                break;
            }
    }
    QFile file(out);
    if (file.open(QIODevice::WriteOnly))
        file.write((found.join('\n') + '\n').toUtf8());

    std::printf("Drop of the whole folder (every file, *.*)\n");
    form.ListView1->clearAll();
    stall.start();
    timedApp()->longest = 0;
    clock.start();
    runUntil(&drops, &FileDrops::dropFinished, [&] { drops.ListView1_OLEDragDrop({top}); });
    const double dropTime = clock.nsecsElapsed() / 1e6;
    const double worst = std::max(stall.stop(), timedApp()->longest / 1e6);
    std::printf("  %d entries in %.1f ms, longest UI stall %.1f ms (longest event %.1f ms: %s)\n",
                form.ListView1->count(), dropTime, worst, timedApp()->longest / 1e6, qPrintable(timedApp()->longestWhat));
    std::printf("  messages shown: %lld\n", (long long)dialogs.messages.size());
    return same ? 0 : 1;
}

QString samplePath(int i)
{
    return QStringLiteral("/home/user/Documents/Project %1/report %2.docx").arg(i / 100).arg(i);
}

QStringList samplePaths(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << samplePath(i);
    return texts;
}

int appendScaling()
{
    Form1 form;
    form.show();
    FileListView& list = *form.ListView1;
    const QList<int> sizes{12500, 25000, 50000, 100000};
    auto reset = [&] {
        list.clearAll();
        QCoreApplication::processEvents();
    };

    std::printf("Appending one entry at a time within one command, then the window updates\n");
    for (int n : sizes) {
        reset();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i)
            list.append(samplePath(i));
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("  %6d entries: %7.1f ms, %5.2f us per entry\n", n, ms, ms * 1000 / n);
    }
    std::printf("Appending one entry at a time, the window updating after every 1000\n");
    for (int n : sizes) {
        reset();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i) {
            list.append(samplePath(i));
            if (i % 1000 == 999)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("  %6d entries: %7.1f ms, %5.2f us per entry\n", n, ms, ms * 1000 / n);
    }
    std::printf("One more entry on a list of n entries, with the window's update\n");
    for (int n : sizes) {
        reset();
        list.appendAll(samplePaths(n));
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        list.append(samplePath(n));
        QCoreApplication::processEvents();
        std::printf("  %6d entries: %5.2f ms\n", n, clock.nsecsElapsed() / 1e6);
    }
    std::printf("A whole scan's entries at once (one window event), with the window's update\n");
    for (int n : sizes) {
        reset();
        const QStringList texts = samplePaths(n);
        QElapsedTimer clock;
        clock.start();
        list.appendAll(texts);
        QCoreApplication::processEvents();
        std::printf("  %6d entries: %5.1f ms\n", n, clock.nsecsElapsed() / 1e6);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Never the real user's settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "generate") {
        const int folders = args.size() > 3 ? args[3].toInt() : 20000;
        const int files = args.size() > 4 ? args[4].toInt() : 100000;
        const TreeCounts counts = generateTree(args[2].toStdString(), folders, files, 20210831);
        std::printf("generated %d folders and %d files (%d folders unreadable by others) under %s\n",
                    counts.folders + 1, counts.files, counts.unreadable, qPrintable(args[2]));
        return 0;
    }
    if (args.size() >= 4 && args[1] == "run")
        return run(args[2], args[3]);
    if (args.size() >= 2 && args[1] == "append")
        return appendScaling();
    std::fprintf(stderr, "usage: bench_scan generate DIR [FOLDERS FILES] | run DIR OUT | append\n");
    return 2;
}
