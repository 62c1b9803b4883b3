#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

class QWidget;

// What the open-file dialog leaves behind. `fileName` is empty when the user cancelled, one
// full path when one file was picked, or, for several files, the folder followed by each
// picked name, the fields separated by NUL characters. `bufferTooSmall` is set instead when
// that text (with its terminating NULs) does not fit the dialog's name buffer.
struct OpenFileResult {
    QString fileName;
    bool bufferTooSmall = false;
};

// Shapes the paths a file picker returned (full native paths, in its order) into that
// result for a name buffer of `maxFileSize` characters. Several paths share their nearest
// common folder, so every picked path is that folder, a separator and its field.
OpenFileResult openFileResult(const QStringList& paths, int maxFileSize);

// A filter written as description|pattern pairs ("Docx (*.docx)|*.docx") in Qt's syntax.
QString qtFileFilter(const QString& filter);

// Every modal window the program shows goes through this interface, so that tests can
// answer dialogs and message boxes without a window ever blocking.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Information message: OK button only, no icon.
    virtual void information(QWidget* owner, const QString& title, const QString& text) = 0;
    // The same with a long report the user can unfold, read whole and copy below the text
    // (the message box's details). Without its own form it shows the text alone.
    virtual void informationWithDetails(QWidget* owner, const QString& title, const QString& text,
                                        const QString& details)
    {
        Q_UNUSED(details);
        information(owner, title, text);
    }
    // The information message (with its details when there are any) offering one more
    // button, `action`, beside OK. OK stays the default: Return and Escape close it. True
    // when the user chose `action`. Without its own form it shows the message alone.
    virtual bool informationWithAction(QWidget* owner, const QString& title, const QString& text,
                                       const QString& details, const QString& action)
    {
        Q_UNUSED(action);
        if (details.isEmpty())
            information(owner, title, text);
        else
            informationWithDetails(owner, title, text, details);
        return false;
    }
    // Question: Yes and No buttons, no icon. True when the user answered Yes.
    virtual bool question(QWidget* owner, const QString& title, const QString& text) = 0;
    // Warning: exclamation icon, OK button only.
    virtual void warning(QWidget* owner, const QString& title, const QString& text) = 0;

    // Multi-selection open-file dialog. `filter` is written as description|pattern pairs;
    // `maxFileSize` bounds the result text in characters.
    virtual OpenFileResult openFiles(QWidget* owner, const QString& title, const QString& filter,
                                     int maxFileSize) = 0;

    // Modal folder chooser opening at `startFolder` when it exists. The chosen folder's
    // path without a trailing separator (the root stays "/"), or empty on cancel.
    virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
};

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs {
public:
    void information(QWidget* owner, const QString& title, const QString& text) override;
    void informationWithDetails(QWidget* owner, const QString& title, const QString& text,
                                const QString& details) override;
    bool informationWithAction(QWidget* owner, const QString& title, const QString& text, const QString& details,
                               const QString& action) override;
    bool question(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    OpenFileResult openFiles(QWidget* owner, const QString& title, const QString& filter,
                             int maxFileSize) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
};
