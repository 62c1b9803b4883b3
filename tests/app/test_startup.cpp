/*
 * Checks what start-up does when the main window loads. Startup::Form_Load sets the title, the
 * list's column, the window icon and hand pointer, the output folder and options from the
 * settings, the sample record, the skin, and on one random draw the home page. Window builds the
 * form with fake dialogs, a fake shell and a fixed random source, so a test can read what was
 * shown, opened and seeded; connectControls wires the form to OutputOptions. Each test begins with
 * an empty settings store, an empty temporary program folder and a reset title. An error in one
 * step is reported in a dialog, and start-up goes on with the later steps.
 */
#include "common/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/Wiring.h"
#include "app/SampleRecord.h"
#include "common/Settings.h"
#include "app/Startup.h"
#include "conversion/OutputOptions.h"
#include "filelist/FileListView.h"
#include "platform/ProgramFolder.h"
#include "platform/RandomSource.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"
#include "tests/support/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Draws the numbers it is given, and remembers its seed.
class FixedRandom final : public RandomSource {
public:
    double draw = 0.5; // gives 51: no home page
    // Stays -1 until seed is called, so a test can tell whether any seed was given.
    qint64 seeded = -1;

    void seed(quint32 value) override { seeded = value; }
    double uniform() override { return draw; }
};

// Any non-empty address will do, since the fake shell only records what it is asked to open.
const QString SomeHomePage = QStringLiteral("https://www.example.org/");

// The main window with the commands that start-up sets off, and fake services.
struct Window {
    // Members are built in declaration order, so form, the fakes and options exist before startup
    // is made from them; reordering the members would hand startup objects that are not yet built.
    explicit Window(const QString& homePage = SomeHomePage) : startup(form, dialogs, settings, shell, random, homePage)
    {
        connectControls(form, options);
    }

    FakeDialogs dialogs;
    Settings settings;
    FakeShell shell;
    FixedRandom random;
    Form1 form;
    // OutputOptions is made from the form, so it must be declared after it.
    OutputOptions options{form, dialogs, settings};
    Startup startup;
};

