#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Notifications on the desktop through the freedesktop notification service on the session
// bus. Never waits on the bus. Without a bus, or without a notification service on it,
// nothing is shown and nothing is reported.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    // Shows `summary` and `body` with the program's icon. With an `actionLabel`, the
    // notification offers that action, and `onAction` runs each time the user picks it.
    void notify(const QString& summary, const QString& body, const QString& actionLabel = {},
                std::function<void()> onAction = {});

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QHash<uint, std::function<void()>> actions_; // by the id the service gave
};
