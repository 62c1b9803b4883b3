#include "filelist/FileListCommands.h"

#include "common/ErrorReport.h"
#include "app/Form1.h"
#include "filelist/FileListView.h"

#include <QPushButton>

FileListCommands::FileListCommands(Form1& window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs)
{
    window_.ListView1->setBusyTest([&window] { return window.MousePointer() == Form1::Wait; });
    connect(window_.PushButton3, &QPushButton::clicked, this, &FileListCommands::PushButton3_Click);
}

void FileListCommands::PushButton3_Click()
{
    ErrorGuard guard(dialogs_, &window_, QString::fromLatin1(Location::PushButton3_Click));
    if (!guard.test(100, [&] { return window_.MousePointer() != Form1::Wait; }))
        return;
    guard.step(102, [&] { window_.ListView1->clearAll(); });
}
