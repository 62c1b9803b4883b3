#include "common/Settings.h"

#include "common/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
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

namespace {

// Why the settings file could not be written, as the user can put it right.
QString writeFailure(const QString& file)
{
    const QFileInfo info(file);
    const QString named = QStringLiteral("The settings cannot be saved to \"%1\": ").arg(QDir::toNativeSeparators(file));
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    QString cause;
    if (info.isDir())
        cause = QStringLiteral("a folder stands in the place of the file.");
    else if (info.exists() && !info.isWritable())
        cause = QStringLiteral("permission denied (the file is read-only or belongs to another user).");
    else if (!info.exists() && !QFileInfo(info.absolutePath()).isDir())
        cause = QStringLiteral("its folder \"%1\" does not exist and cannot be made.").arg(folder);
    else if (!info.exists() && !QFileInfo(info.absolutePath()).isWritable())
        cause = QStringLiteral("permission denied in its folder \"%1\".").arg(folder);
    else
        cause = QStringLiteral("the file could not be written (the disk may be full).");
    return named + cause + QStringLiteral("\r\rUntil this is put right, changes to the settings are lost when the program ends.");
}

} // namespace

void Settings::WriteSetting(const QString& key, const QString& value)
{
    QSettings settings = store();
    settings.setValue(sectionKey(key), value);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return;
    // A file that is not in the settings format is written anew all the same, with what
    // could be read of it; only a file that cannot be written loses the change.
    const bool saved = settings.status() == QSettings::FormatError && settings.isWritable();
    const QString problem = saved
        ? QStringLiteral("The settings file \"%1\" was damaged (it is not in the settings format). It has been "
                         "written anew with the settings that could still be read from it.")
              .arg(QDir::toNativeSeparators(settings.fileName()))
        : writeFailure(settings.fileName());
    if (!report_) {
        if (!saved)
            throw StepFailure(problem.toStdString());
        return;
    }
    if (!reported_) {
        reported_ = true;
        report_(problem);
    }
}

QString Settings::fileName()
{
    return store().fileName();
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
    const double number = QLocale::c().toDouble(text.trimmed(), &isNumber);
    if (!isNumber || !std::isfinite(number))
        throw StepFailure("Type mismatch");
    return number != 0.0;
}
