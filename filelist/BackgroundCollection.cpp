/*
 * Runs CollectFolderFiles on a jthread of its own and moves what it finds to the window's thread.
 * The scan's callback appends each entry to pending_ under pendingMutex_, and the batches_ timer
 * calls handOver every BatchInterval to swap them out and emit entriesFound. A queued call at the
 * scan's end stops the timer, hands over the rest, takes back both logs and emits finished.
 * setFoundHook must come before start(), since the hook is copied into the thread there.
 */
#include "filelist/BackgroundCollection.h"

#include "common/ErrorReport.h"

BackgroundCollection::BackgroundCollection(QString folder, QString pattern, QString commandLocation, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      pattern_(std::move(pattern)),
      scanLog_(QString::fromLatin1(Location::GetSubDirectories2016)),
      commandLog_(std::move(commandLocation))
{
}

BackgroundCollection::~BackgroundCollection()
{
    // Requesting the stop first lets the scan end early through its stop token instead of
    // finishing the whole tree before the join returns.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void BackgroundCollection::start()
{
    batches_.setInterval(BatchInterval);
    connect(&batches_, &QTimer::timeout, this, &BackgroundCollection::handOver);
    batches_.start();
    // The thread works on copies; the entries it finds wait in `pending_` for the window's
    // thread, and its end comes back as a queued call, which is dropped if this object is
    // gone by then.
    thread_ = std::jthread([this, folder = folder_, pattern = pattern_, scanLog = scanLog_,
                            commandLog = commandLog_](std::stop_token stop) mutable {
        CollectFolderFiles(
            folder, pattern, scanLog, commandLog,
            [this, hook = foundHook_](const QString& entry) {
                {
                    const std::lock_guard<std::mutex> lock(pendingMutex_);
                    pending_.append(entry);
                }
                if (hook)
                    hook(entry);
            },
            stop);
        // A stopped scan queues nothing, so an object being destroyed never gets the end call.
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, scanLog = std::move(scanLog), commandLog = std::move(commandLog)]() mutable {
                batches_.stop();
                // Entries found after the last timer tick go out here, before finished(), so
                // entries() is complete when finished() arrives.
                handOver();
                scanLog_ = std::move(scanLog);
                commandLog_ = std::move(commandLog);
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundCollection::handOver()
{
    QStringList batch;
    {
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        // Swapping keeps the lock short and leaves pending_ empty for the scan's next entries.
        batch.swap(pending_);
    }
    if (batch.isEmpty())
        return;
    entries_ += batch;
    emit entriesFound(batch);
}

void BackgroundCollection::reportFailures(Dialogs& dialogs, QWidget* owner) const
{
    scanLog_.report(dialogs, owner);
    commandLog_.report(dialogs, owner);
}
