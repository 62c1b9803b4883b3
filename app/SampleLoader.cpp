/*
 * Lists the sample documents named in a stored setting and offers to open their folder. The
 * constructor ties this to PushButton5, whose click runs the work as one ErrorGuard step. The
 * setting is unscrambled and split on '|'. Each entry that exists and is not yet listed is
 * appended, and then the user is asked whether the sample folder should open.
 */
#include "app/SampleLoader.h"

#include "app/Form1.h"
#include "app/SampleRecord.h"
#include "common/ApplicationTitle.h"
#include "common/ErrorGuard.h"
#include "common/PathOperations.h"
#include "common/Settings.h"
#include "filelist/FileListView.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QDir>
#include <QPushButton>
#include <QUrl>

// Scans positions 1 to count, so the list's text() is taken as one-based; it does not stop at the
// first match.
bool ListHasText(const FileListView& list, const QString& text)
{
    bool found = false;
    const int count = list.count();
    for (int i = 1; i <= count; ++i) {
        if (list.text(i) == text)
            found = true;
    }
    return found;
}

void LoadSamples(FileListView& list, Settings& settings, Dialogs& dialogs, Shell& shell, QWidget* owner)
{
    const QString record = UnscrambledRecord(settings.ReadSetting(SettingKey::Snapshot, false));
    // An empty record gives no entries, rather than the single empty entry that split would give.
    const QStringList entries = record.isEmpty() ? QStringList() : record.split(QLatin1Char('|'));
    for (const QString& entry : entries) {
        if (PathExists(entry) && !ListHasText(list, entry))
            list.append(entry);
    }
    const bool open = dialogs.question(owner, ApplicationTitle(),
                                       QStringLiteral("Would you like this software to open the folder where these "
                                                      "sample files are stored (so that you can view them before "
                                                      "working with them)?"));
    if (open)
        shell.open(QUrl::fromLocalFile(SampleFolder() + QDir::separator())); // a failure is ignored
}

SampleLoader::SampleLoader(Form1& form, Dialogs& dialogs, Settings& settings, Shell& shell)
    : form_(form), dialogs_(dialogs), settings_(settings), shell_(shell)
{
    connect(form_.PushButton5, &QPushButton::clicked, this, &SampleLoader::PushButton5_Click);
}

void SampleLoader::PushButton5_Click()
{
    ErrorGuard guard(dialogs_, &form_, QString::fromLatin1(Location::PushButton5_Click));
    guard.step(100, [&] { LoadSamples(*form_.ListView1, settings_, dialogs_, shell_, &form_); });
}
