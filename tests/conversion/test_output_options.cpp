/*
 * Checks OutputOptions, the handlers deciding where converted files go. Option1 puts them into the
 * folder typed in Text1 or picked with PushButton6, and Option2 puts them beside the document.
 * Through a real Form1 wired by connectControls, clicks, checks made by the program and keystrokes
 * must each be saved to Settings at once. They must also enable or disable the folder controls.
 * FakeOutputChoice runs the same handlers without any window. FakeDialogs supplies scripted folder
 * choices and records where the chooser started and what messages were shown.
 */
#include "app/Form1.h"
#include "app/Wiring.h"
#include "common/Settings.h"
#include "conversion/OutputChoice.h"
#include "conversion/OutputOptions.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Default returned for a key never written, so it is told apart from a stored empty value.
const QString Absent = "(absent)";

QString stored(const QString& key)
{
    // Reads with a fresh Settings object and gives Absent for a key the test never wrote.
    return Settings().ReadSetting(key, Absent);
}

// The save options without the window.
struct FakeOutputChoice final : OutputChoice {
    // The handlers read the choice from into and beside; text holds the folder box and enabled
    // records the last enableFolder call.
    bool into = false;
    bool beside = false;
    QString text;
    bool enabled = true;

    bool intoFolder() const override { return into; }
    bool besideDocument() const override { return beside; }
    QString folder() const override { return text; }
    void setFolder(const QString& folder) override { text = folder; }
    void enableFolder(bool on) override { enabled = on; }
    // There is no window here to own any dialog.
    QWidget* dialogOwner() override { return nullptr; }
};

} // namespace

class TestOutputOptions : public QObject {
    Q_OBJECT

    struct Window {
        // Members are built in declaration order, so form, dialogs and settings exist before
        // options takes references to them.
        Form1 form;
        FakeDialogs dialogs;
        Settings settings;
        OutputOptions options{form, dialogs, settings};

        // Connects the form's signals to the handlers; without this, clicks in the tests would
        // reach nothing.
        Window() { connectControls(form, options); }
    };

private slots:
    // Every test starts from an empty store, so stored() shows only what that test caused to be
    // saved.
    void init() { clearSettingsStore(); }

    void choosingAnOptionSavesBothAndSetsTheFolderControls()
    {
        Window w;
        // The radio buttons are exclusive, so clicking Option2 unchecks Option1, and both are
        // saved as "True" or "False".
        w.form.Option2->click();
        QVERIFY(!w.form.Option1->isChecked());
        QCOMPARE(stored("Option1"), QString("False"));
        QCOMPARE(stored("Option2"), QString("True"));
        // Beside the document, the folder frame, its box and the browse button are all disabled.
        QVERIFY(!w.form.Frame3->isEnabled());
        QVERIFY(!w.form.Text1->isEnabled());
        QVERIFY(!w.form.PushButton6->isEnabled());

        w.form.Option1->click();
        QCOMPARE(stored("Option1"), QString("True"));
        QCOMPARE(stored("Option2"), QString("False"));
        QVERIFY(w.form.Frame3->isEnabled());
        QVERIFY(w.form.Text1->isEnabled());
    }

    void optionChosenByTheProgramSavesToo()
    {
        Window w;
        // A check set by the program with no click still saves and disables the frame.
        w.form.Option2->setChecked(true);
        QCOMPARE(stored("Option1"), QString("False"));
        QCOMPARE(stored("Option2"), QString("True"));
        QVERIFY(!w.form.Frame3->isEnabled());
    }

    void everyKeystrokeIsSaved()
    {
        Window w;
        // Showing the form and focusing the box lets keyClick arrive as real typed input.
        w.form.show();
        w.form.Text1->setFocus();
        QTest::keyClick(w.form.Text1, Qt::Key_Slash);
        QCOMPARE(stored("Text1"), QString("/"));
        QTest::keyClick(w.form.Text1, Qt::Key_G);
        QCOMPARE(stored("Text1"), QString("/g"));
        QTest::keyClick(w.form.Text1, Qt::Key_Backspace);
        QTest::keyClick(w.form.Text1, Qt::Key_Backspace);
        QCOMPARE(stored("Text1"), QString()); // an empty box is saved as an empty value
    }

