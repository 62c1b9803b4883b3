#include "filelist/AddFolder.h"

#include "common/ErrorGuard.h"
#include "common/FolderChooser.h"
#include "common/Settings.h"
#include "filelist/BackgroundCollection.h"
#include "filelist/FileListView.h"
#include "filelist/ListWindow.h"

AddFolder::AddFolder(ListWindow& window, Dialogs& dialogs, Settings& settings)
    : window_(window), dialogs_(dialogs), settings_(settings)
{
}

void AddFolder::PushButton4_Click()
{
    ErrorGuard guard(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton4_Click));
    QString extension;
    QString lastFolder;
    QString chosen;
    guard.step(100, [&] { extension = QStringLiteral("docx"); });
    guard.step(104, [&] {
        lastFolder = settings_.ReadSetting(SettingKey::LastFolder, QString());
        chosen = ChooseFolder(dialogs_, window_.dialogOwner(), QStringLiteral("Please select folder:"), lastFolder);
    });
    if (guard.test(106, [&] { return chosen.isEmpty(); }))
        return;
    guard.step(333, [&] { lastFolder = chosen; });
    guard.step(334, [&] { settings_.WriteSetting(SettingKey::LastFolder, lastFolder); });
    addFolderTree(chosen, extension);
}

void AddFolder::addFolderTree(const QString& folder, const QString& extension)
{
    ErrorGuard guard(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton4_Click));
    guard.step(112, [&] { window_.setBusy(true); });

    // Steps 114 to 134 run with the scan, away from the window's thread.
    auto* scan = new BackgroundCollection(folder, QStringLiteral("*.") + extension,
                                          QString::fromLatin1(Location::PushButton4_Click), this);
    // Step 132 appends the entries as the scan finds them, a batch at a time.
    connect(scan, &BackgroundCollection::entriesFound, this, [this](const QStringList& batch) {
        ErrorGuard appending(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton4_Click));
        appending.step(132, [&] { window_.list().appendAll(batch); });
    });
    connect(scan, &BackgroundCollection::finished, this, [this, scan] { finishScan(scan); });
    scan->setFoundHook(scanHook_);
    scan->start();
}

void AddFolder::finishScan(BackgroundCollection* scan)
{
    scan->deleteLater();
    scan->reportFailures(dialogs_, window_.dialogOwner());
    ErrorGuard guard(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton4_Click));
    guard.step(136, [&] { window_.setBusy(false); });
    emit scanFinished();
}
