/*
 * Tests that a conversion run reports itself on the desktop: progress and remaining count on the
 * dock's launcher entry, and a notification at the end. Each test builds a Rig that wires the
 * window, the run, fake dialogs, a fake shell, the fake tool payload, notifications and the
 * launcher entry into RunNotices. initTestCase starts a private session bus and makes it the
 * program's session bus. It registers a fake notification service on one named connection and
 * listens for launcher Update signals on another. init clears what both recorded, so each test
 * sees only its own traffic.
 */
#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "conversion/RunNotices.h"
#include "filelist/FileListView.h"
#include "platform/DesktopNotifications.h"
#include "platform/LauncherEntry.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeShell.h"
#include "tests/support/FakeTool.h"
#include "tests/support/FileContent.h"
#include "tests/support/PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// What the dock hears: the properties of every launcher entry update for the program.
class Dock : public QObject {
    Q_OBJECT
public:
    // Properties of each matching Update signal, in order of arrival; init empties it before every
    // test.
    QList<QVariantMap> updates;

public slots:
    void update(const QString& appUri, const QVariantMap& properties)
    {
        // The match rule accepts any sender and path, so updates for any other application URI are
        // dropped here.
        if (appUri == "application://invalid.vellumcast.vellumcast.desktop")
            updates << properties;
    }
};

// The window with the run and its notices on the session bus, as the program has them.
struct Rig {
    // A one-millisecond poll interval keeps each run short.
    Rig() { run.setPollInterval(1ms); }

    // The spy is made before the click so that a finished signal sent during the click is not
    // missed; returns false if the run has not finished within 20 seconds.
    bool runToEnd()
    {
        QSignalSpy done(&run, &BatchRun::finished);
        run.PushButton2_Click();
        return done.wait(20000);
    }

    Form1 form;
    FakeDialogs dialogs;
    FakeShell shell;
    EmbeddedPayload payload = FakeTool::payload();
    // Members are built in declaration order, so run and notices are built after the objects they
    // are handed; reordering these lines would pass them unbuilt members.
    BatchRun run{form, dialogs, shell, payload};
    DesktopNotifications notifications;
    LauncherEntry launcher;
    RunNotices notices{run, form, notifications, launcher, shell};
};

// Expected launcher properties mid-run: progress is the fraction done and count is the number of
// documents left. For example, after one of three documents this is showing(1.0 / 3, 2).
QVariantMap showing(double progress, qint64 count)
{
    return {{"progress", progress}, {"progress-visible", true}, {"count", count}, {"count-visible", true}};
}

} // namespace

class TestRunNotices : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PrivateSessionBus> bus;
    FakeNotificationService service;
    Dock dock;

    QString doc(const QString& name, const QStringList& directives = {})
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        FakeTool::writeDocument(path, directives);
        return path;
    }

    QString folder(const QString& name)
    {
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name);
    }