    // The handlers themselves, without the window: what is saved and when the folder is
    // editable follow the choice as the interface reports it.
    void choiceWithoutWindow_data()
    {
        QTest::addColumn<bool>("into");
        QTest::addColumn<bool>("beside");
        QTest::newRow("into the folder") << true << false;
        QTest::newRow("beside the document") << false << true;
    }

    void choiceWithoutWindow()
    {
        QFETCH(bool, into);
        QFETCH(bool, beside);
        FakeDialogs dialogs;
        Settings settings;
        FakeOutputChoice choice;
        choice.into = into;
        choice.beside = beside;
        // enabled starts opposite to the expected outcome, so the final compare proves the handler
        // called enableFolder.
        choice.enabled = !into;
        OutputOptions options{choice, dialogs, settings};
        if (into)
            options.Option1_Click();
        else
            options.Option2_Click();
        QCOMPARE(stored("Option1"), QString(into ? "True" : "False"));
        QCOMPARE(stored("Option2"), QString(beside ? "True" : "False"));
        QCOMPARE(choice.enabled, into);

        dialogs.folderChoices << "/data/gifs";
        // Browsing without a window still appends the separator and shows no message.
        options.PushButton6_Click();
        QCOMPARE(choice.text, QString("/data/gifs/"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void browse_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("text");
        // The separator is added only when it is missing: the root keeps a single slash, and
        // trailing blanks are not trimmed.
        QTest::newRow("folder gains the separator") << "/data/gifs" << "/data/gifs/";
        QTest::newRow("root stays as it is") << "/" << "/";
        QTest::newRow("blanks kept") << "/data/my gifs " << "/data/my gifs /";
    }

    void browse()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, text);
        Window w;
        // Two distinct remembered folders reveal which one the chooser starts from.
        w.settings.WriteSetting("LastFolder", "/work/docs");
        w.settings.WriteSetting("LastFolderDot", "/elsewhere");
        w.dialogs.folderChoices << chosen;
        w.form.PushButton6->click();
        // The chooser starts where documents were last added from, not at the last output folder.
        QCOMPARE(w.dialogs.folderStarts, QStringList({"/work/docs"}));
        QCOMPARE(w.form.Text1->text(), text);
        QCOMPARE(stored("Text1"), text);
        // The chosen folder is remembered as picked, without the separator that Text1 gets.
        QCOMPARE(stored("LastFolderDot"), chosen);
        QVERIFY(w.dialogs.shown.isEmpty());
    }

    void failedSaveIsReportedAndTheBoxStillFilled()
    {
        QVERIFY(QDir().mkpath(settingsStoreFile())); // the store cannot be written
        Window w;
        w.dialogs.folderChoices << "/data/gifs";
        w.form.PushButton6->click();
        QVERIFY(QDir().rmdir(settingsStoreFile()));
        flushUnsavedSettings();
        // One message is shown, naming the handler where the save failed, and the box keeps the
        // chosen folder anyway.
        QCOMPARE(w.dialogs.shown.size(), 1);
        QVERIFY(w.dialogs.shown[0].text.contains("PushButton6_Click at line 104"));
        QCOMPARE(w.form.Text1->text(), QString("/data/gifs/"));
    }

    void cancelledBrowseChangesNothing()
    {
        Window w;
        w.form.Text1->setText("/kept/");
        w.form.PushButton6->click();
        // With no choice scripted the chooser is cancelled, and since LastFolder was never saved
        // it starts at an empty path.
        QCOMPARE(w.dialogs.folderStarts, QStringList({QString()}));
        QCOMPARE(w.form.Text1->text(), QString("/kept/"));
        QCOMPARE(stored("LastFolderDot"), Absent);
        // Text1 holds "/kept/" only because setText itself was saved; the cancelled browse wrote
        // nothing.
        QCOMPARE(stored("Text1"), QString("/kept/"));
    }
};

// QTEST_MAIN creates the application object that Form1's widgets need.
QTEST_MAIN(TestOutputOptions)
#include "test_output_options.moc"
