/*
 * Implements the Dialogs interface with modal QMessageBox and QFileDialog windows, each blocking
 * in exec() until closed. openFiles turns the picker's paths into native separators and hands them
 * to openFileResult, which packs them into the NUL-separated result; qtFileFilter converts the
 * pipe-separated filter first.
 */
#include "platform/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

int showBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // The box lives on the stack, and exec() returns the standard button that closed it.
    QMessageBox box(icon, title, text, buttons, owner);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

void QtDialogs::information(QWidget* owner, const QString& title, const QString& text)
{
    showBox(owner, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::informationWithDetails(QWidget* owner, const QString& title, const QString& text,
                                       const QString& details)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setDetailedText(details);
    box.exec();
}

bool QtDialogs::informationWithAction(QWidget* owner, const QString& title, const QString& text,
                                      const QString& details, const QString& action)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // An ActionRole button is not a standard button, so it is told apart by comparing
    // clickedButton() with this pointer rather than by exec()'s return value.
    QPushButton* extra = box.addButton(action, QMessageBox::ActionRole);
    // After the extra button, so that OK keeps the focus; with two buttons and no Cancel
    // the box would otherwise not close on Escape.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == extra;
}

bool QtDialogs::question(QWidget* owner, const QString& title, const QString& text)
{
    return showBox(owner, QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogs::warning(QWidget* owner, const QString& title, const QString& text)
{
    showBox(owner, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

OpenFileResult openFileResult(const QStringList& paths, int maxFileSize)
{
    OpenFileResult result;
    if (paths.isEmpty())
        return result;
    // For "/a/b/x.docx" and "/a/c/y.docx": the folder starts as "/a/b", whose prefix "/a/b/"
    // misses the second path, so it shrinks to "/a". The fields are "/a", "b/x.docx" and
    // "c/y.docx", 20 characters plus 2 terminators.
    const QChar separator = QDir::separator();
    int terminators = 1;
    if (paths.size() == 1) {
        result.fileName = paths.first();
    } else {
        // The nearest folder that holds every picked path ("/" at the top).
        QString folder = paths.first().left(qMax<qsizetype>(paths.first().lastIndexOf(separator), 1));
        auto holdsAll = [&] {
            const QString prefix = folder.endsWith(separator) ? folder : folder + separator;
            return std::all_of(paths.begin(), paths.end(), [&](const QString& p) { return p.startsWith(prefix); });
        };
        while (folder.size() > 1 && !holdsAll())
            folder = folder.left(qMax<qsizetype>(folder.lastIndexOf(separator), 1));
        // Skips the separator after the folder, except at the root, where "/" already ends with
        // it.
        const qsizetype cut = folder.endsWith(separator) ? folder.size() : folder.size() + 1;
        QStringList fields{folder};
        for (const QString& path : paths)
            fields << path.mid(cut);
        result.fileName = fields.join(QChar(0));
        terminators = 2; // a multiple selection ends with two NULs
    }
    // A result that does not fit comes back empty, with only bufferTooSmall set.
    if (result.fileName.size() + terminators > maxFileSize)
        return OpenFileResult{QString(), true};
    return result;
}

QString qtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Walks the parts two at a time; an odd trailing description has no pattern and is dropped.
    // "Text|*.txt;*.md" becomes "Text (*.txt *.md)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString& description = parts[i];
        // A description that already names its patterns in parentheses, as in "Docx (*.docx)", is
        // kept unchanged.
        entries << (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

OpenFileResult QtDialogs::openFiles(QWidget* owner, const QString& title, const QString& filter, int maxFileSize)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(owner, title, QString(), qtFileFilter(filter));
    QStringList native;
    native.reserve(chosen.size());
    for (const QString& path : chosen)
        native << QDir::toNativeSeparators(path);
    return openFileResult(native, maxFileSize);
}

QString QtDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& startFolder)
{
    // A start folder that does not exist is replaced by an empty one, leaving the dialog's own
    // choice.
    const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : QString();
    QString chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return {};
    chosen = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    // Trailing separators are chopped only down to the root's length, so the root stays "/".
    while (chosen.size() > root.size() && chosen.endsWith(QDir::separator()))
        chosen.chop(1);
    return chosen;
}
