/*
 * Holds one process-wide title, the product name until SetApplicationTitle replaces it.
 */
#include "common/ApplicationTitle.h"

namespace {

QString& title()
{
    static QString value = QString::fromLatin1(ProductName);
    return value;
}

} // namespace

void SetApplicationTitle(const QString& productName)
{
    constexpr qsizetype Longest = 40;
    QString t = productName;
    // The first cut always happens: "Vellumcast Pro" becomes "Vellumcast".
    do {
        const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break; // nothing left to cut at: the name stands whole
        t.truncate(blank);
    } while (t.size() > Longest);
    title() = t;
}

QString ApplicationTitle()
{
    return title();
}
