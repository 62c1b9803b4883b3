#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class BatchRun;
class DesktopNotifications;
class LauncherEntry;
class RunWindow;
class Shell;
struct RunSummary;

// The notification's text: "N documents converted", and ", M not converted" when some were not.
QString NotificationBody(int converted, int notConverted);

// What the desktop learns of a run beyond the window: its progress and the documents left
// on the program's taskbar or dock entry while it goes, and, when a long run ends while the
// window is not in front, a notification that offers to open the folder with the pictures.
class RunNotices : public QObject {
    Q_OBJECT
public:
    RunNotices(BatchRun& run, RunWindow& window, DesktopNotifications& notifications, LauncherEntry& launcher,
               Shell& shell, QObject* parent = nullptr);

    // A run notifies only when it took longer than this (10 s; tests change it).
    void setNotifyAfter(std::chrono::milliseconds duration) { notifyAfter_ = duration; }

private:
    void passStarted(int done, int total);
    void documentsDone(const RunSummary& summary);

    RunWindow& window_;
    DesktopNotifications& notifications_;
    LauncherEntry& launcher_;
    Shell& shell_;
    std::chrono::milliseconds notifyAfter_{10000};
};
