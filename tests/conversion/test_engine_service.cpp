// The batch run's engine service with the real tool and engine, and a test build of the
// service that logs every document it takes ("<pid> <folder> <word>" for a document whose
// text holds "vellumcast-test:<word>.") and hangs, crashes or dawdles on request.
#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "filelist/FileListView.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", path);
    return file.readAll();
}

EmbeddedPayload testPayload()
{
    return EmbeddedPayload({{EmbeddedPayload::Tool, bytesOf(VELLUMCAST_TOOL_PATH)},
                            {EmbeddedPayload::Engine, bytesOf(VELLUMCAST_ENGINE_PATH)},
                            {EmbeddedPayload::Service, bytesOf(VELLUMCAST_SERVICE_PATH)}});
}

struct Served {
    qint64 pid;
    QString folder;
    QString word;
};

bool alive(qint64 pid)
{
    // A process that has ended and been reaped is gone; the window reaps its services.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Whether a process runs with `argument` on its command line (the tool on a document).
bool processNaming(const QString& argument)
{
    const QByteArray wanted = QFile::encodeName(argument);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (entry.toLongLong() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(wanted))
            return true;
    }
    return false;
}

// The window with the run attached, saving into one folder.
struct Window {
    Window(const EmbeddedPayload& payload, const QString& out)
    {
        run = std::make_unique<BatchRun>(form, dialogs, shell, payload);
        form.Option1->setChecked(true);
        form.Text1->setText(out);
    }
    Form1 form;
    FakeDialogs dialogs;
    FakeShell shell;
    std::unique_ptr<BatchRun> run;
};

} // namespace

