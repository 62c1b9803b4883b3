#include "app/Program.h"

#include "filelist/FileListView.h"

#include <QCoreApplication>
#include <QPushButton>

#include <cstdio>

Program::Program()
{
    QObject::connect(window_.PushButton2, &QPushButton::clicked, &batchRun_, &BatchRun::PushButton2_Click);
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
    QObject::connect(&commandLineDocuments_, &CommandLineDocuments::finished, window_.ListView1, [this] {
        for (const QString& entry : window_.ListView1->entries())
            std::printf("%s\n", qPrintable(entry));
        std::fflush(stdout);
        // Queued: the list may be complete before the event loop runs, when quitting would
        // be lost.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}
