/*
 * Forwards each address to QDesktopServices and returns whether it succeeded.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopShell::open(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}
