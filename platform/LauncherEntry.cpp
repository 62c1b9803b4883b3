/*
 * Publishes the program's progress and count as Update signals of the launcher entry interface.
 * show and clear each build a full property map and hand it to update, which sends one signal
 * naming the desktop file. shown_ makes clear, and so the destructor, send nothing unless
 * something was shown since the last clear.
 */
#include "platform/LauncherEntry.h"

#include <QDBusMessage>

#include <algorithm>

namespace {

const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// Listeners take the signal from any path; this one is the program's own.
const QString Path = QStringLiteral("/invalid/vellumcast/vellumcast/LauncherEntry");

} // namespace

LauncherEntry::LauncherEntry(const QDBusConnection& bus, const QString& appUri) : bus_(bus), appUri_(appUri) {}

LauncherEntry::~LauncherEntry()
{
    clear();
}

QString LauncherEntry::DefaultAppUri()
{
    return QStringLiteral("application://" VELLUMCAST_APP_ID ".desktop");
}

void LauncherEntry::show(double progress, qint64 count)
{
    shown_ = true;
    // Progress outside 0..1 is clamped first, so 1.7 is sent as 1.0 and -0.2 as 0.0.
    update({{QStringLiteral("progress"), std::clamp(progress, 0.0, 1.0)},
            {QStringLiteral("progress-visible"), true},
            {QStringLiteral("count"), count},
            {QStringLiteral("count-visible"), true}});
}

void LauncherEntry::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    update({{QStringLiteral("progress"), 0.0},
            {QStringLiteral("progress-visible"), false},
            {QStringLiteral("count"), qint64(0)},
            {QStringLiteral("count-visible"), false}});
}

void LauncherEntry::update(const QVariantMap& properties)
{
    // Without a connected bus the signal is dropped, yet shown_ is still set or cleared.
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, QStringLiteral("Update"));
    signal << appUri_ << properties;
    bus_.send(signal);
}