private slots:
    void initTestCase()
    {
        qputenv("FAKE_TOOL_LOG", QFile::encodeName(dir.filePath("tool.log")));
        bus = std::make_unique<PrivateSessionBus>();
        // An empty address means the bus did not start; its error text is reported.
        QVERIFY2(!bus->address().isEmpty(), qPrintable(bus->error()));
        // The program's own session bus is this one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(service.registerOn(bus->connect("service")));
        // Empty service and path strings match Update signals from any sender on any object.
        QVERIFY(bus->connect("dock").connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &dock,
                                             SLOT(update(QString, QVariantMap))));
    }

    void cleanupTestCase()
    {
        // The named connections are closed before the bus is destroyed.
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("dock");
        bus.reset();
    }

    void init()
    {
        service.received.clear();
        service.serverInformationCalls = 0;
        dock.updates.clear();
    }

    // While the run goes the dock shows the part done and the documents left, and the
    // entry is cleared when the documents are done.
    void theDockFollowsTheRun()
    {
        Rig rig;
        const QString flag = dir.filePath("release-dock");
        rig.form.ListView1->append(doc("dock/a.docx"));
        rig.form.ListView1->append(doc("dock/b.docx", {"wait_for=" + flag}));
        rig.form.ListView1->append(doc("dock/c.docx"));
        rig.form.Option2->setChecked(true);
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();

        // Seen while the second document is still being converted.
        QTRY_COMPARE_WITH_TIMEOUT(dock.updates.size(), 2, 30000);
        // No finished signal yet, so both updates came while b.docx was held waiting for the flag
        // file.
        QVERIFY(done.isEmpty());
        QCOMPARE(dock.updates[0], showing(0.0, 3));
        QCOMPARE(dock.updates[1], showing(1.0 / 3, 2));
        // Creating the flag file lets b.docx finish, and the run goes on to c.docx.
        QVERIFY(writeFile(flag, ""));
        QVERIFY(done.wait(20000));

        QTRY_COMPARE_WITH_TIMEOUT(dock.updates.size(), 4, 30000);
        QCOMPARE(dock.updates[2], showing(2.0 / 3, 1));
        // The last update only hides progress and count; its other properties are not checked.
        QCOMPARE(dock.updates[3].value("progress-visible"), QVariant(false));
        QCOMPARE(dock.updates[3].value("count-visible"), QVariant(false));
    }

    // A run that stops before its first document shows nothing on the dock.
    void aRunWithoutDocumentsLeavesTheDockAlone()
    {
        // Nothing is in the list, so the run stops with a message and never starts a document.
        Rig rig;
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.dialogs.texts(), QStringList{"No files added."});
        // Round trips on the program's connection and on the dock's make sure that any Update sent
        // has been delivered before the list is checked for emptiness.
        QVERIFY(PrivateSessionBus::roundTrip(QDBusConnection::sessionBus()));
        QVERIFY(PrivateSessionBus::roundTrip(bus->connect("dock")));
        QCOMPARE(dock.updates, QList<QVariantMap>());
    }

    // A long run that ends while the window is not in front is notified, with its counts;
    // picking "Open Folder" there opens the folder with the pictures. A short run, or a
    // window in front, sends nothing.
    void notifiedWhenNotWatched_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<bool>("longRun");
        QTest::addColumn<bool>("notified");
        QTest::newRow("window behind, long run") << false << true << true;
        QTest::newRow("window in front") << true << true << false;
        QTest::newRow("short run") << false << false << false;
    }

    void notifiedWhenNotWatched()
    {
        QFETCH(bool, inFront);
        QFETCH(bool, longRun);
        QFETCH(bool, notified);
        // Turns the row name into a folder name, e.g. "window behind, long run" becomes
        // "window-behind-long-run".
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-').remove(',');
        Rig rig;
        // With 0ms every run counts as long; with one hour this run counts as short.
        rig.notices.setNotifyAfter(longRun ? 0ms : 1h);
        if (inFront) {
            rig.form.show();
            rig.form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&rig.form));
        }
        rig.form.ListView1->append(doc(tag + "/one.docx"));
        // "pages=0" makes this document fail, which gives 2 converted and 1 not converted.
        rig.form.ListView1->append(doc(tag + "/bad.docx", {"pages=0"}));
        rig.form.ListView1->append(doc(tag + "/two.docx", {"pages=2"}));
        const QString out = folder(tag + "-out");
        rig.form.Option1->setChecked(true);
        rig.form.Text1->setText(out);
        QVERIFY(rig.runToEnd());

        // Whatever the run sent went before this call.
        QDBusPendingCallWatcher marker(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "GetServerInformation")));
        // The marker goes out on the same connection after the run, so once it is answered the
        // service has already handled anything the run sent.
        QTRY_VERIFY_WITH_TIMEOUT(marker.isFinished(), 30000);
        // A count of one means the marker was the only GetServerInformation call.
        QCOMPARE(service.serverInformationCalls, 1);
        QCOMPARE(service.received.size(), notified ? 1 : 0);
        if (!notified)
            return;
        const FakeNotificationService::Notification& shown = service.received[0];
        QCOMPARE(shown.summary, QString("Vellumcast: done"));
        QCOMPARE(shown.body, QString("2 documents converted, 1 not converted"));
        QCOMPARE(shown.icon, QString("invalid.vellumcast.vellumcast"));
        // Actions come as key and label pairs, so two entries make one action with its key at
        // index 0.
        QCOMPARE(shown.actions.size(), 2);
        QCOMPARE(shown.actions[1], QString("Open Folder"));

        QCOMPARE(rig.shell.opened, QList<QUrl>()); // OK closed the message
        // Invoking the action by its key should make the shell open the output folder.
        service.invoke(shown.id, shown.actions[0]);
        QTRY_COMPARE_WITH_TIMEOUT(rig.shell.opened, QList<QUrl>{QUrl::fromLocalFile(out)}, 30000);
    }

    // Nothing converted: the counts, and nothing to open.
    void notifiedWithoutAFolderWhenNothingWasConverted()
    {
        Rig rig;
        rig.notices.setNotifyAfter(0ms);
        rig.form.ListView1->append(doc("none/bad.docx", {"pages=0"}));
        rig.form.ListView1->append(doc("none/worse.docx", {"exit=3"}));
        rig.form.Option2->setChecked(true);
        QVERIFY(rig.runToEnd());
        QTRY_COMPARE_WITH_TIMEOUT(service.received.size(), 1, 30000);
        QCOMPARE(service.received[0].body, QString("0 documents converted, 2 not converted"));
        // Nothing was converted, so there is no folder to offer and the action list is empty.
        QCOMPARE(service.received[0].actions, QStringList());
    }

    void notificationBody_data()
    {
        QTest::addColumn<int>("converted");
        QTest::addColumn<int>("notConverted");
        QTest::addColumn<QString>("body");
        // A zero failure count drops the "not converted" part, and a count of one uses the
        // singular "document".
        QTest::newRow("all") << 250 << 0 << "250 documents converted";
        QTest::newRow("one") << 1 << 0 << "1 document converted";
        QTest::newRow("some failed") << 3 << 2 << "3 documents converted, 2 not converted";
    }

    void notificationBody()
    {
        QFETCH(int, converted);
        QFETCH(int, notConverted);
        QFETCH(QString, body);
        QCOMPARE(NotificationBody(converted, notConverted), body);
    }
};

// QTEST_MAIN creates a full application object, which the test needs because it shows and
// activates a window.
QTEST_MAIN(TestRunNotices)
#include "test_run_notices.moc"