class TestEngineService : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    EmbeddedPayload payload = testPayload();
    QString log;
    QString out;

    QString document(const QString& word)
    {
        const QString path = dir.filePath(word + ".docx");
        if (!DocxBuilder().text("vellumcast-test:" + word + ". A short page.").writeTo(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QList<Served> served() const
    {
        QList<Served> all;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const QList<QByteArray> f = line.split(' '); f.size() == 3)
                    all.append({f[0].toLongLong(), QString::fromLocal8Bit(f[1]), QString::fromUtf8(f[2])});
        return all;
    }

    static QStringList serviceFolders()
    {
        return QDir(privateTempFolder()).entryList({"service-*"}, QDir::Dirs | QDir::Hidden);
    }

    static void start(Window& window, const QStringList& documents)
    {
        for (const QString& d : documents)
            window.form.ListView1->append(d);
        window.run->PushButton2_Click();
    }

    bool runToEnd(Window& window, const QStringList& documents)
    {
        QSignalSpy done(window.run.get(), &BatchRun::finished);
        start(window, documents);
        return done.wait(240000);
    }

    // The closing message's line for a document, without the document's path.
    static QString reasonFor(const Window& window, const QString& document)
    {
        for (const QString& line : window.dialogs.texts().value(0).split('\n'))
            if (line.startsWith(document + ": "))
                return line.mid(document.size() + 2);
        return {};
    }

private slots:
    void initTestCase()
    {
        log = dir.filePath("served.log");
        out = dir.filePath("out");
        QDir().mkpath(out);
        qputenv("VELLUMCAST_SERVICE_TEST_LOG", QFile::encodeName(log));
    }

    void init()
    {
        QFile::remove(log);
        qunsetenv("VELLUMCAST_TOOL_TIMEOUT");
    }

    // One service serves every document of the run, and it is gone with its folder once
    // the run has ended.
    void serviceLivesForTheRun()
    {
        Window window(payload, out);
        QVERIFY(runToEnd(window, {document("first"), document("second"), document("third")}));
        QCOMPARE(window.dialogs.texts(), QStringList{"Done.\n3 converted (3 pages)"});
        const QList<Served> all = served();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[1].pid, all[0].pid);
        QCOMPARE(all[2].pid, all[0].pid);
        QVERIFY(QFile::exists(out + "/third.gif"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(all[0].pid), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceFolders().isEmpty(), 60000);
    }

    // A document LibreOfficeKit refuses (one with a comment) is printed by LibreOffice's
    // converter beside the warm kit: the service does not start afresh, and the next
    // document is served as usual.
    void refusedDocumentKeepsTheServiceWarm()
    {
        const QString commented = dir.filePath("commented.docx");
        QVERIFY(DocxBuilder().text("vellumcast-test:commented. A page with a note.").comment("A note").writeTo(commented));
        Window window(payload, out);
        QVERIFY(runToEnd(window, {commented, document("after-comment")}));
        QCOMPARE(window.dialogs.texts(), QStringList{"Done.\n2 converted (2 pages)"});
        QVERIFY(QFile::exists(out + "/commented.gif") && QFile::exists(out + "/after-comment.gif"));
        QCOMPARE(served().size(), 2);
        QCOMPARE(window.run->engineService().figures().starts, 1);
        QCOMPARE(window.run->engineService().figures().restarts, 0);
    }

    // LibreOffice colours tracked changes by author, in the order its process first met
    // each author. A document with tracked changes is laid out by a fresh LibreOffice, so
    // its pages are those the tool alone makes, whatever the service printed before.
    void trackedChangesDoNotDependOnEarlierDocuments()
    {
        const QString ann = dir.filePath("ann.docx"), bob = dir.filePath("bob.docx");
        QVERIFY(DocxBuilder().text("vellumcast-test:ann. A page.").trackedInsertion("Ann").writeTo(ann));
        QVERIFY(DocxBuilder().text("vellumcast-test:bob. A page.").trackedInsertion("Bob").writeTo(bob));
        Window window(payload, out);
        QVERIFY(runToEnd(window, {ann, bob}));
        QCOMPARE(window.dialogs.texts(), QStringList{"Done.\n2 converted (2 pages)"});

        const QString alone = dir.filePath("alone");
        QVERIFY(QDir().mkpath(alone));
        QProcess tool;
        tool.start(VELLUMCAST_TOOL_PATH, {bob, alone + "/bob.gif"});
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);
        const QImage served(out + "/bob.gif"), byItself(alone + "/bob.gif");
        QVERIFY(!served.isNull());
        QCOMPARE(served.convertToFormat(QImage::Format_RGB32), byItself.convertToFormat(QImage::Format_RGB32));
    }

    // Closing the window in the middle of a document does not end the service: the tool
    // gets its answer and writes the pages, and the service then goes by itself, leaving
    // nothing in the private temporary folder.
    void closedWindowFinishesItsDocument()
    {
        auto window = std::make_unique<Window>(payload, out);
        start(*window, {document("slow")});
        QTRY_VERIFY_WITH_TIMEOUT(served().size() == 1, 60000);
        const Served service = served()[0];
        window.reset();
        // The service holds its folder's lock: another window's start leaves the folder alone.
        const int lock = ::open(QFile::encodeName(service.folder + "/lock").constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(lock >= 0);
        const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
        ::close(lock);
        QVERIFY(held);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out + "/slow.gif"), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(service.pid), 60000);
        QVERIFY(!QFileInfo::exists(service.folder));
        QVERIFY(serviceFolders().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!processNaming(dir.filePath("slow.docx")), 15000);
    }

    // A second run starts its own service in a fresh folder; a folder left by a window
    // that was killed is removed.
    void secondRunReusesNothingStale()
    {
        const QString stale = privateTempFolder() + "/service-left";
        QVERIFY(QDir().mkpath(stale + "/tmp"));
        QFile(stale + "/lock").open(QIODevice::WriteOnly);
        Window first(payload, out);
        QVERIFY(runToEnd(first, {document("one")}));
        Window second(payload, out);
        QVERIFY(runToEnd(second, {document("two")}));
        const QList<Served> all = served();
        QCOMPARE(all.size(), 2);
        QVERIFY(all[1].pid != all[0].pid);
        QVERIFY(all[1].folder != all[0].folder);
        QVERIFY(!QFileInfo::exists(stale));
        QTRY_VERIFY_WITH_TIMEOUT(serviceFolders().isEmpty(), 60000);
    }

    // A document that hangs LibreOffice fails alone: the tool's watchdog ends the service
    // and the next document is converted by a fresh one.
    void hangingDocumentFailsAlone()
    {
        qputenv("VELLUMCAST_TOOL_TIMEOUT", "3");
        Window window(payload, out);
        const QString hang = document("hang");
        QSignalSpy done(window.run.get(), &BatchRun::finished);
        start(window, {hang, document("after-hang")});
        // The short limit is for the hanging document's tool alone: the next tool starts
        // with the usual one, however slow the machine is.
        QTRY_VERIFY_WITH_TIMEOUT(served().size() == 1, 60000);
        qunsetenv("VELLUMCAST_TOOL_TIMEOUT");
        QVERIFY(done.wait(120000));
        QVERIFY2(reasonFor(window, hang).contains("gave up after 3 seconds"), qPrintable(window.dialogs.texts().value(0)));
        QVERIFY(QFile::exists(out + "/after-hang.gif"));
        const QList<Served> all = served();
        QCOMPARE(all.size(), 2);
        QVERIFY(!alive(all[0].pid));
        QVERIFY(all[1].pid != all[0].pid);
    }

    // A service that goes away (killed, crashed) or stops answering (stopped) in the
    // middle of a document: the tool converts the document on its own, long before its time
    // limit, and the next document gets a fresh service.
    void toolOutlivesItsService_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << "hang" << SIGKILL;
        QTest::newRow("stopped") << "hang" << SIGSTOP;
        QTest::newRow("crashed") << "crash" << 0;
    }

    void toolOutlivesItsService()
    {
        QFETCH(QString, word);
        QFETCH(int, signal);
        const QString into = out + "/" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(into));
        // Far more than the document takes, far less than the usual limit: a tool that
        // waited for a stopped service would give up.
        qputenv("VELLUMCAST_TOOL_TIMEOUT", "90");
        Window window(payload, into);
        const QString lost = document(word);
        QSignalSpy done(window.run.get(), &BatchRun::finished);
        start(window, {lost, document("after-" + QString(QTest::currentDataTag()))});
        QTRY_VERIFY_WITH_TIMEOUT(served().size() == 1, 60000);
        qunsetenv("VELLUMCAST_TOOL_TIMEOUT");
        if (signal)
            QCOMPARE(::kill(pid_t(served()[0].pid), signal), 0);
        QVERIFY(done.wait(240000));
        QCOMPARE(window.dialogs.texts(), QStringList{"Done.\n2 converted (2 pages)"});
        QVERIFY(QFile::exists(into + "/" + word + ".gif"));
        const QList<Served> all = served();
        QCOMPARE(all.size(), 2);
        QVERIFY(all[1].pid != all[0].pid);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(all[0].pid), 15000);
    }

    // Two windows running at once each have their own service.
    void twoConcurrentRuns()
    {
        const QString out2 = dir.filePath("out2");
        QDir().mkpath(out2);
        Window a(payload, out), b(payload, out2);
        QSignalSpy doneA(a.run.get(), &BatchRun::finished), doneB(b.run.get(), &BatchRun::finished);
        start(a, {document("a1"), document("a2")});
        start(b, {document("b1"), document("b2")});
        QVERIFY(doneA.wait(240000) || doneA.size() == 1);
        QVERIFY(doneB.size() == 1 || doneB.wait(240000));
        QCOMPARE(a.dialogs.texts(), QStringList{"Done.\n2 converted (2 pages)"});
        QCOMPARE(b.dialogs.texts(), QStringList{"Done.\n2 converted (2 pages)"});
        QVERIFY(QFile::exists(out + "/a2.gif") && QFile::exists(out2 + "/b2.gif"));
        QMap<QString, qint64> pidOf;
        for (const Served& s : served())
            pidOf[s.word] = s.pid;
        QCOMPARE(pidOf.size(), 4);
        QCOMPARE(pidOf["a1"], pidOf["a2"]);
        QCOMPARE(pidOf["b1"], pidOf["b2"]);
        QVERIFY(pidOf["a1"] != pidOf["b1"]);
    }
};

QTEST_MAIN(TestEngineService)
#include "test_engine_service.moc"
