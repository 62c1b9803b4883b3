#include "app/Settings.h"

#include <QSettings>

namespace {

constexpr char Application[] = "Marbleton";
constexpr char Section[] = "Vellumcast";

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
    return value.isValid() ? value.toString() : defaultValue;
}

QString Settings::ReadSetting(const QString& key, int defaultValue) const
{
    return ReadSetting(key, QString::number(defaultValue));
}

QString Settings::ReadSetting(const QString& key, bool defaultValue) const
{
    return ReadSetting(key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
}

void Settings::WriteSetting(const QString& key, const QString& value)
{
    QSettings settings = store();
    settings.setValue(sectionKey(key), value);
    settings.sync();
}
