#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

// Dialogs that never open a window: every message is recorded, and every question,
// file dialog and folder chooser takes the next answer queued by the test.
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        QString kind; // "information", "question", "warning"
        QString title;
        QString text;
        QString details; // the unfoldable report of informationWithDetails()
        QString action;  // the extra button of informationWithAction()
    };

    QList<Shown> shown;
    QList<bool> answers;            // for question(); No when the queue is empty
    QList<bool> actionChoices;      // for informationWithAction(); OK when the queue is empty
    QList<QStringList> fileChoices; // for openFiles(), full paths; cancel when empty
    struct FileDialog {
        QString title;
        QString filter;
        int maxFileSize;
    };
    QList<FileDialog> fileDialogs;  // every openFiles() call
    QList<QString> folderChoices;   // for chooseFolder(); cancel when empty
    QStringList folderStarts;       // start folder of every chooseFolder() call
    QStringList folderTitles;       // title of every chooseFolder() call

    void information(QWidget*, const QString& title, const QString& text) override;
    void informationWithDetails(QWidget*, const QString& title, const QString& text, const QString& details) override;
    bool informationWithAction(QWidget*, const QString& title, const QString& text, const QString& details,
                               const QString& action) override;
    bool question(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    // Shapes the next queued choice as the real dialog does (openFileResult).
    OpenFileResult openFiles(QWidget*, const QString& title, const QString& filter, int maxFileSize) override;
    QString chooseFolder(QWidget*, const QString& title, const QString& startFolder) override;

    // Texts of the messages shown so far, in order.
    QStringList texts() const;
};
