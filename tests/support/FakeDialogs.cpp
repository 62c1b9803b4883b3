/*
 * Records every dialog call in the public lists and answers from queues the test fills. Each call
 * takes the front entry, so answers are consumed in call order.
 */
#include "tests/support/FakeDialogs.h"

void FakeDialogs::information(QWidget*, const QString& title, const QString& text)
{
    // Plain information, information with details and information with an action all share the
    // kind "information". They differ only in which fields are filled.
    shown.append({QStringLiteral("information"), title, text, {}, {}});
}

void FakeDialogs::informationWithDetails(QWidget*, const QString& title, const QString& text, const QString& details)
{
    shown.append({QStringLiteral("information"), title, text, details, {}});
}

bool FakeDialogs::informationWithAction(QWidget*, const QString& title, const QString& text, const QString& details,
                                        const QString& action)
{
    shown.append({QStringLiteral("information"), title, text, details, action});
    // An empty queue answers false.
    return actionChoices.isEmpty() ? false : actionChoices.takeFirst();
}

bool FakeDialogs::question(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("question"), title, text, {}, {}});
    return answers.isEmpty() ? false : answers.takeFirst();
}

void FakeDialogs::warning(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("warning"), title, text, {}, {}});
}

OpenFileResult FakeDialogs::openFiles(QWidget*, const QString& title, const QString& filter, int maxFileSize)
{
    fileDialogs.append({title, filter, maxFileSize});
    // The queued choice, or an empty list when nothing is queued, goes through openFileResult with
    // the caller's size limit.
    return openFileResult(fileChoices.isEmpty() ? QStringList() : fileChoices.takeFirst(), maxFileSize);
}

QString FakeDialogs::chooseFolder(QWidget*, const QString& title, const QString& startFolder)
{
    folderStarts << startFolder;
    folderTitles << title;
    // Returns an empty string when no folder is queued.
    return folderChoices.isEmpty() ? QString() : folderChoices.takeFirst();
}

QStringList FakeDialogs::texts() const
{
    QStringList all;
    for (const Shown& s : shown)
        all << s.text;
    return all;
}
