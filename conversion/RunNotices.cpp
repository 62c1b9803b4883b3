/*
 * Turns a batch run's signals into desktop feedback. Each pass start sets the launcher entry's
 * progress fraction and the count of documents left, and both the run's end and the end of its
 * documents clear it again. When the documents are done, a notification is raised only if no
 * window of the program is active and the run took longer than the threshold. The notification
 * offers to open the results folder only when at least one document was converted.
 */
#include "conversion/RunNotices.h"

#include "conversion/BatchRun.h"
#include "conversion/ResultsFolder.h"
#include "conversion/RunWindow.h"
#include "platform/DesktopNotifications.h"
#include "platform/LauncherEntry.h"

#include <QApplication>
#include <QWidget>

QString NotificationBody(int converted, int notConverted)
{
    QString body = converted == 1 ? QStringLiteral("1 document converted")
                                  : QStringLiteral("%1 documents converted").arg(converted);
    if (notConverted > 0)
        body += QStringLiteral(", %1 not converted").arg(notConverted);
    return body;
}

RunNotices::RunNotices(BatchRun& run, RunWindow& window, DesktopNotifications& notifications,
                       LauncherEntry& launcher, Shell& shell, QObject* parent)
    : QObject(parent), window_(window), notifications_(notifications), launcher_(launcher), shell_(shell)
{
    connect(&run, &BatchRun::passStarted, this, &RunNotices::passStarted);
    connect(&run, &BatchRun::documentsDone, this, &RunNotices::documentsDone);
    // Also a run that stopped before its first document.
    connect(&run, &BatchRun::finished, this, [this] { launcher_.clear(); });
}

void RunNotices::passStarted(int done, int total)
{
    // With 3 of 8 done this shows 0.375 and 5 left; a total of 0 shows 0 instead of dividing by
    // zero.
    launcher_.show(total > 0 ? double(done) / total : 0.0, total - done);
}

void RunNotices::documentsDone(const RunSummary& summary)
{
    launcher_.clear();
    // The window, or one of its dialogs, in front: the closing message is seen.
    QWidget* window = window_.dialogOwner();
    if (QApplication::activeWindow() || (window && window->isActiveWindow()))
        return;
    if (summary.duration <= notifyAfter_)
        return;
    const QString body = NotificationBody(summary.converted, summary.notConverted);
    if (summary.converted == 0) {
        notifications_.notify(QStringLiteral("Vellumcast: done"), body);
        return;
    }
    // The folder is copied into the action, so it still names this run's folder when the user
    // clicks it later.
    notifications_.notify(QStringLiteral("Vellumcast: done"), body, OpenFolderCaption(),
                          [&shell = shell_, folder = summary.resultsFolder] { OpenResultsFolder(shell, folder); });
}
