/*
 * Assembles the program: the constructor attaches each command object to the window's controls,
 * and start() runs start-up, centres and shows the window, then lists the command-line paths.
 */
#include "app/Program.h"

#include "app/Wiring.h"
#include "filelist/FileListView.h"

#include <QCoreApplication>

#include <cstdio>

Program::Program()
{
    connectControls(window_, outputOptions_);
    connectControls(window_, fileListCommands_);
    connectControls(window_, addFiles_);
    connectControls(window_, addFolder_);
    connectControls(window_, fileDrops_);
    connectControls(window_, batchRun_);
}

void Program::start(const QStringList& documents)
{
    startup_.Form_Load();
    window_.centreOnScreen();
    window_.show();
    commandLineDocuments_.add(documents);
}

void Program::printListAndQuitOnceListed()
{
    // The list view is the connection's context, so the lambda is no longer called once the list
    // is destroyed.
    QObject::connect(&commandLineDocuments_, &CommandLineDocuments::finished, window_.ListView1, [this] {
        for (const QString& entry : window_.ListView1->entries())
            std::printf("%s\n", qPrintable(entry));
        std::fflush(stdout);
        // Queued: the list may be complete before the event loop runs, when quitting would
        // be lost.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}
