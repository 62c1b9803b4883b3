/*
 * Stands in for the desktop's notification server on a test's bus. Once registered, each call
 * arriving there is recorded in `received` and answered the way the real service answers, and
 * invoke() and close() emit its signals.
 */
#include "tests/support/FakeNotificationService.h"

bool FakeNotificationService::registerOn(QDBusConnection bus)
{
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationService::Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                                     const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    // replacesId and timeout are ignored, so every call records a new entry. Because of the
    // pre-increment, the first id handed out is 41.
    received.append({++lastId_, appName, icon, summary, body, actions, hints});
    return lastId_;
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    ++serverInformationCalls;
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
