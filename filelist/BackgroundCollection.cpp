#include "filelist/BackgroundCollection.h"

#include "common/ErrorReport.h"
#include "filelist/FolderScan.h"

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
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void BackgroundCollection::start()
{
    // The thread works on copies; the results come back as a queued call, which is
    // dropped if this object is gone by then.
    thread_ = std::jthread([this, folder = folder_, pattern = pattern_, scanLog = scanLog_,
                            commandLog = commandLog_](std::stop_token stop) mutable {
        QStringList entries = CollectFolderFiles(folder, pattern, scanLog, commandLog, stop);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, entries = std::move(entries), scanLog = std::move(scanLog),
             commandLog = std::move(commandLog)]() mutable {
                entries_ = std::move(entries);
                scanLog_ = std::move(scanLog);
                commandLog_ = std::move(commandLog);
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundCollection::reportFailures(Dialogs& dialogs, QWidget* owner) const
{
    scanLog_.report(dialogs, owner);
    commandLog_.report(dialogs, owner);
}
