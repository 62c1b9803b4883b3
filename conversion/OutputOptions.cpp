#include "conversion/OutputOptions.h"

#include "common/ErrorGuard.h"
#include "common/FolderChooser.h"
#include "common/Settings.h"
#include "conversion/OutputChoice.h"
#include "platform/Dialogs.h"

#include <QDir>

namespace {

// The option and text handlers have no error report: a setting that cannot be written is
// left as it was, and the window goes on working.
void writeQuietly(Settings& settings, const QString& key, const QString& value)
{
    try {
        settings.WriteSetting(key, value);
    } catch (const StepFailure&) {
    }
}

} // namespace

OutputOptions::OutputOptions(OutputChoice& choice, Dialogs& dialogs, Settings& settings)
    : choice_(choice), dialogs_(dialogs), settings_(settings)
{
}

void OutputOptions::Option1_Click()
{
    saveChoice();
}

void OutputOptions::Option2_Click()
{
    saveChoice();
}

void OutputOptions::saveChoice()
{
    writeQuietly(settings_, SettingKey::Option1, TruthText(choice_.intoFolder()));
    writeQuietly(settings_, SettingKey::Option2, TruthText(choice_.besideDocument()));
    choice_.enableFolder(choice_.intoFolder());
}

void OutputOptions::Text1_Change()
{
    writeQuietly(settings_, SettingKey::Text1, choice_.folder());
}

void OutputOptions::PushButton6_Click()
{
    ErrorGuard guard(dialogs_, choice_.dialogOwner(), QString::fromLatin1(Location::PushButton6_Click));
    QString chosen;
    guard.step(100, [&] {
        const QString start = settings_.ReadSetting(SettingKey::LastFolder, QString());
        chosen = ChooseFolder(dialogs_, choice_.dialogOwner(), QStringLiteral("Please select folder:"), start);
    });
    if (chosen.isEmpty())
        return; // cancelled: nothing changes (step 102)
    guard.step(104, [&] { settings_.WriteSetting(SettingKey::LastFolderDot, chosen); });
    // A chosen folder always ends in the separator; the root has one already.
    if (!chosen.endsWith(QDir::separator()))
        guard.step(106, [&] { choice_.setFolder(chosen + QDir::separator()); });
    else
        guard.step(108, [&] { choice_.setFolder(chosen); });
}
