/*
 * Reads and writes text settings in one INI store, each key placed under a fixed section. Every
 * call opens the store afresh, so nothing is cached between calls. TruthText and TruthValue
 * convert between truth values and the text kept there.
 */
#include "app/Settings.h"

#include "app/ErrorReport.h"

#include <QLocale>
#include <QSettings>

#include <cmath>

namespace {

constexpr char Application[] = "Marbleton";
constexpr char Section[] = "Vellumcast";

// An INI file under the user's configuration folder ($XDG_CONFIG_HOME/Marbleton.ini).
// QSettings escapes control characters and quotes separators, so any text comes back unchanged.
QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(Application));
}

QString sectionKey(const QString& key)
{
    return QString::fromLatin1(Section) + QLatin1Char('/') + key;
}

} // namespace

QString Settings::ReadSetting(const QString& key, const QString& defaultValue) const
{
    const QSettings settings = store();
    const QVariant value = settings.value(sectionKey(key));
    // Only an absent key gives an invalid QVariant, so a stored empty text comes back empty rather
    // than as the default.
    return value.isValid() ? value.toString() : defaultValue;
}

QString Settings::ReadSetting(const QString& key, int defaultValue) const
{
    return ReadSetting(key, QString::number(defaultValue));
}

QString Settings::ReadSetting(const QString& key, bool defaultValue) const
{
    return ReadSetting(key, TruthText(defaultValue));
}

void Settings::WriteSetting(const QString& key, const QString& value)
{
    QSettings settings = store();
    settings.setValue(sectionKey(key), value);
    // sync writes at once and sets the status, and a store that cannot be written becomes a thrown
    // StepFailure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StepFailure("Permission denied");
}

QString TruthText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool TruthValue(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // A number, blanks around it allowed ("1", "-1", " 0 ", "2.5").
    bool isNumber = false;
    // The C locale keeps "2.5" a number whatever the user's locale. " 0 " gives false, "2.5" gives
    // true, and text that is not a finite number throws.
    const double number = QLocale::c().toDouble(text.trimmed(), &isNumber);
    if (!isNumber || !std::isfinite(number))
        throw StepFailure("Type mismatch");
    return number != 0.0;
}
