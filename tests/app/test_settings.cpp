/*
 * Checks the settings store. ReadSetting returns the stored text, or its default turned into text;
 * WriteSetting puts each value into the user's settings file at once and throws StepFailure when
 * that fails. TruthValue and TruthText convert between stored text and booleans. Every test begins
 * with clearSettingsStore, so no value carries over from one test to the next.
 */
#include "app/ErrorReport.h"
#include "app/Settings.h"
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init() { clearSettingsStore(); }

    void absentKeyGivesItsDefaultAsText()
    {
        const Settings settings;
        QCOMPARE(settings.ReadSetting("Text1", QString("/home/u/Desktop/")), QString("/home/u/Desktop/"));
        // Defaults come back as text: 1 gives "1", and a bool gives "True" or "False".
        QCOMPARE(settings.ReadSetting("Option1", 1), QString("1"));
        QCOMPARE(settings.ReadSetting("Option2", 0), QString("0"));
        QCOMPARE(settings.ReadSetting("Snapshot", false), QString("False"));
        QCOMPARE(settings.ReadSetting("Snapshot", true), QString("True"));
    }

    void storedEmptyTextIsAValue()
    {
        Settings settings;
        settings.WriteSetting("Text1", QString());
        // A stored empty value takes precedence over the default.
        QCOMPARE(settings.ReadSetting("Text1", QString("default")), QString());
    }

    void laterWriteReplacesEarlier()
    {
        Settings settings;
        settings.WriteSetting("LastFolder", "/one");
        settings.WriteSetting("LastFolder", "/two");
        QCOMPARE(settings.ReadSetting("LastFolder", QString()), QString("/two"));
    }

    void writeIsInTheUsersFileAtOnce()
    {
        Settings settings;
        settings.WriteSetting("Option1", "True");
        // The file is read directly with no flush first, so the write must already be on disk.
        QFile file(settingsStoreFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The value must sit under the application's section header.
        QVERIFY2(text.contains("[Vellumcast]"), text.constData());
        QVERIFY2(text.contains("Option1=True"), text.constData());
    }

    void valueReadsBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QString everyCode;
        // Every character code 1..255 in one value, then each code alone between two letters,
        // shows that no single code is dropped or changed.
        for (int c = 1; c <= 255; ++c)
            everyCode += QChar(c);
        QTest::newRow("codes 1..255") << everyCode;
        for (int c = 1; c <= 255; ++c)
            QTest::addRow("code %d between letters", c) << QString("a") + QChar(c) + QString("b");
        QTest::newRow("blanks around") << "  padded  ";
        QTest::newRow("list-like") << "a, b, c";
        QTest::newRow("quotes") << "\"quoted\" and 'single'";
        // Texts that look like the file format's own syntax, such as @Variant, @ prefixes, INI
        // sections and backslashes, must come back literally.
        QTest::newRow("variant-like") << "@Variant(\\0\\0)";
        QTest::newRow("at signs") << "@@";
        QTest::newRow("ini syntax") << "[x]\nk=v;#c";
        QTest::newRow("backslashes") << "\\\\server\\share\\";
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("Bericht für Jürgen – доклад €");
    }

    void valueReadsBackExactly()
    {
        QFETCH(QString, value);
        Settings settings;
        settings.WriteSetting("Snapshot", value);
        // Read back through a new Settings object.
        QCOMPARE(Settings().ReadSetting("Snapshot", QString("absent")), value);
    }

    void failedWriteThrows()
    {
        // The settings file cannot be replaced when a folder stands in its place.
        QVERIFY(QDir().mkpath(settingsStoreFile()));
        Settings settings;
        QVERIFY_THROWS_EXCEPTION(StepFailure, settings.WriteSetting("Text1", "x"));
        // The folder is removed and unsaved settings are flushed, so the next test's store can be
        // written.
        QVERIFY(QDir().rmdir(settingsStoreFile()));
        flushUnsavedSettings();
    }

    void truthValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        // Words are matched without regard to case: TRUE, false and tRuE are all accepted.
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("tRuE") << "tRuE" << true;
        // Numbers count too: any non-zero value is true, while 0 and 0.0 are false.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2.5") << "2.5" << true;
        QTest::newRow("0.0") << "0.0" << false;
        // Blanks around a number are accepted, but blanks around a word are not, as " True" below
        // shows.
        QTest::newRow("blanks around a number") << " 0 " << false;
    }

    void truthValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TruthValue(text), expected);
    }

    void notATruthValue_data()
    {
        QTest::addColumn<QString>("text");
        // Each of these fails with a StepFailure whose text is "Type mismatch": other words, empty
        // text, trailing junk, a word with a blank before it, nan and inf.
        for (const char* text : {"yes", "no", "", "on", "1x", "Truee", " True", "nan", "inf"})
            QTest::newRow(text) << QString(text);
    }

    void notATruthValue()
    {
        QFETCH(QString, text);
        try {
            TruthValue(text);
            // Reached only if TruthValue returns instead of throwing.
            QFAIL("no failure");
        } catch (const StepFailure& failure) {
            QCOMPARE(QString(failure.what()), QString("Type mismatch"));
        }
    }

    void truthText()
    {
        QCOMPARE(TruthText(true), QString("True"));
        QCOMPARE(TruthText(false), QString("False"));
    }
};

// No widgets are built here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
