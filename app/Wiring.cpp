/*
 * Connects Form1's buttons, options, text box and file list to the command objects, with one
 * overload per command. Because the command is the context object, each connection ends when that
 * command is destroyed.
 */
#include "app/Wiring.h"

#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "conversion/OutputOptions.h"
#include "filelist/AddFiles.h"
#include "filelist/AddFolder.h"
#include "filelist/FileDrops.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void connectControls(Form1& window, AddFiles& command)
{
    QObject::connect(window.PushButton1, &QPushButton::clicked, &command, &AddFiles::PushButton1_Click);
}

void connectControls(Form1& window, AddFolder& command)
{
    QObject::connect(window.PushButton4, &QPushButton::clicked, &command, &AddFolder::PushButton4_Click);
}

void connectControls(Form1& window, FileDrops& command)
{
    // The list's own filesDropped signal carries the dropped files straight to the drop handler.
    QObject::connect(window.ListView1, &FileListView::filesDropped, &command, &FileDrops::ListView1_OLEDragDrop);
}

void connectControls(Form1& window, FileListCommands& command)
{
    QObject::connect(window.PushButton3, &QPushButton::clicked, &command, &FileListCommands::PushButton3_Click);
}

void connectControls(Form1& window, OutputOptions& command)
{
    // An option "clicks" when it becomes chosen, whoever chose it. By then the other one is
    // already cleared.
    QObject::connect(window.Option1, &QRadioButton::toggled, &command, [&command](bool chosen) {
        // toggled fires both when an option is chosen and when it is cleared, so only becoming
        // chosen runs the handler. When Option2 is chosen, Option1 is cleared, and its false
        // toggle is ignored.
        if (chosen)
            command.Option1_Click();
    });
    QObject::connect(window.Option2, &QRadioButton::toggled, &command, [&command](bool chosen) {
        if (chosen)
            command.Option2_Click();
    });
    // textChanged fires for text set by code as well as for typed text, so Text1_Change also runs
    // when code fills the box.
    QObject::connect(window.Text1, &QLineEdit::textChanged, &command, &OutputOptions::Text1_Change);
    QObject::connect(window.PushButton6, &QPushButton::clicked, &command, &OutputOptions::PushButton6_Click);
}

void connectControls(Form1& window, BatchRun& command)
{
    QObject::connect(window.PushButton2, &QPushButton::clicked, &command, &BatchRun::PushButton2_Click);
}
