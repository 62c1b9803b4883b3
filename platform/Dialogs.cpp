#include "platform/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

int showBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, owner);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

void QtDialogs::information(QWidget* owner, const QString& title, const QString& text)
{
    showBox(owner, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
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

QStringList QtDialogs::openFiles(QWidget* owner, const QString& title, const QString& filter)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
    QStringList native;
    native.reserve(chosen.size());
    for (const QString& path : chosen)
        native << QDir::toNativeSeparators(path);
    return native;
}

QString QtDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& startFolder)
{
    const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : QString();
    QString chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return {};
    chosen = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    while (chosen.size() > root.size() && chosen.endsWith(QDir::separator()))
        chosen.chop(1);
    return chosen;
}
