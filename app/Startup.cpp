#include "app/Startup.h"

#include "app/Form1.h"
#include "app/SampleRecord.h"
#include "common/ApplicationTitle.h"
#include "common/ErrorGuard.h"
#include "common/PathOperations.h"
#include "common/Settings.h"
#include "filelist/FileListView.h"
#include "filelist/FileListing.h"
#include "platform/CursorFile.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/RandomSource.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>

namespace {

QString besideProgram(const QString& name)
{
    return programFolder() + QDir::separator() + name;
}

// Chooses or clears one option of the output group. Clearing the chosen option leaves
// neither chosen, as a stored "False" for both asks.
void setChosen(QRadioButton* option, bool chosen)
{
    if (chosen || !option->isChecked()) {
        option->setChecked(chosen);
        return;
    }
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void paintFace(QWidget* widget, const QColor& face)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

Startup::Startup(Form1& form, Dialogs& dialogs, Settings& settings, Shell& shell, RandomSource& random,
                 QString homePage)
    : form_(form), dialogs_(dialogs), settings_(settings), shell_(shell), random_(random), homePage_(std::move(homePage))
{
    form_.installEventFilter(this);
    // A settings file that cannot be written (or was damaged) is reported once, whichever
    // change meets it first; commands with an error report of their own name no step for it.
    settings_.setProblemReport([this](const QString& description) {
        dialogs_.warning(&form_, ApplicationTitle(), description);
    });
}

void Startup::Form_Load()
{
    ErrorGuard guard(dialogs_, &form_, QString::fromLatin1(Location::Form_Load));

    guard.step(100, [&] { ApplySkin(form_); });
    guard.step(102, [&] {
        form_.setWindowTitle(QString::fromLatin1(ProductName));
        form_.setWindowIcon(ProgramIcon());
        SetApplicationTitle();
    });
    const QString handPointer = besideProgram(QStringLiteral("HAND-M.CUR"));
    if (guard.test(104, [&] { return PathExists(handPointer); }))
        guard.step(106, [&] { form_.setCustomPointer(LoadCursorFile(handPointer)); });
    guard.step(108, [&] { MaybeOpenHomePage(shell_, random_, homePage_); });
    if (guard.test(110, [&] { return settings_.ReadSetting(SettingKey::Snapshot, QString()).isEmpty(); }))
        guard.step(110, [&] { RecordSamples(settings_); });
    guard.step(132, [&] { SetUpListColumn(*form_.ListView1); });
    guard.step(136, [&] {
        const QString folder = DefaultOutputFolder();
        form_.Text1->setText(settings_.ReadSetting(SettingKey::Text1, folder));
    });
    guard.step(138, [&] { setChosen(form_.Option1, TruthValue(settings_.ReadSetting(SettingKey::Option1, 1))); });
    guard.step(140, [&] { setChosen(form_.Option2, TruthValue(settings_.ReadSetting(SettingKey::Option2, 0))); });
    if (guard.test(142, [&] { return form_.Option1->isChecked(); }))
        guard.step(144, [&] { form_.Frame3->setEnabled(true); });
    else
        guard.step(146, [&] { form_.Frame3->setEnabled(false); });
}

void Startup::Form_Unload()
{
    QCoreApplication::exit(0);
}

bool Startup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &form_ && event->type() == QEvent::Close)
        Form_Unload();
    return QObject::eventFilter(watched, event);
}

QIcon ProgramIcon()
{
    // The icon is compiled into a static library: register it once before first use.
    static const bool registered = [] {
        Q_INIT_RESOURCE(vellumcast_icon);
        return true;
    }();
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/icons/vellumcast.ico"));
}

void ApplySkin(Form1& form)
{
    const QString skinFolder = besideProgram(QStringLiteral("x"));
    if (ListMatchingFiles(skinFolder, QStringLiteral("o.cjs")).isEmpty())
        return;
    // Only the colours of a skin: the window and its option buttons, check boxes, frames
    // and labels take the face colour of push buttons.
    const QColor face = QApplication::palette().color(QPalette::Button);
    paintFace(&form, face);
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)
            || qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control))
            paintFace(control, face);
    }
}

QString HomePage()
{
    return QStringLiteral(VELLUMCAST_HOME_PAGE);
}

void MaybeOpenHomePage(Shell& shell, RandomSource& random, const QString& address)
{
    if (address.isEmpty())
        return;
    random.seed(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    const int draw = static_cast<int>(random.uniform() * 100) + 1;
    if (draw != 7)
        return;
    if (!shell.open(QUrl(address)))
        throw StepFailure("File not found");
}

QString DesktopFolder()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString DefaultOutputFolder(const QString& desktop)
{
    // Many accounts have no desktop folder at all (the lookup still names one): the home
    // folder then, so that the first run does not stop at a folder that does not exist.
    QString folder = !desktop.isEmpty() && IsFolder(desktop) ? desktop : QDir::toNativeSeparators(QDir::homePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

void SetUpListColumn(FileListView& list)
{
    constexpr int ColumnTwips = 7000;
    list.addColumn(QStringLiteral(" Word File(s)"), ColumnTwips);
}
