#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification service as a test sees it: it owns
// org.freedesktop.Notifications on a test's bus, records every notification it is sent and
// answers with a new id, and lets the test play the user picking an action.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        uint id;
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
        QVariantMap hints;
    };

    // Registers on `bus`; false when the name or the object could not be had.
    bool registerOn(QDBusConnection bus);

    QList<Notification> received;
    int serverInformationCalls = 0;

    // The user picks `key` on notification `id`.
    void invoke(uint id, const QString& key) { emit ActionInvoked(id, key); }
    void close(uint id) { emit NotificationClosed(id, 2); }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id) { close(id); }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint lastId_ = 40; // ids are the service's own; not counted from 0 or 1
};
