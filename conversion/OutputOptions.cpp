#include "conversion/OutputOptions.h"

#include "common/ErrorReport.h"
#include "app/Form1.h"
#include "common/Settings.h"
#include "filelist/FolderChooser.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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

OutputOptions::OutputOptions(Form1& form, Dialogs& dialogs, Settings& settings)
    : form_(form), dialogs_(dialogs), settings_(settings)
{
    // An option "clicks" when it becomes chosen, whoever chose it. By then the other one is
    // already cleared.
    connect(form_.Option1, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            Option1_Click();
    });
    connect(form_.Option2, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            Option2_Click();
    });
    connect(form_.Text1, &QLineEdit::textChanged, this, &OutputOptions::Text1_Change);
    connect(form_.PushButton6, &QPushButton::clicked, this, &OutputOptions::PushButton6_Click);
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
    writeQuietly(settings_, SettingKey::Option1, TruthText(form_.Option1->isChecked()));
    writeQuietly(settings_, SettingKey::Option2, TruthText(form_.Option2->isChecked()));
    form_.Frame3->setEnabled(form_.Option1->isChecked());
}

void OutputOptions::Text1_Change()
{
    writeQuietly(settings_, SettingKey::Text1, form_.Text1->text());
}

void OutputOptions::PushButton6_Click()
{
    ErrorGuard guard(dialogs_, &form_, QString::fromLatin1(Location::PushButton6_Click));
    QString chosen;
    guard.step(100, [&] {
        const QString start = settings_.ReadSetting(SettingKey::LastFolder, QString());
        chosen = ChooseFolder(dialogs_, &form_, QStringLiteral("Please select folder:"), start);
    });
    if (chosen.isEmpty())
        return; // cancelled: nothing changes (step 102)
    guard.step(104, [&] { settings_.WriteSetting(SettingKey::LastFolderDot, chosen); });
    // A chosen folder always ends in the separator; the root has one already.
    if (!chosen.endsWith(QDir::separator()))
        guard.step(106, [&] { form_.Text1->setText(chosen + QDir::separator()); });
    else
        guard.step(108, [&] { form_.Text1->setText(chosen); });
}
