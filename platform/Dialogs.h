#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every modal window the program shows goes through this interface, so that tests can
// answer dialogs and message boxes without a window ever blocking.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Information message: OK button only, no icon.
    virtual void information(QWidget* owner, const QString& title, const QString& text) = 0;
    // Question: Yes and No buttons, no icon. True when the user answered Yes.
    virtual bool question(QWidget* owner, const QString& title, const QString& text) = 0;
    // Warning: exclamation icon, OK button only.
    virtual void warning(QWidget* owner, const QString& title, const QString& text) = 0;

    // Multi-selection open-file dialog. The chosen files as full native paths in the
    // dialog's order; empty when the user cancelled. `filter` uses Qt's filter syntax.
    virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) = 0;

    // Modal folder chooser opening at `startFolder` when it exists. The chosen folder's
    // path without a trailing separator (the root stays "/"), or empty on cancel.
    virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
};

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs {
public:
    void information(QWidget* owner, const QString& title, const QString& text) override;
    bool question(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
};
