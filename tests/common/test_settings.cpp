/*
 * Tests the settings store. A read gives a key's default as text when the key is absent, and a
 * write reaches the user's settings file at once and reads back exactly. TruthValue and TruthText
 * convert between text and booleans. A damaged or unwritable settings file is checked through a
 * problem-report callback and, for an object with no report set, through a thrown StepFailure.
 * init clears the store before every test, so each test starts from an empty store.
 */
#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "tests/support/FileContent.h"
#include "tests/support/SettingsStore.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init() { clearSettingsStore(); }

    void absentKeyGivesItsDefaultAsText()
    {
        const Settings settings;
        // ReadSetting always returns text: an integer default comes back as its digits, and a
        // boolean default as "True" or "False" with a capital letter.
        QCOMPARE(settings.ReadSetting("Text1", QString("/home/u/Desktop/")), QString("/home/u/Desktop/"));
        QCOMPARE(settings.ReadSetting("Option1", 1), QString("1"));
        QCOMPARE(settings.ReadSetting("Option2", 0), QString("0"));
        QCOMPARE(settings.ReadSetting("Snapshot", false), QString("False"));
        QCOMPARE(settings.ReadSetting("Snapshot", true), QString("True"));
    }

    void storedEmptyTextIsAValue()
    {
        Settings settings;
        settings.WriteSetting("Text1", QString());
        // A stored empty string is a value, not an absent key, so the default is not used.
        QCOMPARE(settings.ReadSetting("Text1", QString("default")), QString());
    }

    void laterWriteReplacesEarlier()
    {
        Settings settings;
        settings.WriteSetting("LastFolder", "/one");
        settings.WriteSetting("LastFolder", "/two");
        QCOMPARE(settings.ReadSetting("LastFolder", QString()), QString("/two"));
    }

    // The file is read straight after the write with no flush, so WriteSetting must save at once.
    // The key must appear under the section header the test looks for.
    void writeIsInTheUsersFileAtOnce()
    {
        Settings settings;
        settings.WriteSetting("Option1", "True");
        QFile file(settingsStoreFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("[Vellumcast]"), text.constData());
        QVERIFY2(text.contains("Option1=True"), text.constData());
    }

    void valueReadsBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        // Every code from 1 to 255, alone and between letters, must come back unchanged, as must
        // strings that look like INI syntax, Qt variant markers, lists, quotes or backslashes.
        // Code 0 is left out.
        QString everyCode;
        for (int c = 1; c <= 255; ++c)
            everyCode += QChar(c);
        QTest::newRow("codes 1..255") << everyCode;
        for (int c = 1; c <= 255; ++c)
            QTest::addRow("code %d between letters", c) << QString("a") + QChar(c) + QString("b");
        QTest::newRow("blanks around") << "  padded  ";
        QTest::newRow("list-like") << "a, b, c";
        QTest::newRow("quotes") << "\"quoted\" and 'single'";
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
        // The value is read back through a fresh Settings object, not the one that wrote it.
        QCOMPARE(Settings().ReadSetting("Snapshot", QString("absent")), value);
    }

    // A settings file that cannot be written, or that is damaged, is reported once, with
    // the file's name and the cause, however many changes meet it. Without a report, a
    // change that was lost is thrown to the caller with the same description.
    void settingsFileProblems_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("saved"); // whether the changes reach the file
        QTest::addColumn<QString>("cause");
        // A garbage file and a broken section line are still saved over. A folder in the file's
        // place, a read-only file and an unwritable folder lose the changes. Each cause is a
        // fragment looked for inside the report.
        QTest::newRow("garbage") << "garbage" << true << "was damaged (it is not in the settings format)";
        QTest::newRow("a broken section line") << "broken" << true << "was damaged (it is not in the settings format)";
        QTest::newRow("a folder in its place") << "folder" << false << "a folder stands in the place of the file";
        QTest::newRow("a read-only file") << "read-only" << false << "permission denied (the file is read-only";
        QTest::newRow("a folder that may not be written") << "locked folder" << false << "permission denied in its folder";
    }

    void settingsFileProblems()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, saved);
        QFETCH(QString, cause);
        const QString file = settingsStoreFile();
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray before = "[Vellumcast]\nText1=/before/\n";
        // The test's own configuration folder, open to the unprivileged user that root runs
        // the permission cases as.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // An earlier row may have left the folder locked, so its permissions are set back first.
        QVERIFY(QFile::setPermissions(folder, open));
        if (setUp == "garbage") {
            // The fixed seed gives the same 4000 bytes on every run; fillRange fills 4000 / 4 =
            // 1000 32-bit words, the whole buffer.
            QRandomGenerator random(42);
            QByteArray bytes(4000, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QVERIFY(writeFile(file, bytes));
        } else if (setUp == "broken") {
            QVERIFY(writeFile(file, "[Vellumcast\nText1=/before/\n"));
        } else if (setUp == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else if (setUp == "read-only") {
            QVERIFY(writeFile(file, before));
            // The file is made read-only only for a user other than root; under root the case runs
            // through withPermissionsEnforced.
            if (::geteuid() != 0)
                QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        } else if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Undoes every setUp, whatever the outcome: reopens the folder, makes the file writable,
        // removes a folder standing at the file's name (rmdir does nothing to a file), and calls
        // flushUnsavedSettings last.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, open);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            QDir().rmdir(file);
            flushUnsavedSettings();
        });

        // Three writes go to one object with a problem report set, then a fourth write goes
        // through a new object with no report. The problem is reported once however many writes
        // meet it, so every case gives exactly two lines: the report, then the fourth write's
        // outcome.
        const auto changeThrice = [] {
            QStringList outcome;
            Settings settings;
            settings.setProblemReport([&](const QString& description) { outcome << "report: " + description; });
            settings.WriteSetting("Text1", "/one/");
            settings.WriteSetting("Option1", "True");
            settings.WriteSetting("Text1", "/two/");
            try {
                Settings().WriteSetting("LastFolder", "/three/");
                outcome << "not thrown";
            } catch (const StepFailure& failure) {
                outcome << QString("thrown: ") + failure.what();
            }
            return outcome;
        };
        const bool permissions = setUp == "read-only" || setUp == "locked folder";
        // withPermissionsEnforced gives no value when no unprivileged user can reach the folder,
        // and the row is then skipped.
        const auto outcome = permissions ? withPermissionsEnforced(folder, changeThrice) : changeThrice();
        if (!outcome)
            QSKIP("no unprivileged user can reach the settings folder");
        QCOMPARE(outcome->size(), 2);
        const QString report = outcome->at(0);
        QVERIFY2(report.startsWith("report: "), qPrintable(report));
        QVERIFY2(report.contains('"' + file + '"'), qPrintable(report));
        QVERIFY2(report.contains(cause), qPrintable(report));
        if (saved) {
            QCOMPARE(outcome->at(1), QString("not thrown"));
            QCOMPARE(Settings().ReadSetting("Text1", QString()), QString("/two/"));
            QCOMPARE(Settings().ReadSetting("LastFolder", QString()), QString("/three/"));
        } else {
            // mid(8) drops the eight characters of "report: ", so the thrown text must equal the
            // reported description exactly.
            QCOMPARE(outcome->at(1), "thrown: " + report.mid(8));
            // A lost change leaves a read-only file with its earlier content, and in the folder
            // cases no file appears at the name.
            if (setUp == "read-only")
                QCOMPARE(contentOf(file), before);
            else
                QVERIFY(!QFileInfo(file).isFile());
        }
    }

    void truthValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Case is ignored for the words True and False. Any number counts, zero being false and
        // any other value true: -1 and 2.5 are true, 0.0 and " 0 " are false.
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("tRuE") << "tRuE" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2.5") << "2.5" << true;
        QTest::newRow("0.0") << "0.0" << false;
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
        // Other words, an empty string, trailing text, a blank before a word, "nan" and "inf" all
        // fail with "Type mismatch", although blanks around a number are accepted.
        for (const char* text : {"yes", "no", "", "on", "1x", "Truee", " True", "nan", "inf"})
            QTest::newRow(text) << QString(text);
    }

    void notATruthValue()
    {
        QFETCH(QString, text);
        try {
            TruthValue(text);
            QFAIL("no failure");
        } catch (const StepFailure& failure) {
            QCOMPARE(QString(failure.what()), QString("Type mismatch"));
        }
    }

    void truthText()
    {
        // TruthText gives the same capitalised words that ReadSetting gives for a boolean default.
        QCOMPARE(TruthText(true), QString("True"));
        QCOMPARE(TruthText(false), QString("False"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
