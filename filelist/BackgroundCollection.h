#pragma once

#include "filelist/StepLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <thread>

class Dialogs;
class QWidget;

// Collects the files of one folder tree (CollectFolderFiles) on a thread of its own, so that
// the window keeps answering during a long scan, and hands the result back on the window's
// thread through finished(). Destroying it stops the scan and waits for its thread.
class BackgroundCollection final : public QObject {
    Q_OBJECT
public:
    // `folder` without its trailing separator; `commandLocation` is the error report's
    // location for the command's own steps (empty: the command has no report).
    BackgroundCollection(QString folder, QString pattern, QString commandLocation, QObject* parent = nullptr);
    ~BackgroundCollection() override;

    void start();

    // Valid once finished() has been emitted.
    const QStringList& entries() const { return entries_; }
    // Shows the reports of the failures met (the scan's first, then the command's).
    void reportFailures(Dialogs& dialogs, QWidget* owner) const;

signals:
    void finished();

private:
    QString folder_;
    QString pattern_;
    QStringList entries_;
    StepLog scanLog_;
    StepLog commandLog_;
    std::jthread thread_;
};
