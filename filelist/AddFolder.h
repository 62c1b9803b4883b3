#pragma once

#include "filelist/FolderScan.h"

#include <QObject>
#include <QString>

class BackgroundCollection;
class Dialogs;
class ListWindow;
class Settings;

// "Add All Docx Files In Folder": the user chooses a folder, and every .docx file in it and
// in all folders below it is appended, the chosen folder's own first, then level by level.
// The scan runs in the background under the wait pointer; the window stays usable, and the
// documents found are appended as the scan goes, a batch at a time.
class AddFolder final : public QObject {
    Q_OBJECT
public:
    AddFolder(ListWindow& window, Dialogs& dialogs, Settings& settings);

    void PushButton4_Click();
    // What the button does once a folder is chosen: scans `folder` and appends its files
    // of that extension. Also used for a folder named on the command line.
    void addFolderTree(const QString& folder, const QString& extension = QStringLiteral("docx"));

    // Test hook: handed to every scan started from now on (BackgroundCollection::setFoundHook).
    void setScanHook(FoundEntry hook) { scanHook_ = std::move(hook); }

signals:
    // A scan has ended and its entries are in the list.
    void scanFinished();

private:
    void finishScan(BackgroundCollection* scan);

    ListWindow& window_;
    Dialogs& dialogs_;
    Settings& settings_;
    FoundEntry scanHook_;
};
