#include "filelist/AddFiles.h"

#include "common/ApplicationTitle.h"
#include "common/ErrorGuard.h"
#include "common/PathOperations.h"
#include "filelist/FileListView.h"
#include "filelist/ListWindow.h"
#include "platform/Dialogs.h"

#include <QDir>

namespace {

// The properties of the window's open-file dialog, set afresh before every showing. The
// file picker always allows a multiple selection and has no read-only box, so the dialog
// has no flags to set (step 106).
struct OpenFileDialog {
    QString FileName;
    QString DialogTitle;
    QString Filter;
};

} // namespace

QString tooManyFilesMessage()
{
    return QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
}

AddFiles::AddFiles(ListWindow& window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs)
{
}

void AddFiles::PushButton1_Click()
{
    ErrorGuard guard(dialogs_, window_.dialogOwner(), QString::fromLatin1(Location::PushButton1_Click));
    OpenFileDialog dialog;
    bool bufferTooSmall = false;
    guard.step(104, [&] { dialog.FileName.clear(); });
    guard.step(108, [&] { dialog.DialogTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
    guard.step(110, [&] { dialog.Filter = QStringLiteral("Docx (*.docx)|*.docx"); });
    guard.step(112, [&] {
        const OpenFileResult result = dialogs_.openFiles(window_.dialogOwner(), dialog.DialogTitle, dialog.Filter, OpenFileNameBuffer);
        bufferTooSmall = result.bufferTooSmall;
        dialog.FileName = result.fileName;
    });
    if (bufferTooSmall) {
        dialogs_.information(window_.dialogOwner(), ApplicationTitle(), tooManyFilesMessage());
        return;
    }
    if (guard.test(114, [&] { return dialog.FileName.isEmpty(); }))
        return;

    QStringList fields;
    guard.step(116, [&] { fields = dialog.FileName.split(QChar(0)); });
    if (guard.test(118, [&] { return fields.size() == 1; })) {
        QString path;
        guard.step(120, [&] { path = fields.at(0); });
        guard.step(122, [&] { window_.list().append(path); });
        return;
    }
    if (guard.test(124, [&] { return fields.size() < 2; }))
        return;
    qsizetype first = 0;
    qsizetype last = -1;
    guard.step(126, [&] { first = 1; });
    guard.step(128, [&] { last = fields.size() - 1; });
    for (qsizetype i = first; i <= last; ++i) {
        QString path;
        guard.step(136, [&] { path = fields.at(0) + QDir::separator() + fields.at(i); });
        guard.step(138, [&] { path = CollapseDoubledSeparators(path); });
        guard.step(140, [&] { window_.list().append(path); });
    }
}
