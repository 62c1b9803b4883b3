/*
 * Runs the launcher entry against a private session bus. A Dock object subscribes to every Update
 * signal on one named connection, while the test drives a LauncherEntry on a second connection to
 * the same bus. The recorded updates are then compared, in order, with the expected sequence of
 * property maps.
 */
#include "platform/LauncherEntry.h"
#include "tests/support/PrivateSessionBus.h"

#include <QtTest>

#include <memory>

// Everything the launcher entry broadcasts, as a dock would see it.
class Dock : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

    bool listen(QDBusConnection bus)
    {
        // Empty service and path match the signal from any sender and object, so only the
        // interface and member filter it. The slot's signature must fit the signal's arguments, or
        // connect() returns false.
        return bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                           SLOT(update(QString, QVariantMap)));
    }

public slots:
    void update(const QString& appUri, const QVariantMap& properties) { updates.append({appUri, properties}); }
};

class TestLauncherEntry : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;

    static QVariantMap showing(double progress, qint64 count)
    {
        return {{"progress", progress}, {"progress-visible", true}, {"count", count}, {"count-visible", true}};
    }
    static QVariantMap cleared()
    {
        return {{"progress", 0.0}, {"progress-visible", false}, {"count", qint64(0)}, {"count-visible", false}};
    }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(!bus->address().isEmpty(), qPrintable(bus->error()));
    }

    void cleanupTestCase()
    {
        // Both named connections are dropped before the private bus is reset.
        QDBusConnection::disconnectFromBus("dock");
        QDBusConnection::disconnectFromBus("program");
        bus.reset();
    }

    // The desktop file the packaging installs names the entry; progress is clamped to 0..1;
    // a clear is sent once, and an entry still showing is cleared when the program ends.
    void progressCountAndClearing()
    {
        Dock dock;
        QVERIFY(dock.listen(bus->connect("dock")));
        {
            LauncherEntry entry(bus->connect("program"));
            entry.show(0.0, 3);
            entry.show(0.5, 1);
            entry.clear();
            entry.clear();
            entry.show(1.5, 0);
        }
        // Five calls plus the destructor give five updates. The second clear() sends nothing, 1.5
        // arrives as 1.0, and leaving the block clears the entry that still shows progress.
        const QList<QVariantMap> expected{showing(0.0, 3), showing(0.5, 1), cleared(), showing(1.0, 0), cleared()};
        // Signals arrive asynchronously, so the count is polled until it matches or 30 seconds
        // pass.
        QTRY_COMPARE_WITH_TIMEOUT(dock.updates.size(), expected.size(), 30000);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(dock.updates[i].appUri, QString("application://invalid.vellumcast.vellumcast.desktop"));
            QCOMPARE(dock.updates[i].properties, expected[i]);
        }
        // The types docks read: a double, a 64-bit count, booleans.
        QCOMPARE(dock.updates[0].properties["progress"].typeId(), QMetaType::Double);
        QCOMPARE(dock.updates[0].properties["count"].typeId(), QMetaType::LongLong);
        QCOMPARE(dock.updates[0].properties["count-visible"].typeId(), QMetaType::Bool);
    }

    void withoutBusNothingHappens()
    {
        // No bus listens at this address, so the connection never connects. The test passes if
        // showing and clearing return normally.
        LauncherEntry entry(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
        entry.show(0.5, 2);
        entry.clear();
        QDBusConnection::disconnectFromBus("nowhere");
    }
};

QTEST_MAIN(TestLauncherEntry)
#include "test_launcher_entry.moc"
