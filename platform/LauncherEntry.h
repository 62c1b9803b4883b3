#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

// The program's entry on the taskbar or dock: a progress bar and a count over its icon,
// published on the session bus through the launcher entry interface
// (com.canonical.Unity.LauncherEntry) that docks and task managers listen to. Only
// broadcasts; without a bus, or with nobody listening, nothing shows.
class LauncherEntry {
public:
    // `appUri` names the program's desktop file: "application://<file name>".
    explicit LauncherEntry(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                           const QString& appUri = DefaultAppUri());
    // A program that ends leaves nothing behind on its icon.
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // The installed menu entry's.
    static QString DefaultAppUri();

    // Shows `progress` (0..1, clamped) and `count` over the icon.
    void show(double progress, qint64 count);
    // Takes both away again. Nothing is sent when nothing shows.
    void clear();

private:
    void update(const QVariantMap& properties);

    QDBusConnection bus_;
    QString appUri_;
    bool shown_ = false;
};
