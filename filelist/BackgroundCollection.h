#pragma once

#include "filelist/FolderScan.h"
#include "filelist/StepLog.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>

class Dialogs;
class QWidget;

// Collects the files of one folder tree (CollectFolderFiles) on a thread of its own, so that
// the window keeps answering during a long scan, and hands the entries over on the window's
// thread as they are found: entriesFound() every BatchInterval while the scan finds some,
// then the last ones, then finished(). Destroying it stops the scan and waits for its thread.
class BackgroundCollection final : public QObject {
    Q_OBJECT
public:
    // `folder` without its trailing separator; `commandLocation` is the error report's
    // location for the command's own steps (empty: the command has no report).
    BackgroundCollection(QString folder, QString pattern, QString commandLocation, QObject* parent = nullptr);
    ~BackgroundCollection() override;

    // How often the entries found meanwhile are handed over.
    static constexpr std::chrono::milliseconds BatchInterval{50};

    // Test hook: `hook` is called on the scan's thread with each entry once it waits to be
    // handed over. Set before start().
    void setFoundHook(FoundEntry hook) { foundHook_ = std::move(hook); }

    void start();

    // Every entry handed over so far; all of them once finished() has been emitted.
    const QStringList& entries() const { return entries_; }
    // Shows the reports of the failures met (the scan's first, then the command's).
    void reportFailures(Dialogs& dialogs, QWidget* owner) const;

signals:
    // The entries found since the last batch, in the collection's order.
    void entriesFound(const QStringList& batch);
    void finished();

private:
    // Hands over what the scan has found since the last batch, if anything.
    void handOver();

    QString folder_;
    QString pattern_;
    QStringList entries_;
    FoundEntry foundHook_;
    StepLog scanLog_;
    StepLog commandLog_;
    QTimer batches_;
    std::mutex pendingMutex_;
    QStringList pending_; // found by the scan's thread, not yet handed over
    std::jthread thread_;
};
