#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ActionKey = QStringLiteral("open");

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus)
{
    if (!bus_.isConnected())
        return;
    // Only the service's own signals count (QtDBus follows the name to its owner).
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifications::notify(const QString& summary, const QString& body, const QString& actionLabel,
                                  std::function<void()> onAction)
{
    if (!bus_.isConnected())
        return;
    const QString appId = QStringLiteral(VELLUMCAST_APP_ID);
    QStringList actions;
    if (!actionLabel.isEmpty() && onAction)
        actions << ActionKey << actionLabel;
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Vellumcast") << uint(0) << appId << summary << body << actions << hints
         << int(-1); // the service's own display time
    // A desktop may start its notification service on this first call; none at all answers
    // with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = std::move(onAction), withAction = !actions.isEmpty()](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError() || !withAction)
                    return; // no service, or it refused: nothing to report
                actions_.insert(reply.value(), onAction);
            });
}

void DesktopNotifications::actionInvoked(uint id, const QString& actionKey)
{
    const auto found = actions_.constFind(id);
    if (found == actions_.constEnd() || actionKey != ActionKey)
        return; // another program's notification, or not our action
    const std::function<void()> action = found.value(); // it may notify again
    action();
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    actions_.remove(id);
}
