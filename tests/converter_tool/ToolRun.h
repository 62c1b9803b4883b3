#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the built converter tool as a separate process, as the window program does.
struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    qint64 milliseconds = 0;

    static ToolRun run(const QStringList& arguments, const QProcessEnvironment& environment =
                                                           QProcessEnvironment::systemEnvironment(),
                       int timeoutSeconds = 120, const QString& workingDirectory = QString());
    // Runs program (not the tool) the same way, for a tool started through a wrapper.
    static ToolRun runProgram(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment, int timeoutSeconds = 120);

private:
    static ToolRun runIn(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int timeoutSeconds,
                         const QString& workingDirectory);
};

// Everything in a folder (names, sizes, modification times, content), to show that a run
// added, changed or removed nothing.
using FolderState = QMap<QString, QByteArray>;
FolderState folderState(const QString& folder);
