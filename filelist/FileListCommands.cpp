/*
 * Gives the list's removal the window's busy test, and runs "Clear List" as error-guarded steps:
 * step 100 refuses while the window is busy, and step 102 clears.
 */
#include "filelist/FileListCommands.h"

#include "common/ErrorGuard.h"
#include "filelist/FileListView.h"
#include "filelist/ListWindow.h"

FileListCommands::FileListCommands(ListWindow& window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs)
{
    window_.list().setBusyTest([&window] { return window.busy(); });
}

void FileListCommands::PushButton3_Click()
{
    ErrorGuard guard(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton3_Click));
    if (!guard.test(100, [&] { return !window_.busy(); }))
        return;
    guard.step(102, [&] { window_.list().clearAll(); });
}
