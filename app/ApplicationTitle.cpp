/*
 * Keeps one process-wide title string, starting as the product name, that setApplicationTitle
 * replaces.
 */
#include "app/ApplicationTitle.h"

namespace {
QString& title()
{
    static QString text = QStringLiteral("Vellumcast");
    return text;
}
} // namespace

QString applicationTitle()
{
    return title();
}

void setApplicationTitle(const QString& text)
{
    title() = text;
}
