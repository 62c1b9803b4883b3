/*
 * Checks DesktopNotifications against a fake notification service on a private session bus. The
 * fake registers through one named connection, and the program side talks through another. The
 * test then compares what the service received and fires actions and closings back at the program.
 * A message handler records any log output, so the cases with no service or no bus can require
 * silence. The service name is freed after each test, so each test starts with nobody serving it.
 */
#include "platform/DesktopNotifications.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateSessionBus.h"

#include <QtTest>

#include <memory>

namespace {

// Filled by recordMessage only while it is installed as the handler, and cleared before each use.
QStringList messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

} // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(!bus->address().isEmpty(), qPrintable(bus->error()));
    }

    // The named connections are closed before the private bus they were opened on is destroyed.
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("program");
        bus.reset();
    }

    // Frees the notification name so that a later test, such as the one with no service on the
    // bus, finds nobody serving it.
    void cleanup() { QDBusConnection::connectToBus(bus->address(), "service").unregisterService("org.freedesktop.Notifications"); }

    // The service gets the texts, the program's icon and desktop entry, and the action;
    // the action runs only for its own notification and key, and not once it is closed.
    void notificationAndItsAction()
    {
        FakeNotificationService service;
        QVERIFY(service.registerOn(bus->connect("service")));
        DesktopNotifications notifications(bus->connect("program"));
        int picked = 0;
        notifications.notify("Vellumcast: done", "3 documents converted", "Open Folder", [&] { ++picked; });
        notifications.notify("Vellumcast: done", "no action here");

        // Both notify calls return before the service has them, hence the wait until two have
        // arrived.
        QTRY_COMPARE_WITH_TIMEOUT(service.received.size(), 2, 30000);
        const FakeNotificationService::Notification& shown = service.received[0];
        QCOMPARE(shown.appName, QString("Vellumcast"));
        QCOMPARE(shown.icon, QString("invalid.vellumcast.vellumcast"));
        QCOMPARE(shown.summary, QString("Vellumcast: done"));
        QCOMPARE(shown.body, QString("3 documents converted"));
        QCOMPARE(shown.hints.value("desktop-entry").toString(), QString("invalid.vellumcast.vellumcast"));
        // Actions come as key-then-caption pairs, so one action makes two entries; the plain
        // notification carries none.
        QCOMPARE(shown.actions.size(), 2);
        QCOMPARE(shown.actions[1], QString("Open Folder"));
        QCOMPARE(service.received[1].actions, QStringList());
        QVERIFY(PrivateSessionBus::roundTrip(bus->connect("program"))); // the ids are known

        // Signals from one sender arrive in order: the strays before the real one.
        const QString key = shown.actions[0];
        // Each stray is wrong in one way only: a wrong key, an unknown id, or the id of the
        // notification without an action. None of them may raise picked.
        service.invoke(shown.id, "other-key");
        service.invoke(shown.id + 100, key);
        service.invoke(service.received[1].id, key);
        service.invoke(shown.id, key);
        QTRY_COMPARE_WITH_TIMEOUT(picked, 1, 30000);
        // The same notification can be acted on again while it is still open.
        service.invoke(shown.id, key);
        QTRY_COMPARE_WITH_TIMEOUT(picked, 2, 30000);

        // Closed: its id may come back for another program's notification.
        int other = 0;
        notifications.notify("Vellumcast: done", "again", "Open Folder", [&] { ++other; });
        QTRY_COMPARE_WITH_TIMEOUT(service.received.size(), 3, 30000);
        QVERIFY(PrivateSessionBus::roundTrip(bus->connect("program")));
        // After the close, the old id with its key must be ignored, while the third notification's
        // action still runs; picked stays at 2.
        service.close(shown.id);
        service.invoke(shown.id, key);
        service.invoke(service.received[2].id, key);
        QTRY_COMPARE_WITH_TIMEOUT(other, 1, 30000);
        QCOMPARE(picked, 2);
    }

    // No notification service, or no bus at all: nothing shows, nothing is said.
    void nothingToNotifyWith_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("no service on the bus") << true;
        QTest::newRow("no bus") << false;
    }

    void nothingToNotifyWith()
    {
        QFETCH(bool, withBus);
        // A socket path that does not exist gives a connection that never reaches a bus, which is
        // the no-bus case.
        const QDBusConnection connection = withBus ? bus->connect("program")
                                                   : QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere");
        messages.clear();
        const QtMessageHandler before = qInstallMessageHandler(recordMessage);
        {
            DesktopNotifications notifications(connection);
            notifications.notify("Vellumcast: done", "1 document converted", "Open Folder", [] {});
            // Only with a bus is there a reply to wait for; processEvents then delivers whatever
            // the failed call queued.
            if (withBus)
                QVERIFY(PrivateSessionBus::roundTrip(connection));
            QCoreApplication::processEvents();
        }
        qInstallMessageHandler(before);
        QDBusConnection::disconnectFromBus("nowhere");
        QCOMPARE(messages, QStringList());
    }
};

QTEST_MAIN(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
