/*
 * Starts a program as a child process with a chosen environment and working directory, waits for
 * it up to a time limit, and returns its exit code, both output streams and the elapsed time as a
 * ToolRun. Both public entry points go through runIn; run passes the tool's built path.
 * folderState records each entry of a folder, keyed by name, so that two snapshots can be
 * compared.
 */
#include "ToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

ToolRun ToolRun::run(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutSeconds,
                     const QString& workingDirectory)
{
    return runIn(QStringLiteral(VELLUMCAST_TOOL_PATH), arguments, environment, timeoutSeconds, workingDirectory);
}

ToolRun ToolRun::runProgram(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int timeoutSeconds)
{
    return runIn(program, arguments, environment, timeoutSeconds, QString());
}

ToolRun ToolRun::runIn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                       int timeoutSeconds, const QString& workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // An empty folder keeps the working directory this process already has.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    ToolRun result;
    // On timeout, the child is killed and reaped before its status and buffered output are read,
    // and the run counts as crashed.
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    result.milliseconds = clock.elapsed();
    result.exitCode = process.exitCode();
    // A kill or crash also counts, and so does an earlier timeout.
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

FolderState folderState(const QString& folder)
{
    FolderState state;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The summary looks like "3 <msecs>" for a 3-byte entry; a regular file that opens also
        // gets " <64 hex digits>" of SHA-256. Folders and unreadable files get size and time only.
        QByteArray summary = QByteArray::number(entry.size()) + ' ' +
                             QByteArray::number(entry.lastModified().toMSecsSinceEpoch());
        QFile file(entry.filePath());
        if (entry.isFile() && file.open(QIODevice::ReadOnly))
            summary += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        state.insert(entry.fileName(), summary);
    }
    return state;
}