QString stored(const QString& key)
{
    // The "(absent)" default tells a missing key apart from a stored empty text.
    return Settings().ReadSetting(key, QStringLiteral("(absent)"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir program_;

    QString besideProgram(const QString& name) const { return program_.filePath(name); }

private slots:
    void init()
    {
        clearSettingsStore();
        // The whole program folder is removed and made again, so no pointer, skin or sample file
        // survives from an earlier test.
        QDir(program_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(program_.path()));
        overrideProgramFolder(program_.path());
        // A title unlike the real one proves that Form_Load sets it.
        SetApplicationTitle(QStringLiteral("Reset Title"));
    }

    void cleanupTestCase() { overrideProgramFolder(QString()); }

    void firstStartOnAnEmptyStore_data()
    {
        QTest::addColumn<bool>("desktopExists");
        QTest::newRow("with a desktop folder") << true;
        QTest::newRow("without a desktop folder: the home folder") << false;
    }

    void firstStartOnAnEmptyStore()
    {
        QFETCH(bool, desktopExists);
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(!desktop.isEmpty());
        // The desktop must lie under the test's own home folder, because the test creates or
        // removes it.
        QVERIFY(desktop.startsWith(QDir::homePath() + "/")); // the test's own home folder
        if (desktopExists)
            QVERIFY(QDir().mkpath(desktop));
        else
            QVERIFY(QDir(desktop).removeRecursively());
        // Either way, the expected folder ends with '/'.
        const QString folder = (desktopExists ? desktop : QDir::homePath()) + "/";
        Window w;
        w.startup.Form_Load();
        QVERIFY2(w.dialogs.shown.isEmpty(), qPrintable(w.dialogs.texts().join('\n')));
        QCOMPARE(w.form.windowTitle(), QString("Vellumcast"));
        QCOMPARE(ApplicationTitle(), QString("Vellumcast"));
        QCOMPARE(w.form.ListView1->model()->headerData(0, Qt::Horizontal).toString(), QString(" Word File(s)"));
        QCOMPARE(w.form.ListView1->model()->columnCount(), 1);
        // 7000 twips at 15 twips per pixel is 466.67, which rounds to 467.
        QCOMPARE(w.form.ListView1->columnWidth(0), 467); // 7000 twips

        QCOMPARE(w.form.Text1->text(), folder);
        QVERIFY(w.form.Option1->isChecked());
        QVERIFY(!w.form.Option2->isChecked());
        QVERIFY(w.form.Frame3->isEnabled());

        // Filling the box saved it; the empty sample folder gave an empty record.
        QCOMPARE(stored("Text1"), folder);
        // There is no Samples folder, so the record is stored as empty text rather than left
        // absent.
        QCOMPARE(stored("Snapshot"), QString());
    }

    void windowIconHoldsFourSizes()
    {
        Window w;
        w.startup.Form_Load();
        const QList<QSize> sizes = w.form.windowIcon().availableSizes();
        for (int side : {32, 48, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    void storedOptions_data()
    {
        QTest::addColumn<QString>("option1"); // empty: not stored
        QTest::addColumn<QString>("option2");
        QTest::addColumn<bool>("chosen1");
        QTest::addColumn<bool>("chosen2");
        QTest::addColumn<int>("reportLine"); // 0: no report
        // Each row gives the stored Option1 and Option2 (empty means not stored), the expected
        // checked states, and whether an error report is expected at a given position in
        // Form_Load.
        QTest::newRow("False / True") << "False" << "True" << false << true << 0;
        QTest::newRow("1") << "1" << "" << true << false << 0;
        QTest::newRow("-1") << "-1" << "" << true << false << 0;
        QTest::newRow("TRUE") << "TRUE" << "" << true << false << 0;
        // 0 and false choose neither option, and Frame3's enabled state follows Option1's.
        QTest::newRow("0: neither chosen") << "0" << "" << false << false << 0;
        QTest::newRow("false: neither chosen") << "false" << "" << false << false << 0;
        // When both read true, only Option2 ends up checked.
        QTest::newRow("both true: the second wins") << "True" << "True" << false << true << 0;
        // A text that is not a truth value raises Type mismatch, which is reported with its
        // position; the other option and the rest of start-up are still applied.
        QTest::newRow("yes") << "yes" << "" << true << false << 138;
        QTest::newRow("Option2 maybe") << "False" << "maybe" << false << false << 140;
    }

    void storedOptions()
    {
        QFETCH(QString, option1);
        QFETCH(QString, option2);
        QFETCH(bool, chosen1);
        QFETCH(bool, chosen2);
        QFETCH(int, reportLine);
        Settings settings;
        if (!option1.isEmpty())
            settings.WriteSetting("Option1", option1);
        if (!option2.isEmpty())
            settings.WriteSetting("Option2", option2);
        // Text1 is stored so the final checks can show that start-up went past the option step.
        settings.WriteSetting("Text1", "/data/out/");

        Window w;
        w.startup.Form_Load();
        QCOMPARE(w.form.Option1->isChecked(), chosen1);
        QCOMPARE(w.form.Option2->isChecked(), chosen2);
        QCOMPARE(w.form.Frame3->isEnabled(), chosen1);
        if (reportLine == 0) {
            QVERIFY2(w.dialogs.shown.isEmpty(), qPrintable(w.dialogs.texts().join('\n')));
        } else {
            QCOMPARE(w.dialogs.shown.size(), 1);
            QCOMPARE(w.dialogs.shown[0].title, QString("Application Error"));
            // The report starts with the error text, then names where it happened, joined by \r\n
            // and ended by \r\r.
            QVERIFY(w.dialogs.shown[0].text.startsWith(
                QString("Type mismatch\r\nin Vellumcast2021/08/31.Form1.Form_Load at line %1\r\r").arg(reportLine)));
        }
        // The rest of start-up ran.
        QCOMPARE(w.form.Text1->text(), QString("/data/out/"));
        QCOMPARE(w.form.ListView1->model()->headerData(0, Qt::Horizontal).toString(), QString(" Word File(s)"));
    }

    // A settings file that is damaged or cannot be written is named once, with its cause,
    // however many of start-up's steps meet it; start-up goes on with the defaults.
    void settingsFileProblem_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
        QTest::addColumn<QString>("cause");
        QTest::newRow("garbage") << QByteArray("[\x01\x02\xff garbage\n\x7f[[x\n=\n", 17) << "was damaged";
        // Empty content means a folder is made in the file's place instead of a file.
        QTest::newRow("a folder in its place") << QByteArray() << "a folder stands in the place of the file";
    }

    void settingsFileProblem()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        const QString file = Settings::fileName();
        // Settings::fileName must be the very file that the test support clears.
        QCOMPARE(file, settingsStoreFile());
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(file));
        else
            writeFile(file, content);
        // The guard removes the folder (rmdir leaves a file alone) and flushes unsaved settings
        // whether the checks pass or fail, so later tests start clean.
        const auto restore = qScopeGuard([&] {
            QDir().rmdir(file);
            flushUnsavedSettings();
        });

        Window w;
        w.startup.Form_Load();
        // Only one warning appears, though several steps meet the same file.
        QCOMPARE(w.dialogs.texts().size(), 1);
        QCOMPARE(w.dialogs.shown[0].kind, QString("warning"));
        QCOMPARE(w.dialogs.shown[0].title, QString("Vellumcast"));
        QVERIFY2(w.dialogs.shown[0].text.contains('"' + file + '"'), qPrintable(w.dialogs.shown[0].text));
        QVERIFY2(w.dialogs.shown[0].text.contains(cause), qPrintable(w.dialogs.shown[0].text));
        // The defaults are still applied: Option1 is chosen and the box holds a folder.
        QVERIFY(w.form.Option1->isChecked());
        QVERIFY(!w.form.Text1->text().isEmpty());
    }

    void storedEmptyTextStaysEmpty()
    {
        Settings().WriteSetting("Text1", QString());
        Window w;
        w.startup.Form_Load();
        // A stored empty folder is kept as it is, not replaced by the default.
        QCOMPARE(w.form.Text1->text(), QString());
        QCOMPARE(stored("Text1"), QString());
    }

    void skin_data()
    {
        QTest::addColumn<QString>("setUp"); // what lies at x/o.cjs
        QTest::addColumn<bool>("skinned");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a file") << "file" << true;
        QTest::newRow("a folder") << "folder" << false;
    }

    void skin()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, skinned);
        QVERIFY(QDir().mkpath(besideProgram("x")));
        // Only a file counts; a folder at the same path leaves the form unskinned.
        if (setUp == "file")
            writeFile(besideProgram("x/o.cjs"), "skin");
        else if (setUp == "folder")
            QVERIFY(QDir().mkpath(besideProgram("x/o.cjs")));

        Window w;
        w.startup.Form_Load();
        const QColor face = QApplication::palette().color(QPalette::Button);
        // The system button face must differ from white, or skinned and plain controls could not
        // be told apart.
        QVERIFY(face != QColor(Qt::white));
        // Skinned controls take the button face; plain ones stay white.
        const QColor expected = skinned ? face : QColor(Qt::white);
        for (QWidget* control : QList<QWidget*>{w.form.Option1, w.form.Option2, w.form.Frame1, w.form.Frame3})
            QCOMPARE(control->palette().color(QPalette::Window), expected);
        QCOMPARE(w.form.autoFillBackground(), skinned);
        if (skinned)
            QCOMPARE(w.form.palette().color(QPalette::Window), face);
        QVERIFY(w.dialogs.shown.isEmpty());
    }

    void handPointerFromBesideTheProgram()
    {
        // The pointer file the build puts beside the program.
        QVERIFY(QFile::copy(QStringLiteral(VELLUMCAST_BIN_DIR "/HAND-M.CUR"), besideProgram("HAND-M.CUR")));
        Window w;
        w.startup.Form_Load();
        QVERIFY(w.dialogs.shown.isEmpty());
        w.form.setMousePointer(Form1::Custom);
        QCOMPARE(w.form.cursor().shape(), Qt::BitmapCursor);
        // A 32 x 32 image with its hot spot at (12, 1).
        QCOMPARE(w.form.cursor().pixmap().size(), QSize(32, 32));
        QCOMPARE(w.form.cursor().hotSpot(), QPoint(12, 1));
    }

    void noHandPointerFileKeepsTheSystemHand()
    {
        Window w;
        w.startup.Form_Load();
        QVERIFY(w.dialogs.shown.isEmpty());
        w.form.setMousePointer(Form1::Custom);
        // Without the file, the Custom pointer falls back to the system hand.
        QCOMPARE(w.form.cursor().shape(), Qt::PointingHandCursor);
    }

    void unreadableHandPointerIsReported()
    {
        writeFile(besideProgram("HAND-M.CUR"), "not a cursor");
        Window w;
        w.startup.Form_Load();
        QCOMPARE(w.dialogs.shown.size(), 1);
        // A file that is not a cursor is reported as Invalid picture from Form_Load, and the
        // system hand is kept.
        QVERIFY(w.dialogs.shown[0].text.startsWith("Invalid picture\r\nin Vellumcast2021/08/31.Form1.Form_Load at line 106"));
        w.form.setMousePointer(Form1::Custom);
        QCOMPARE(w.form.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(w.form.Option1->isChecked()); // start-up went on
        QVERIFY(!w.form.Text1->text().isEmpty());
    }

    void homePageOnlyOnADrawOfSeven_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<QString>("homePage");
        QTest::addColumn<bool>("opened");
        // By these rows, a draw d gives the whole part of d x 100 plus one: 0.0599 gives 6, 0.06
        // and 0.0699 give 7, 0.07 gives 8 and 0.9999 gives 100. Only 7 opens the page.
        QTest::newRow("0 draws 1") << 0.0 << SomeHomePage << false;
        QTest::newRow("0.0599 draws 6") << 0.0599 << SomeHomePage << false;
        QTest::newRow("0.06 draws 7") << 0.06 << SomeHomePage << true;
        QTest::newRow("0.0699 draws 7") << 0.0699 << SomeHomePage << true;
        QTest::newRow("0.07 draws 8") << 0.07 << SomeHomePage << false;
        QTest::newRow("0.9999 draws 100") << 0.9999 << SomeHomePage << false;
        QTest::newRow("no home page: a draw of 7 opens nothing") << 0.06 << QString() << false;
        // The build's own home page opens on a 7 only if the build names one.
        QTest::newRow("the build's home page on a draw of 7") << 0.06 << HomePage() << !HomePage().isEmpty();
    }

    void homePageOnlyOnADrawOfSeven()
    {
        QFETCH(double, draw);
        QFETCH(QString, homePage);
        QFETCH(bool, opened);
        Window w(homePage);
        w.random.draw = draw;
        w.startup.Form_Load();
        QCOMPARE(w.shell.opened.isEmpty(), !opened);
        if (opened)
            QCOMPARE(w.shell.opened, QList<QUrl>({QUrl(homePage)}));
        // With a home page, the random source is seeded with seconds since midnight, 0 to 86399.
        if (!homePage.isEmpty())
            QVERIFY(w.random.seeded >= 0 && w.random.seeded < 24 * 60 * 60); // seconds since midnight
        QVERIFY(w.dialogs.shown.isEmpty());
    }

    void homePageThatCannotBeOpenedIsReported()
    {
        Window w;
        w.random.draw = 0.06;
        // A failed open is reported as an error from Form_Load, and the options are still applied.
        w.shell.succeeds = false;
        w.startup.Form_Load();
        QCOMPARE(w.dialogs.shown.size(), 1);
        QVERIFY(w.dialogs.shown[0].text.contains("Form_Load at line 108"));
        QVERIFY(w.form.Frame3->isEnabled());
    }

    // The build names no home page unless it is given a real one: never a placeholder that
    // opens a dead address in the user's browser.
    void homePageIsNoneOrAWebAddress()
    {
        if (HomePage().isEmpty())
            return;
        const QUrl address(HomePage());
        QVERIFY(address.isValid());
        QVERIFY(address.scheme() == "https" || address.scheme() == "http");
        QVERIFY2(!address.host().endsWith(".invalid") && !address.host().endsWith(".example"),
                 qPrintable(address.host()));
    }

    void samplesRecordedOnlyWhileTheRecordIsEmpty()
    {
        QVERIFY(QDir().mkpath(besideProgram("Samples")));
        // The first load, with an empty record, stores a.docx.
        writeFile(besideProgram("Samples/a.docx"), "");
        {
            Window w;
            // Each Window lives in its own block, so it is destroyed before the next one is built.
            w.startup.Form_Load();
        }
        QCOMPARE(UnscrambledRecord(stored("Snapshot")), besideProgram("Samples/a.docx"));

        // b.docx is added after recording. The second start must leave the record unchanged,
        // because it is no longer empty.
        writeFile(besideProgram("Samples/b.docx"), "");
        const QString before = stored("Snapshot");
        {
            Window w;
            w.startup.Form_Load();
        }
        QCOMPARE(stored("Snapshot"), before);
    }

    // The desktop folder when it is one; else the home folder. "@" stands for a folder of
    // the test's own.
    void defaultOutputFolder_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath() + "/";
        // "@" is replaced by a temporary folder holding Desktop, a link to it, a dangling link and
        // a plain file.
        QTest::newRow("desktop") << "@/Desktop" << "@/Desktop/";
        QTest::newRow("desktop given with its separator") << "@/Desktop/" << "@/Desktop/";
        QTest::newRow("link to a folder") << "@/link" << "@/link/";
        // The root folder keeps its single '/'.
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("none found: the home folder") << "" << home;
        QTest::newRow("does not exist: the home folder") << "@/missing/Desktop" << home;
        QTest::newRow("a file: the home folder") << "@/file" << home;
        QTest::newRow("a dangling link: the home folder") << "@/dangling" << home;
    }

    void defaultOutputFolder()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, expected);
        QTemporaryDir own;
        QVERIFY(QDir(own.path()).mkdir("Desktop"));
        QVERIFY(QFile::link(own.filePath("Desktop"), own.filePath("link")));
        // The link's target does not exist, which makes it a dangling link.
        QVERIFY(QFile::link(own.filePath("nowhere"), own.filePath("dangling")));
        writeFile(own.filePath("file"), "x");
        desktop.replace("@", own.path());
        expected.replace("@", own.path());
        QCOMPARE(DefaultOutputFolder(desktop), expected);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        // A single word is kept whole. Otherwise the last word is dropped, and further words are
        // dropped from the end while the text is over 40 characters.
        QTest::newRow("one word stands whole") << "Vellumcast" << "Vellumcast";
        QTest::newRow("two words") << "Alpha Beta" << "Alpha";
        QTest::newRow("three words") << "Alpha Beta Gamma" << "Alpha Beta";
        // Dropping Iota leaves 46 characters, so Theta goes too, leaving 40.
        QTest::newRow("longer than 40") << "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"
                                        << "Alpha Beta Gamma Delta Epsilon Zeta Eta"; // 40 characters
        // 45 characters; dropping Eeee leaves exactly 40, which is kept.
        QTest::newRow("40 after the first cut") << "Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Ddddddd Eeee"
                                                << "Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Ddddddd";
        // 46 characters; dropping Eeee leaves 41, so Dddddddd goes too, leaving 32.
        QTest::newRow("41 after the first cut") << "Aaaaaaaaaa Bbbbbbbbbb Cccccccccc Dddddddd Eeee"
                                                << "Aaaaaaaaaa Bbbbbbbbbb Cccccccccc";
        // One word over 40 characters is left, and it is kept whole.
        QTest::newRow("one long word left") << "Supercalifragilisticexpialidocious-and-more Tail"
                                            << "Supercalifragilisticexpialidocious-and-more";
    }

    void applicationTitle()
    {
        QFETCH(QString, product);
        QFETCH(QString, title);
        SetApplicationTitle(product);
        QCOMPARE(ApplicationTitle(), title);
    }

    void closingTheWindowEndsTheProgram()
    {
        // Not Qt's own last-window rule: closing the main window itself ends the event loop.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        Window w;
        w.startup.Form_Load();
        w.form.show();
        // The close runs once the event loop has started.
        QTimer::singleShot(0, &w.form, [&] { w.form.close(); });
        // If closing does not end the loop, this exits with 1 after ten seconds, so the compare
        // fails instead of hanging.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        // Restores Qt's default for any later tests.
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
};

// QTEST_MAIN, because these tests build widgets.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
