/*
 * Drives batch conversion through the main window. A Rig wires a Form1, recorded dialogs, a fake
 * shell and an embedded fake converter tool into a BatchRun. Each test lists documents, chooses
 * where the pictures go, clicks the start button, and checks the closing message, the bar's
 * passes, the tool's recorded starts and the files left behind. The fake tool acts on directives
 * written into each document (pages, exit status, diagnostic, waits, stops) and logs each start to
 * the file named by FAKE_TOOL_LOG, which init deletes before every test. Several tests also check
 * that the private temporary folder the tool runs from is empty after a run.
 */
#include "common/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/TextProgressBar.h"
#include "common/PathOperations.h"
#include "common/Settings.h"
#include "conversion/BatchRun.h"
#include "conversion/PageMarks.h"
#include "conversion/Staging.h"
#include "filelist/FileListModel.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListView.h"
#include "platform/FileAttributes.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"
#include "tests/support/FileContent.h"
#include "tests/support/FakeTool.h"
#include "tests/support/NamePairs.h"

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The main window with the run attached, the fake tool embedded and dialogs recorded.
struct Rig {
    // A test can pass its own payload, as the staging tests do to leave out the tool or the
    // engine. The 1 ms poll interval keeps waits on the tool short.
    explicit Rig(EmbeddedPayload payload_ = FakeTool::payload()) : payload(std::move(payload_))
    {
        run.setPollInterval(1ms);
    }

    void add(const QString& path) { form.ListView1->append(path); }
    void saveInto(const QString& folder)
    {
        // Option1 saves into the folder typed in Text1; Option2, set by saveBeside, saves beside
        // each source document.
        form.Option1->setChecked(true);
        form.Text1->setText(folder);
    }
    void saveBeside() { form.Option2->setChecked(true); }

    // Clicks "Start Saving As GIF" and waits for the run's end.
    bool runToEnd()
    {
        // The spy is attached before the click, so no emission after it is missed. A run that does
        // not end within 20 seconds fails the test.
        QSignalSpy done(&run, &BatchRun::finished);
        run.PushButton2_Click();
        return done.wait(20000);
    }

    // The messages the run showed, "information" ones only.
    QStringList messages() const
    {
        QStringList texts;
        for (const FakeDialogs::Shown& s : dialogs.shown)
            if (s.kind == "information")
                texts << s.text;
        return texts;
    }

    // Members are built in declaration order, so run, declared last, is made after everything it
    // is given.
    Form1 form;
    FakeDialogs dialogs;
    FakeShell shell;
    EmbeddedPayload payload;
    BatchRun run{form, dialogs, shell, payload};
};

// The bar's text and value at the start of every pass ("Processing: " and the name),
// leaving out the waiting texts of a slow document and the caption put back after them.
struct PassRecorder {
    explicit PassRecorder(TextProgressBar* bar)
    {
        // A pass is counted once: texts that repeat the previous one are dropped and waiting texts
        // are left out, so going back from a wait to the same "Processing:" text adds nothing.
        QObject::connect(bar, &TextProgressBar::textChanged, bar, [this, bar](const QString& text) {
            if (text.startsWith("Processing: ") && !text.contains(", Please wait.. ")
                && (passes.isEmpty() || passes.last().first != text))
                passes << qMakePair(text, bar->value());
        });
    }
    QList<QPair<QString, int>> passes;
};

// The closing message: "Done.", the counts, and the documents not converted when there are any.
QString closing(const QString& counts, const QString& failures = {})
{
    // closing("1 converted (1 page)") gives "Done.\n1 converted (1 page)"; when there are
    // failures, a blank line and a heading come before them.
    return "Done.\n" + counts + (failures.isEmpty() ? QString() : "\n\nThese documents were not converted:\n" + failures);
}

QString pageCount(qsizetype count)
{
    // Singular only for exactly one page, as in the counts line the run writes.
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

} // namespace

class TestBatchRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString log;

    QString doc(const QString& name, const QStringList& directives = {})
    {
        // Writes a fake document under the test's temporary folder, makes its parent folders
        // first, and returns its path.
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        FakeTool::writeDocument(path, directives);
        return path;
    }

    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Each start is the argument vector the tool logged: the program's path, the document, then
    // the output name.
    QList<QStringList> starts() const { return FakeTool::starts(log); }

    // Every entry of a folder (hidden ones too) with its content.
    static QMap<QString, QByteArray> snapshot(const QString& folder)
    {
        // Maps each name to its content, so comparing two snapshots catches any entry that was
        // added, removed or changed.
        QMap<QString, QByteArray> entries;
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries.insert(name, contentOf(folder + "/" + name));
        return entries;
    }

    static bool staged(const QString& name) { return QFile::exists(privateTempFolder() + "/" + name); }
    // The per-user folder name includes the effective user id.
    static QString privateName() { return QStringLiteral("vellumcast-%1").arg(::geteuid()); }
    // What a run left in the private folder.
    static QStringList leftInPrivateFolder()
    {
        return QDir(privateTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        // The log path is set in the environment once, so every fake tool started by any run
        // appends to the same log.
        log = dir.filePath("tool.log");
        qputenv("FAKE_TOOL_LOG", QFile::encodeName(log));
    }

    void init() { QFile::remove(log); }

    void validationStopsTheRun_data()
    {
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<QString>("folderText");
        QTest::addColumn<QString>("message");
        // Each row breaks one check: no entries, or an output folder that is missing, is a file,
        // or is empty. "." stands for the test's own folder, which exists, so only the empty list
        // fails there.
        const QString missing = "Folder does not exist. Please select another folder.";
        QTest::newRow("empty list") << false << "." << "No files added.";
        QTest::newRow("missing folder") << true << "missing-folder" << missing;
        QTest::newRow("a file as folder") << true << "a-file.docx" << missing;
        QTest::newRow("empty folder text") << true << "" << missing;
    }

    void validationStopsTheRun()
    {
        QFETCH(bool, withEntry);
        QFETCH(QString, folderText);
        QFETCH(QString, message);
        Rig rig;
        if (withEntry)
            rig.add(doc("a-file.docx"));
        // replace turns "." into the test folder and leaves an empty text empty. The other names
        // become paths that are not existing folders.
        rig.saveInto(folderText.isEmpty() || folderText == "." ? folderText.replace(".", dir.path())
                                                                : dir.filePath(folderText));
        // The pointer and the bar are set to values a run would change, to show that a run stopped
        // by validation leaves them as they were.
        rig.form.setMousePointer(Form1::Custom);
        rig.form.ProgressBar1->setValue(40);
        rig.form.ProgressBar1->setText("Earlier");

        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{message});
        QCOMPARE(rig.dialogs.shown[0].title, ApplicationTitle());
        QCOMPARE(rig.form.MousePointer(), int(Form1::Custom));
        QCOMPARE(rig.form.ProgressBar1->value(), 40);
        QCOMPARE(rig.form.ProgressBar1->text(), QString("Earlier"));
        QVERIFY(!rig.run.ConversionBusy());
        QVERIFY(!staged(StagedToolName));
        QVERIFY(starts().isEmpty());
    }

    void besideTheSourceWhateverTheFolderText_data()
    {
        QTest::addColumn<QString>("folderText");
        QTest::newRow("empty") << "";
        QTest::newRow("a file") << "beside/b.docx";
        QTest::newRow("missing") << "nowhere";
    }

    void besideTheSourceWhateverTheFolderText()
    {
        QFETCH(QString, folderText);
        Rig rig;
        rig.add(doc("beside/b.docx"));
        // With Option2 chosen, Text1 is not checked: an empty text, a file or a missing folder
        // still lets the document convert beside its source.
        rig.form.Text1->setText(folderText.isEmpty() ? folderText : dir.filePath(folderText));
        rig.saveBeside();
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page)")});
        QVERIFY(QFile::exists(dir.filePath("beside/b.gif")));
    }

    // A run in which every document converts: "Done." with the documents and the pages they
    // made, the bar's passes, the tool started from the private folder with an argument
    // vector, everything tidied up.
    void everyDocumentConverted()
    {
        Rig rig;
        const QString out = folder("out");
        const QString one = doc("docs/one.docx");
        const QString three = doc("docs/three.docx", {"pages=3"});
        // The name holds quotes and a shell substitution. The checks below show that it reaches
        // the tool as one argument and that the substitution never runs.
        const QString odd = doc("odd docs/it's \"q\" $(touch pwned) .docx");
        for (const QString& d : {one, three, odd})
            rig.add(d);
        // A trailing separator on the folder still gives out + "/one.gif", with no doubled
        // separator.
        rig.saveInto(out + "/");
        PassRecorder recorder(rig.form.ProgressBar1);
        bool waitPointerThroughout = true;
        // Sampled at each pass's text change, so the wait pointer must be up for every pass.
        connect(rig.form.ProgressBar1, &TextProgressBar::textChanged, this, [&](const QString& text) {
            if (text.startsWith("Processing: "))
                waitPointerThroughout = waitPointerThroughout && rig.form.MousePointer() == Form1::Wait;
        });

        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("3 converted (5 pages)")});
        QVERIFY(rig.dialogs.texts().size() == 1); // no error report
        // The bar's value at each pass is the share of documents reached, rounded to a percentage:
        // 1/3 gives 33, 2/3 gives 67 and 3/3 gives 100.
        const QList<QPair<QString, int>> expected{{"Processing: one.docx", 33},
                                                  {"Processing: three.docx", 67},
                                                  {"Processing: it's \"q\" $(touch pwned) .docx", 100}};
        QCOMPARE(recorder.passes, expected);
        QVERIFY(waitPointerThroughout);

        const QString tool = privateTempFolder() + "/Vellumcast.exe";
        // The tool gets the document and one output name ending in .gif. A document of several
        // pages makes name_1.gif to name_N.gif from that one name, as three.docx shows below.
        const QList<QStringList> expectedStarts{{tool, one, out + "/one.gif"},
                                                {tool, three, out + "/three.gif"},
                                                {tool, odd, out + "/it's \"q\" $(touch pwned) .gif"}};
        QCOMPARE(starts(), expectedStarts);
        for (const QString name : {"one.gif", "three_1.gif", "three_2.gif", "three_3.gif"})
            QVERIFY2(QFile::exists(out + "/" + name), qPrintable(name));
        // pwned would exist in the current folder or in the document's folder if the name had gone
        // through a shell.
        QVERIFY(!QFile::exists("pwned") && !QFile::exists(dir.filePath("odd docs/pwned")));

        // After the run the private folder is empty, the bar is back to 0 with its caption, and
        // the pointer is the default again.
        QCOMPARE(leftInPrivateFolder(), QStringList());
        QCOMPARE(rig.form.ProgressBar1->value(), 0);
        QCOMPARE(rig.form.ProgressBar1->text(), QString("Progress Bar"));
        QCOMPARE(rig.form.MousePointer(), int(Form1::Default));
        QVERIFY(!rig.run.ConversionBusy());
    }

    // A failure is never reported as success: each document that did not convert is
    // named with the tool's first diagnostic line or the cause.
    void failuresAreListedAfterDone()
    {
        Rig rig;
        const QString out = folder("failures");
        const QString good = doc("f/good.docx");
        // bad exits with a diagnostic, silent writes no pages, and quiet writes its default single
        // page yet exits with 4, so its exit status alone fails it.
        const QString bad = doc("f/bad.docx", {"pages=0", "stderr=cannot read the document", "exit=3"});
        const QString silent = doc("f/silent.docx", {"pages=0"});
        const QString quiet = doc("f/quiet.docx", {"exit=4"});
        const QString stale = doc("f/stale.docx", {"pages=0"});
        // A stale_1.gif from earlier stands at stale's first page name, yet stale, which writes
        // nothing, still fails: a page that was there before is not taken for output.
        QVERIFY(writeFile(out + "/stale_1.gif", "GIF89a from an earlier run"));
        // missing is never written, so it cannot be read.
        const QString missing = dir.filePath("f/missing.docx");
        for (const QString& d : {good, bad, silent, quiet, stale, missing})
            rig.add(d);
        rig.saveInto(out);

        QVERIFY(rig.runToEnd());
        // The lines follow the list's order. The tool's diagnostic is used when there is one;
        // otherwise the no-output cause or the exit status is given.
        const QString lines = bad + ": cannot read the document\n" + silent + ": no output file appeared\n" + quiet
            + ": the converter tool ended with status 4\n" + stale + ": no output file appeared\n" + missing
            + ": cannot read the file";
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page), 5 not converted", lines)});
        // The same lines also make up the dialog's details.
        QCOMPARE(rig.dialogs.shown.last().details, lines);
    }

    // The tool's diagnostic names the document itself; the line names it once, then the cause.
    void failureLineNamesTheDocumentOnce_data()
    {
        QTest::addColumn<QString>("diagnostic"); // "%1" stands for the document
        QTest::addColumn<QString>("reason");
        QTest::newRow("the tool's form") << "Vellumcast.exe: %1: cannot read the file: Input/output error"
                                         << "cannot read the file: Input/output error";
        // Only the leading prefix of the tool's name and the path is dropped; a path inside the
        // cause itself stays.
        QTest::newRow("cause holding the path again") << "Vellumcast.exe: %1: %1 is damaged" << "%1 is damaged";
        QTest::newRow("another form kept whole") << "something else went wrong" << "something else went wrong";
    }

    void failureLineNamesTheDocumentOnce()
    {
        QFETCH(QString, diagnostic);
        QFETCH(QString, reason);
        Rig rig;
        // Each row gets its own document name from the data tag, with blanks turned into dashes.
        const QString d = dir.filePath(QStringLiteral("once/u%1.docx").arg(QTest::currentDataTag()).replace(' ', '-'));
        QDir().mkpath(dir.filePath("once"));
        // "%1" in a row stands for the document's path.
        const auto withPath = [&d](QString text) { return text.replace(QLatin1String("%1"), d); };
        FakeTool::writeDocument(d, {"pages=0", "exit=1", "stderr=" + withPath(diagnostic)});
        rig.add(d);
        rig.saveBeside();
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("None converted, 1 not converted", d + ": " + withPath(reason))});
    }

    // Without the tool staged no document can be converted: the run stops before the first
    // one with one message that names the folder and the cause.
    void stagingImpossibleStopsTheRunWithOneMessage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause"); // found in the message
        QTest::newRow("no tool in the program") << "tool" << "Vellumcast.exe cannot be taken from the program";
        QTest::newRow("no engine in the program") << "engine"
                                                 << "libvellumengine.so cannot be taken from the program";
        QTest::newRow("no private folder") << "untrusted" << ": writable by other users";
        QTest::newRow("tool cannot be written") << "occupied" << "Vellumcast.exe cannot be written";
    }

    void stagingImpossibleStopsTheRunWithOneMessage()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        // The payload is built by hand, so a row can leave out the tool's bytes or the engine's
        // bytes.
        QHash<int, QByteArray> bytes{{EmbeddedPayload::Tool, contentOf(FakeTool::path())},
                                     {EmbeddedPayload::Engine, FakeTool::engineBytes()}};
        if (fault == "tool")
            bytes.remove(EmbeddedPayload::Tool);
        if (fault == "engine")
            bytes.remove(EmbeddedPayload::Engine);
        const QString occupied = privateTempFolder() + "/" + StagedToolName;
        // A folder with content at the tool's staged name keeps the tool from being written there.
        if (fault == "occupied")
            QVERIFY(QDir().mkpath(occupied + "/inside"));
        // The environment is saved so the untrusted row can point TEMP and XDG_CACHE_HOME into a
        // folder anyone may write, then put them back after the run.
        const QByteArray temp = qgetenv("TEMP"), cache = qgetenv("XDG_CACHE_HOME");
        const QString open = folder("open-" + fault);
        if (fault == "untrusted") {
            ::chmod(QFile::encodeName(open).constData(), 0777);
            qputenv("TEMP", QFile::encodeName(open));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(open + "/cache"));
        }

        Rig rig{EmbeddedPayload(bytes)};
        rig.add(doc("staging/a.docx"));
        rig.add(doc("staging/b.docx"));
        rig.saveBeside();
        // The environment and the occupied folder are put back before QVERIFY(ended), so a run
        // that timed out still leaves nothing changed for later tests.
        const bool ended = rig.runToEnd();
        qputenv("TEMP", temp);
        qputenv("XDG_CACHE_HOME", cache);
        if (fault == "occupied")
            QDir(occupied).removeRecursively();
        QVERIFY(ended);

        // Exactly one information message: no error report and no message for each document.
        QCOMPARE(rig.dialogs.shown.size(), 1);
        QCOMPARE(rig.dialogs.shown[0].kind, QString("information"));
        QCOMPARE(rig.dialogs.shown[0].title, ApplicationTitle());
        const QString message = rig.dialogs.shown[0].text;
        QVERIFY2(message.startsWith("The converter tool could not be put in place, so no document was converted.\n\n"),
                 qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        if (fault == "untrusted")
            QVERIFY2(message.contains(open + ": writable by other users"), qPrintable(message));
        QVERIFY(starts().isEmpty());
        QVERIFY(!rig.run.ConversionBusy());
        QCOMPARE(rig.form.MousePointer(), int(Form1::Default));
        QVERIFY(!staged(StagedToolName));
        QVERIFY(!staged(StagedEngineName));
    }

    // A temporary folder others may change is not used; the tool runs from the fallback.
    void untrustedTempIsNotUsedForTheTool()
    {
        // TEMP may be written by anyone, so the tool must be staged in the per-user folder under
        // XDG_RUNTIME_DIR (mode 0700), and nothing may be made inside TEMP.
        const QString open = folder("open-temp");
        ::chmod(QFile::encodeName(open).constData(), 0777);
        const QString runtime = folder("runtime");
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        const QByteArray temp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(open));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        Rig rig;
        rig.add(doc("fallback/a.docx"));
        rig.saveBeside();
        const bool ended = rig.runToEnd();
        qputenv("TEMP", temp);
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(ended);
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page)")});
        QCOMPARE(starts().value(0).value(0), runtime + "/" + privateName() + "/Vellumcast.exe");
        QVERIFY(!QFileInfo::exists(open + "/" + privateName()));
    }

    // A name is bytes: a document whose name is not valid UTF-8 (here or in its folder's),
    // found by the folder scan, is converted with the tool given those bytes, its pages take
    // names of the same bytes and carry the mark the run reads back; the bar and the closing
    // message show such a byte as "\xE9", and a failing document's cause is told apart from
    // its name. A name with accents in UTF-8 goes as before.
    void namesAreTakenAsBytes_data()
    {
        QTest::addColumn<QByteArray>("name"); // below the scanned folder, without ".docx"
        QTest::newRow("Latin-1 file name") << QByteArray("caf\xe9");
        QTest::newRow("Latin-1 folder name") << QByteArray("d\xe9p/report");
        QTest::newRow("accents in UTF-8") << QByteArray("caf\xc3\xa9");
    }

    void namesAreTakenAsBytes()
    {
        QFETCH(QByteArray, name);
        // Each row has its own scan folder. It holds names that are not valid UTF-8, so it is
        // removed by its raw bytes when the test leaves.
        const QByteArray top = QFile::encodeName(folder(QStringLiteral("scan-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(top.toStdString()); });
        ::mkdir((top + "/d\xe9p").constData(), 0755);
        const QString good = pathFromNative(top + '/' + name + ".docx");
        const QString bad = pathFromNative(top + '/' + name + "-bad.docx");
        FakeTool::writeDocument(good, {"pages=2"});
        // The bad document's diagnostic names it by its path, so the cause must be separated from
        // the path even when the path's bytes are not UTF-8.
        FakeTool::writeDocument(bad, {"pages=0", "exit=1", "stderr=Vellumcast.exe: " + bad + ": it is damaged"});

        Rig rig;
        Settings settings;
        // The documents are found by AddFolder's scan rather than added by hand, so the scan
        // itself must keep the raw names.
        AddFolder adder(rig.form, rig.dialogs, settings);
        QSignalSpy scanned(&adder, &AddFolder::scanFinished);
        adder.addFolderTree(pathFromNative(top));
        QVERIFY(scanned.wait(10000));
        QStringList listed = rig.form.ListView1->entries();
        listed.sort();
        QCOMPARE(listed, QStringList({bad, good}));
        rig.saveBeside();
        PassRecorder recorder(rig.form.ProgressBar1);
        QVERIFY(rig.runToEnd());

        const QString stem = pathFromNative(top + '/' + name);
        QCOMPARE(starts().size(), 2);
        // The tool's arguments carry the same bytes as the file: good's path, then the stem with
        // ".gif".
        QVERIFY(starts().contains({privateTempFolder() + "/Vellumcast.exe", good, stem + ".gif"}));
        for (const char* page : {"_1.gif", "_2.gif"}) {
            // Each page carries a mark. LookAt reads it, and IsOwnPage matches it against the
            // digest of the good document.
            const MarkedFile file = LookAt(stem + page);
            QVERIFY2(file.stamp.exists, page);
            QVERIFY(IsOwnPage(file, *SourceDigest(good)));
        }
        // shownPath renders the bytes as they are shown, and the failing document's line is
        // compared in that form.
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (2 pages), 1 not converted", shownPath(bad) + ": it is damaged")});
        QStringList shown;
        for (const QPair<QString, int>& pass : std::as_const(recorder.passes))
            shown << pass.first;
        QVERIFY2(shown.contains("Processing: " + shownPath(FileNameOf(good))), qPrintable(shown.join('\n')));
        // The escaped form "\xE9" appears in the message exactly in the rows whose name holds that
        // byte, and not in the UTF-8 row.
        QCOMPARE(rig.messages().value(0).contains("\\xE9"), name.contains('\xe9'));
    }

    // A listed document is never deleted or overwritten: a pass whose output would do so
    // is skipped and named.
    void listedDocumentsAreNeverReplaced()
    {
        Rig rig;
        const QString pictures = folder("pictures");
        const QString report = pictures + "/report.gif";
        const QString a = doc("pictures/a.docx");
        const QString aGif = pictures + "/a.gif";
        const QString b = doc("pictures/b.docx", {"pages=2"});
        const QString bPage = pictures + "/b_2.gif";
        // Three pictures stand where outputs would go: report.gif is listed itself, a.gif is a's
        // output, and b_2.gif is b's second page.
        for (const QString& gif : {report, aGif, bPage})
            QVERIFY(writeFile(gif, "precious picture"));
        // All five are listed, so each pass would either replace a listed entry or replace itself,
        // and every pass is skipped before the tool starts.
        for (const QString& entry : {report, a, aGif, b, bPage})
            rig.add(entry);
        rig.saveBeside();

        QVERIFY(rig.runToEnd());
        for (const QString& gif : {report, aGif, bPage})
            QCOMPARE(contentOf(gif), QByteArray("precious picture"));
        const QString message = rig.messages().value(0);
        QVERIFY2(message.startsWith("Done.\nNone converted, 5 not converted\n\nThese documents were not converted:\n"),
                 qPrintable(message));
        for (const QString& skipped : {report, a, aGif, b, bPage})
            QVERIFY2(message.contains("\n" + skipped + ": its output "), qPrintable(skipped));
        QVERIFY(starts().isEmpty());
    }

    void listedDocumentReachedThroughALinkIsNotReplaced()
    {
        Rig rig;
        const QString real = folder("real");
        const QString picture = real + "/c.gif";
        QVERIFY(writeFile(picture, "precious picture"));
        const QString link = dir.filePath("link");
        // The output folder is a symbolic link to the picture's own folder, so the output path
        // differs in text but reaches the listed file.
        QVERIFY(QFile::link(real, link));
        rig.add(picture);
        rig.saveInto(link);
        QVERIFY(rig.runToEnd());
        QCOMPARE(contentOf(picture), QByteArray("precious picture"));
        QVERIFY(rig.messages().value(0).contains(picture + ": its output "));
    }

    void secondClickDuringARunIsIgnored()
    {
        Rig rig;
        const QString flag = dir.filePath("release-second-click");
        // wait_for holds the tool until the flag file exists, which keeps the run busy while the
        // second click arrives.
        rig.add(doc("slow.docx", {"wait_for=" + flag}));
        rig.saveBeside();
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 1);
        QVERIFY(rig.run.ConversionBusy());
        QCOMPARE(rig.form.MousePointer(), int(Form1::Wait));
        // This click comes while the run is busy and must start nothing.
        rig.run.PushButton2_Click();
        QVERIFY(writeFile(flag, ""));
        QVERIFY(done.wait(20000));
        // The short wait gives a second run, had one started, time to emit finished as well.
        QTest::qWait(50);
        QCOMPARE(done.size(), 1);
        QCOMPARE(starts().size(), 1);
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page)")});
    }

    // Two windows running at once share the staged files: the first run to end leaves them
    // for the other, whose later documents still convert; the last run removes them.
    void twoWindowsRunningAtOnce()
    {
        Rig first;
        Rig second;
        const QString releaseFirst = dir.filePath("release-first");
        const QString releaseSecond = dir.filePath("release-second");
        first.add(doc("two/a.docx", {"wait_for=" + releaseFirst}));
        second.add(doc("two/b.docx", {"wait_for=" + releaseSecond}));
        second.add(doc("two/c.docx"));
        first.saveBeside();
        second.saveBeside();
        QSignalSpy firstDone(&first.run, &BatchRun::finished);
        QSignalSpy secondDone(&second.run, &BatchRun::finished);
        first.run.PushButton2_Click();
        second.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 2);

        // The first run ends while the second run's tool is still waiting, so the staged files
        // must stay for it.
        QVERIFY(writeFile(releaseFirst, ""));
        QVERIFY(firstDone.wait(20000));
        QCOMPARE(first.messages(), QStringList{closing("1 converted (1 page)")});
        QVERIFY(staged(StagedToolName));
        QVERIFY(staged(StagedEngineName));

        QVERIFY(writeFile(releaseSecond, ""));
        QVERIFY(secondDone.wait(20000));
        QCOMPARE(second.messages(), QStringList{closing("2 converted (2 pages)")});
        // c.docx starts only after the first run has ended, so it depends on the staged files the
        // first run left.
        QVERIFY(QFile::exists(dir.filePath("two/c.gif")));
        QCOMPARE(leftInPrivateFolder(), QStringList());
    }

    // Whatever is found at a staged name (another program, a link) is replaced by the
    // embedded bytes, never run, and gone after the run.
    void plantedStagedFilesAreReplacedNotRun_data()
    {
        QTest::addColumn<bool>("asLink");
        QTest::newRow("planted program") << false;
        QTest::newRow("link to a program") << true;
    }

    void plantedStagedFilesAreReplacedNotRun()
    {
        QFETCH(bool, asLink);
        const QString marker = dir.filePath("planted-ran");
        // The planted program would create the marker if it ran.
        const QString script = "#!/bin/sh\ntouch '" + marker + "'\n";
        const QString staging = privateTempFolder();
        const QString tool = staging + "/" + StagedToolName;
        const QString outside = dir.filePath("outside-program");
        if (asLink) {
            QVERIFY(writeFile(outside, script.toUtf8()));
            QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // As a link, the staged name points at a program outside. The run must replace the
            // link and leave the outside program's content as it was.
            QVERIFY(QFile::link(outside, tool));
        } else {
            QVERIFY(writeFile(tool, script.toUtf8()));
            QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY(writeFile(staging + "/" + StagedEngineName, "planted engine"));

        Rig rig;
        rig.add(doc("planted.docx"));
        rig.saveBeside();
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page)")});
        QVERIFY(!QFile::exists(marker));
        // The tool still starts from the staged name, which now holds the embedded bytes.
        QCOMPARE(starts().value(0).value(0), tool);
        QVERIFY(!staged(StagedToolName));
        QVERIFY(!staged(StagedEngineName));
        if (asLink)
            QCOMPARE(contentOf(outside), script.toUtf8());
    }

    // Entries added during a run are not converted by it but count in the bar; the
    // options are read afresh for every document.
    void entriesAndOptionsAreReadAfreshInEachPass()
    {
        Rig rig;
        const QString flag = dir.filePath("release-afresh");
        const QString out = folder("afresh-out");
        const QString first = doc("afresh/first.docx", {"wait_for=" + flag});
        const QString second = doc("afresh/second.docx");
        const QString third = doc("afresh/third.docx");
        for (const QString& d : {first, second, third})
            rig.add(d);
        rig.saveInto(out);
        PassRecorder recorder(rig.form.ProgressBar1);
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 1);
        // Added while the first document waits. The bar's total grows to 4, which gives 50 and 75
        // for the later passes, but this run does not convert the added entry.
        rig.add(doc("afresh/added.docx"));
        // Switching to beside-the-source during the run puts the second and third pictures next to
        // their documents, while first.gif stays in out.
        rig.saveBeside();
        QVERIFY(writeFile(flag, ""));
        QVERIFY(done.wait(20000));

        const QList<QPair<QString, int>> expected{
            {"Processing: first.docx", 33}, {"Processing: second.docx", 50}, {"Processing: third.docx", 75}};
        QCOMPARE(recorder.passes, expected);
        QCOMPARE(starts().size(), 3);
        QVERIFY(QFile::exists(out + "/first.gif"));
        QVERIFY(QFile::exists(dir.filePath("afresh/second.gif")));
        QVERIFY(QFile::exists(dir.filePath("afresh/third.gif")));
        QVERIFY(!QFile::exists(dir.filePath("afresh/added.gif")));
        QCOMPARE(rig.messages(), QStringList{closing("3 converted (3 pages)")});
    }

    void removedEntriesAreSkipped()
    {
        Rig rig;
        const QString flag = dir.filePath("release-removed");
        rig.add(doc("removed/first.docx", {"wait_for=" + flag}));
        rig.add(doc("removed/second.docx"));
        rig.add(doc("removed/third.docx"));
        rig.saveBeside();
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 1);
        // Rows are numbered from 1. Removing row 3 before row 2 keeps the lower number pointing at
        // second.docx.
        rig.form.ListView1->removeAt(3);
        rig.form.ListView1->removeAt(2);
        QVERIFY(writeFile(flag, ""));
        QVERIFY(done.wait(20000));
        QCOMPARE(starts().size(), 1);
        // Each removed document is named with its own cause, in the list's order.
        QCOMPARE(rig.dialogs.texts(), QStringList{closing("1 converted (1 page), 2 not converted",
                                                          dir.filePath("removed/second.docx")
                                                              + ": removed from the list during the run\n"
                                                              + dir.filePath("removed/third.docx")
                                                              + ": removed from the list during the run")});
    }

    // Nothing at a document's output names goes before its new pages are in place: a
    // document that fails leaves every file as it was.
    void failedDocumentLeavesExistingFiles_data()
    {
        QTest::addColumn<QStringList>("directives");
        QTest::newRow("cannot be read") << QStringList{"pages=0", "exit=1", "stderr=damaged"};
        QTest::newRow("writes nothing") << QStringList{"pages=0"};
        QTest::newRow("crashes") << QStringList{"pages=0", "crash=1"};
    }

    void failedDocumentLeavesExistingFiles()
    {
        QFETCH(QStringList, directives);
        Rig rig;
        const QString here = folder(QStringLiteral("kept-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        const QString notes = here + "/notes.docx";
        FakeTool::writeDocument(notes, directives);
        // Files wait at the single-page name and at two page names. A failing pass, whether it
        // exits with an error, writes nothing or crashes, must leave all three as they are.
        for (const QString name : {"notes.gif", "notes_1.gif", "notes_2.gif"})
            QVERIFY(writeFile(here + "/" + name, "the user's own picture"));
        rig.add(notes);
        rig.saveBeside();
        QVERIFY(rig.runToEnd());
        for (const QString name : {"notes.gif", "notes_1.gif", "notes_2.gif"})
            QCOMPARE(contentOf(here + "/" + name), QByteArray("the user's own picture"));
        QVERIFY(rig.messages().value(0).contains("\n" + notes + ": "));
    }

    // After a success, what an earlier conversion of the same document left under its other
    // names goes; nothing else does. The closing message counts the pages put in place, not
    // those that were there.
    void staleOutputsOfTheSameDocumentGo_data()
    {
        QTest::addColumn<int>("earlier"); // pages of the earlier conversion
        QTest::addColumn<int>("pages");   // pages now
        QTest::addColumn<QStringList>("others"); // other files in the folder, which stay
        QTest::addColumn<QStringList>("deleted"); // earlier pages deleted by hand in between
        QTest::addColumn<QStringList>("after");  // pages there afterwards
        QTest::newRow("one page now, pages before") << 3 << 1 << QStringList() << QStringList() << QStringList{"a.gif"};
        QTest::newRow("pages now, one before")
            << 1 << 3 << QStringList() << QStringList() << QStringList{"a_1.gif", "a_2.gif", "a_3.gif"};
        QTest::newRow("fewer pages now") << 4 << 2 << QStringList() << QStringList() << QStringList{"a_1.gif", "a_2.gif"};
        QTest::newRow("others stay") << 3 << 2 << QStringList{"a_x.gif", "a_01.gif", "ab.gif", "b.gif", "a.png"}
                                     << QStringList() << QStringList{"a_1.gif", "a_2.gif"};
        // The marks say how far the earlier pages went, whatever the gaps.
        QTest::newRow("a gap after the last page now")
            << 5 << 2 << QStringList() << QStringList{"a_3.gif"} << QStringList{"a_1.gif", "a_2.gif"};
        QTest::newRow("gaps, one page now")
            << 6 << 1 << QStringList() << QStringList{"a_2.gif", "a_4.gif"} << QStringList{"a.gif"};
        QTest::newRow("the first page deleted, one page now")
            << 4 << 1 << QStringList() << QStringList{"a_1.gif"} << QStringList{"a.gif"};
        QTest::newRow("gaps and others after the earlier last page")
            << 4 << 2 << QStringList{"a_6.gif"} << QStringList{"a_3.gif"} << QStringList{"a_1.gif", "a_2.gif"};
    }

    void staleOutputsOfTheSameDocumentGo()
    {
        QFETCH(int, earlier);
        QFETCH(int, pages);
        QFETCH(QStringList, others);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, after);
        Rig rig;
        const QString here =
            folder(QStringLiteral("stale-%1").arg(QTest::currentDataTag()).replace(' ', '-').remove(','));
        for (const QString& name : others)
            QVERIFY(writeFile(here + "/" + name, "GIF89a of the user's"));
        const QString a = doc(QFileInfo(here).fileName() + "/a.docx", {QStringLiteral("pages=%1").arg(earlier)});
        rig.add(a);
        rig.saveBeside();
        // The first run converts with the earlier page count and leaves its marked pages.
        QVERIFY(rig.runToEnd());
        // Pages deleted by hand between the two runs leave gaps in the earlier set.
        for (const QString& name : deleted)
            QVERIFY(QFile::remove(here + "/" + name));
        FakeTool::writeDocument(a, {QStringLiteral("pages=%1").arg(pages)}); // the document changed
        QVERIFY(rig.runToEnd());
        // Each run's message counts the pages that run put in place: 3, then 1, in the first row.
        QCOMPARE(rig.messages(), (QStringList{closing("1 converted (" + pageCount(earlier) + ")"),
                                              closing("1 converted (" + pageCount(pages) + ")")}));
        QStringList found = QDir(here).entryList(QDir::Files, QDir::Name);
        found.removeAll("a.docx");
        // The expected files are the new pages plus every one of the others. The others are the
        // user's files, not the converter's, so they stay whatever their names.
        after += others;
        after.sort();
        QCOMPARE(found, after);
    }

    // Only pictures that this user's converter made from the same document ever go: the
    // user's own pictures at page names, pages made from another document, another
    // account's pages and links stay. Pages of another document, or another account's, at
    // any of the document's names refuse it before the tool starts, naming the first.
    void onlyOurOwnPagesGo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the user's own pictures") << "own" << false;
        QTest::newRow("pages of another document") << "other document" << true;
        QTest::newRow("pages of another account") << "other account" << true;
        QTest::newRow("links to pages of the document") << "links" << false;
    }

    void onlyOurOwnPagesGo()
    {
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        Rig rig;
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString out = folder("own-" + tag);
        const QString holiday = doc("own-docs-" + tag + "/holiday.docx", {"pages=2"});
        const QStringList names{"holiday_1.gif", "holiday_2.gif"};
        if (kind == "own") {
            for (const QString& name : names)
                QVERIFY(writeFile(out + "/" + name, "GIF89a the user's own picture"));
        } else {
            // Pages made by the converter: of a document of the same name elsewhere, or of
            // this one into another folder.
            const QString made = folder("own-made-" + tag);
            // For the other-document row the pages come from a document of the same name in
            // another folder; otherwise they come from this document converted into another
            // folder. Either way they are then moved or linked into out.
            const QString source = kind == "other document" ? doc("own-other-" + tag + "/holiday.docx", {"pages=2"}) : holiday;
            rig.add(source);
            rig.saveInto(made);
            QVERIFY(rig.runToEnd());
            // The list is cleared so that the second run converts only holiday.
            rig.form.ListView1->clearAll();
            for (const QString& name : names) {
                if (kind == "links")
                    QVERIFY(QFile::link(made + "/" + name, out + "/" + name));
                else
                    QVERIFY(QFile::rename(made + "/" + name, out + "/" + name));
                if (kind == "other account") {
                    if (::geteuid() != 0)
                        QSKIP("only root can give a file to another account");
                    // chown gives the page to a different account id, which only root may do.
                    QCOMPARE(::chown(QFile::encodeName(out + "/" + name).constData(), 65534, 65534), 0);
                }
            }
        }
        const QMap<QString, QByteArray> before{{names[0], contentOf(out + "/" + names[0])},
                                               {names[1], contentOf(out + "/" + names[1])}};
        // The document now has one page, so a success writes holiday.gif and leaves the two page
        // names to be judged.
        FakeTool::writeDocument(holiday, {"pages=1"});
        rig.add(holiday);
        rig.saveInto(out);
        // The log is cleared so that starts() shows only the second run.
        QFile::remove(log);
        QVERIFY(rig.runToEnd());
        if (refused) {
            QCOMPARE(rig.messages().constLast(), closing("None converted, 1 not converted",
                                                         holiday + ": " + out + "/holiday_1.gif is a page of another document"));
            QVERIFY(starts().isEmpty());
        } else {
            QCOMPARE(rig.messages().constLast(), closing("1 converted (1 page)"));
        }
        // holiday.gif appears exactly when the pass went ahead.
        QCOMPARE(QFileInfo::exists(out + "/holiday.gif"), !refused);
        for (const QString& name : names) {
            // isSymLink is checked as well, so a link counts as present even where exists, which
            // follows links, would not.
            QVERIFY2(QFileInfo(out + "/" + name).exists() || QFileInfo(out + "/" + name).isSymLink(), qPrintable(name));
            // In every row both page files keep their content; through a link, the target's
            // content is read.
            QCOMPARE(contentOf(out + "/" + name), before[name]);
        }
    }

    // Pages of another document that turn up at the names once the pass has begun (after the
    // run's own look) are the tool's to find: it refuses to mix them, the document is named
    // with the file, and the other document's pages stay as they were.
    void pagesOfAnotherDocumentAppearingLateAreNamed()
    {
        Rig rig;
        const QString out = folder("late-other");
        const QString other = doc("late-other-docs/b/report.docx", {"pages=3"});
        const QString made = folder("late-other-made");
        rig.add(other);
        rig.saveInto(made);
        QVERIFY(rig.runToEnd());
        rig.form.ListView1->clearAll();

        const QString go = dir.filePath("late-other-go");
        const QString report = doc("late-other-docs/a/report.docx", {"pages=2", "wait_for=" + go});
        rig.add(report);
        rig.saveInto(out);
        QFile::remove(log);
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 1);
        // The pages are moved into out after the tool has started but before it writes, so only
        // the tool can notice them.
        for (const QString name : {"report_1.gif", "report_2.gif", "report_3.gif"})
            QVERIFY(QFile::rename(made + "/" + name, out + "/" + name));
        // The snapshot is taken after the move, so the other document's three pages must stay
        // exactly as placed.
        const QMap<QString, QByteArray> before = snapshot(out);
        QVERIFY(writeFile(go, "go"));
        QVERIFY(done.wait(20000));
        QCOMPARE(rig.messages().constLast(), closing("None converted, 1 not converted",
                                                     report + ": " + out + "/report_1.gif is a page of another document"));
        QCOMPARE(snapshot(out), before);
    }

    // A tool stopped in the middle of a document (by the session ending, by anyone) leaves the
    // earlier complete set exactly as it was, and the closing message names the document with
    // what was going on; a stop once the pages are in place is no failure.
    void stoppedDocumentLeavesTheEarlierSet_data()
    {
        QTest::addColumn<QString>("stopAfter");
        QTest::addColumn<QString>("reason"); // empty: converted
        // stop_after is the number of pages written before SIGTERM. The page named is the one
        // being written, stop_after + 1, but at most 5 of 5. "placed" stops only after the pages
        // are in place.
        QTest::newRow("before the first page") << "0" << "stopped by SIGTERM while writing page 1 of 5";
        QTest::newRow("after two pages") << "2" << "stopped by SIGTERM while writing page 3 of 5";
        QTest::newRow("every page written, none in place") << "5" << "stopped by SIGTERM while writing page 5 of 5";
        QTest::newRow("once in place") << "placed" << "";
    }

    void stoppedDocumentLeavesTheEarlierSet()
    {
        QFETCH(QString, stopAfter);
        QFETCH(QString, reason);
        Rig rig;
        const QString here = folder("stopped-" + QString(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString notes = here + "/notes.docx";
        FakeTool::writeDocument(notes, {"pages=4"});
        rig.add(notes);
        rig.saveBeside();
        QVERIFY(rig.runToEnd());
        const QMap<QString, QByteArray> before = snapshot(here);
        // The first run's four pages, notes_1 to notes_4, plus the document itself.
        QCOMPARE(before.size(), 5); // the document and its four pages

        FakeTool::writeDocument(notes, {"pages=5", "stop_after=" + stopAfter});
        QVERIFY(rig.runToEnd());
        if (reason.isEmpty()) {
            QCOMPARE(rig.messages().constLast(), closing("1 converted (5 pages)"));
            // Hidden entries are listed too, so a staging folder left behind would show.
            QStringList pages = QDir(here).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            QCOMPARE(pages, (QStringList{"notes.docx", "notes_1.gif", "notes_2.gif", "notes_3.gif", "notes_4.gif",
                                         "notes_5.gif"}));
            // New content in notes_1 shows that the second run's pages replaced the earlier ones.
            QVERIFY(contentOf(here + "/notes_1.gif") != before.value("notes_1.gif"));
        } else {
            QCOMPARE(rig.messages().constLast(), closing("None converted, 1 not converted", notes + ": " + reason));
            QMap<QString, QByteArray> after = snapshot(here);
            after.remove("notes.docx");
            QMap<QString, QByteArray> earlier = before;
            earlier.remove("notes.docx"); // the document itself changed in between
            QCOMPARE(after, earlier);
        }
    }

    // The same document listed twice (also through a link) is converted twice: a document
    // converted again replaces only its own pages.
    void sameDocumentListedTwiceConvertsTwice_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("intoFolder");
        QTest::newRow("beside the document") << false << false;
        QTest::newRow("into a folder") << false << true;
        QTest::newRow("through a link") << true << false;
    }

    void sameDocumentListedTwiceConvertsTwice()
    {
        QFETCH(bool, throughLink);
        QFETCH(bool, intoFolder);
        Rig rig;
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString a = doc("twice-" + tag + "/a.docx", {"pages=2"});
        QString again = a;
        if (throughLink) {
            again = dir.filePath("twice-" + tag + "-link");
            // The link points at the document's folder, so the second entry differs in text but
            // reaches the same file.
            QVERIFY(QFile::link(QFileInfo(a).absolutePath(), again));
            again += "/a.docx";
        }
        rig.add(a);
        rig.add(again);
        if (intoFolder)
            rig.saveInto(folder("twice-out-" + tag));
        else
            rig.saveBeside();
        QFile::remove(log);
        QVERIFY(rig.runToEnd());
        // Two passes of two pages each give 4 pages, and the second pass is not refused for
        // replacing the first pass's pages.
        QCOMPARE(rig.messages(), QStringList{closing("2 converted (4 pages)")});
        QCOMPARE(starts().size(), 2);
    }

    // Only what the tool wrote in this pass counts as the document's pages: a picture at a
    // later page name that was there before (the user's, or another document's) is not
    // taken for one, so a later document of the run that writes that name is not refused.
    void oldPictureIsNotTakenForANewPage()
    {
        Rig rig;
        const QString out = folder("old-picture");
        // two_3.gif is there before the run. two.docx writes only two_1 and two_2, and two_3.docx,
        // of one page, writes two_3.gif.
        QVERIFY(writeFile(out + "/two_3.gif", "GIF89a the user's picture"));
        const QString two = doc("old-picture-docs/two.docx", {"pages=2"});
        const QString three = doc("old-picture-docs/two_3.docx", {"pages=1"});
        rig.add(two);
        rig.add(three);
        rig.saveInto(out);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("2 converted (3 pages)")});
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"two_1.gif", "two_2.gif", "two_3.gif"}));
        // The second document's page replaced the user's picture, which was not taken for a page
        // of two.docx.
        QVERIFY(contentOf(out + "/two_3.gif") != QByteArray("GIF89a the user's picture"));
    }

    // A pass whose pages would replace what this run wrote for another document is named,
    // not converted; what was written stays.
    void twoDocumentsWithOneOutputName_data()
    {
        QTest::addColumn<QString>("first");  // "name:pages"
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("one page, then three") << "d1/a.docx:1" << "d2/a.docx:3" << QStringList{"a.gif"};
        QTest::newRow("three pages, then one") << "d1/a.docx:3" << "d2/a.docx:1"
                                               << QStringList{"a_1.gif", "a_2.gif", "a_3.gif"};
        // a_2.docx's single-page output, a_2.gif, is the first document's second page.
        QTest::newRow("a page name of the first") << "d1/a.docx:3" << "d2/a_2.docx:1"
                                                  << QStringList{"a_1.gif", "a_2.gif", "a_3.gif"};
    }

    void twoDocumentsWithOneOutputName()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, written);
        Rig rig;
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-').remove(',');
        const QString out = folder("same-" + tag);
        QStringList docs;
        for (const QString& entry : {first, second})
            docs << doc("same-docs-" + tag + "/" + entry.section(':', 0, 0), {"pages=" + entry.section(':', 1)});
        rig.add(docs[0]);
        rig.add(docs[1]);
        rig.saveInto(out);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (" + pageCount(written.size()) + "), 1 not converted",
                                                     docs[1] + ": its pages would replace those of " + docs[0])});
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), written);
        // The tool starts only for the first document; the second is refused before any start.
        QCOMPARE(starts().size(), 1);
    }

    // Two documents with alike names, decided as the batch command decides them in every
    // mode (tests/batch/test_batch_names): both converted when their names can never meet
    // ("report" and "report_02"), the second refused when the first's pages take or could
    // take one of its names.
    void likeNamesDecidedAsByTheCommand_data()
    {
        AddNamePairRows();
    }

    void likeNamesDecidedAsByTheCommand()
    {
        QFETCH(int, row);
        // Each row is one pair from the shared table, written under its own numbered folder.
        const NamePair pair = NamePairs().at(row);
        const QString root = folder(QStringLiteral("pairs/%1").arg(row));
        const NamePairFiles files = WriteNamePair(root, pair);
        Rig rig;
        for (const QString& document : files.documents)
            rig.add(document);
        if (files.outFolder.isEmpty())
            rig.saveBeside();
        else
            rig.saveInto(files.outFolder);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages().size(), 1);
        const QString message = rig.messages().constFirst();
        QMap<QString, QString> statuses;
        for (const QString& document : files.documents) {
            // A document with no failure line counts as converted. Otherwise its cause runs from
            // after "path: " to the end of the line; document.size() + 3 skips the newline, the
            // colon and the blank.
            const qsizetype at = message.indexOf("\n" + document + ": ");
            const QString reason = at < 0 ? QString() : message.mid(at + document.size() + 3).section('\n', 0, 0);
            // Refusals are told apart from other failures by the two refusal wordings.
            statuses.insert(document, at < 0 ? "converted"
                                  : reason.startsWith("its pages would replace those of ") || reason.endsWith(" is a page of another document")
                                  ? "refused"
                                  : "failed: " + reason);
        }
        const QMap<QString, QString> expected = StatusesExpected(files, pair);
        // Both sides go through NamePairText with the same label and root, so only the statuses
        // and pages themselves can differ.
        QCOMPARE(NamePairText("window", root, statuses), NamePairText("window", root, expected));
        QCOMPARE(NamePairText("window", root, PagesFound(files)), NamePairText("window", root, PagesExpected(files, pair)));
    }

    // With neither option chosen (or no folder text), there is no output folder: nothing is
    // written anywhere, and each document is named.
    void noOutputFolderChosen_data()
    {
        QTest::addColumn<bool>("option1");
        QTest::newRow("neither option") << false;
        QTest::newRow("folder emptied during the run") << true;
    }

    void noOutputFolderChosen()
    {
        QFETCH(bool, option1);
        Rig rig;
        const QString a = doc("none/a.docx", {"pages=2"});
        const QString b = doc("none/b.docx");
        rig.add(a);
        rig.add(b);
        rig.form.Text1->setText(folder("none-out"));
        for (QRadioButton* option : {rig.form.Option1, rig.form.Option2}) {
            // Auto-exclusion is turned off because setChecked(false) cannot clear an
            // auto-exclusive radio button.
            option->setAutoExclusive(false);
            option->setChecked(false);
        }
        if (option1) { // the folder test passes, then the folder box is emptied
            rig.form.Option1->setChecked(true);
            // Empties the folder box at each change of the bar's text, after the click's folder
            // check has passed, so every document meets an empty folder text.
            connect(rig.form.ProgressBar1, &TextProgressBar::textChanged, this, [&rig] { rig.form.Text1->clear(); });
        }
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("None converted, 2 not converted",
                                                     a + ": no output folder chosen\n" + b + ": no output folder chosen")});
        QVERIFY(starts().isEmpty());
        QCOMPARE(QDir(dir.filePath("none-out")).entryList(QDir::Files), QStringList());
    }

    // The passes follow the documents listed when the run began, in that order, not row
    // numbers: removing or moving entries while A converts skips no document and converts
    // none twice.
    void passesFollowDocuments_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("converted");
        QTest::addColumn<QStringList>("removed");
        // Removing A, whose pass is already running, changes nothing: A converts and the others
        // follow.
        QTest::newRow("remove A") << "remove 1" << QStringList{"A", "B", "C", "D"} << QStringList{};
        QTest::newRow("remove B") << "remove 2" << QStringList{"A", "C", "D"} << QStringList{"B"};
        QTest::newRow("exchange B and D") << "swap 2 4" << QStringList{"A", "B", "C", "D"} << QStringList{};
        QTest::newRow("exchange A and D") << "swap 1 4" << QStringList{"A", "B", "C", "D"} << QStringList{};
        // Clearing the list lets the running A finish; B, C and D are named as removed.
        QTest::newRow("clear") << "clear" << QStringList{"A"} << QStringList{"B", "C", "D"};
    }

    void passesFollowDocuments()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, converted);
        QFETCH(QStringList, removed);
        Rig rig;
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString flag = dir.filePath("release-" + tag);
        QHash<QString, QString> path;
        for (const QString name : {"A", "B", "C", "D"}) {
            path[name] = doc("follow-" + tag + "/" + name + ".docx",
                             name == QLatin1String("A") ? QStringList{"wait_for=" + flag} : QStringList{});
            rig.add(path[name]);
        }
        rig.saveBeside();
        QSignalSpy done(&rig.run, &BatchRun::finished);
        rig.run.PushButton2_Click();
        QTRY_COMPARE(starts().size(), 1);
        const QStringList words = change.split(' ');
        // swapEntries counts rows from 0, so the row numbers in the data, counted from 1, are
        // shifted down by one.
        auto* model = static_cast<FileListModel*>(rig.form.ListView1->model());
        if (words[0] == "remove")
            rig.form.ListView1->removeAt(words[1].toInt());
        else if (words[0] == "swap")
            model->swapEntries(words[1].toInt() - 1, words[2].toInt() - 1);
        else
            rig.form.ListView1->clearAll();
        QVERIFY(writeFile(flag, ""));
        QVERIFY(done.wait(20000));

        QStringList started;
        for (const QStringList& start : starts())
            started << QFileInfo(start.value(1)).completeBaseName();
        QCOMPARE(started, converted);
        // Every document has one page, so the page count equals the number of documents converted.
        QString counts = QStringLiteral("%1 converted (%2)").arg(converted.size()).arg(pageCount(converted.size()));
        QStringList failures;
        if (!removed.isEmpty())
            counts += QStringLiteral(", %1 not converted").arg(removed.size());
        for (const QString& name : removed)
            failures << path[name] + ": removed from the list during the run";
        QCOMPARE(rig.messages(), QStringList{closing(counts, failures.join('\n'))});
    }

    // "Done." offers "Open Folder" only when some pictures were made, and that opens the
    // folder that received them: the chosen one, or beside the first document converted.
    // The line below "Done." counts the documents and the pages put in place.
    void doneOffersTheFolderWithThePictures_data()
    {
        QTest::addColumn<QStringList>("documents"); // path, then the fake tool's directives
        QTest::addColumn<QString>("into");          // the chosen folder; empty: beside each document
        QTest::addColumn<bool>("choose");           // the user picks "Open Folder" when offered
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("opened");        // empty: nothing opened
        QTest::addColumn<QString>("counts");
        QTest::newRow("into the chosen folder") << QStringList{"o1/a.docx pages=4", "o1/b.docx pages=2"} << "o1-out/"
                                                << true << true << "o1-out" << "2 converted (6 pages)";
        // bad writes nothing, so good is the first document converted and its folder, o2/y, is the
        // one opened.
        QTest::newRow("beside the first converted") << QStringList{"o2/x/bad.docx pages=0", "o2/y/good.docx", "o2/z/c.docx"}
                                                    << "" << true << true << "o2/y"
                                                    << "2 converted (2 pages), 1 not converted";
        QTest::newRow("OK opens nothing") << QStringList{"o3/a.docx"} << "o3-out" << false << true << ""
                                          << "1 converted (1 page)";
        QTest::newRow("nothing converted") << QStringList{"o4/bad.docx pages=0", "o4/worse.docx exit=3"} << "o4-out"
                                           << true << false << "" << "None converted, 2 not converted";
    }

    void doneOffersTheFolderWithThePictures()
    {
        QFETCH(QStringList, documents);
        QFETCH(QString, into);
        QFETCH(bool, choose);
        QFETCH(bool, offered);
        QFETCH(QString, opened);
        QFETCH(QString, counts);
        Rig rig;
        for (const QString& line : documents) {
            QStringList words = line.split(' ');
            rig.add(doc(words.takeFirst(), words));
        }
        if (into.isEmpty())
            rig.saveBeside();
        else
            rig.saveInto(folder(into));
        // The fake dialog answers the offered action with choose.
        rig.dialogs.actionChoices << choose;

        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.dialogs.shown.size(), 1);
        // section('\n', 0, 1) keeps the first two lines: "Done." and the counts.
        QCOMPARE(rig.dialogs.shown[0].text.section('\n', 0, 1), "Done.\n" + counts);
        QCOMPARE(rig.dialogs.shown[0].action, offered ? QString("Open Folder") : QString());
        // shell.opened records every folder the run asked to open; it stays empty when the user
        // picks OK or when no pictures were made.
        const QList<QUrl> expected = opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(dir.filePath(opened))};
        QCOMPARE(rig.shell.opened, expected);
    }

    // The failures stay in the message and its details when the button is there.
    void doneKeepsTheFailuresBesideTheButton()
    {
        Rig rig;
        const QString good = doc("k/good.docx");
        const QString bad = doc("k/bad.docx", {"pages=0"});
        rig.add(good);
        rig.add(bad);
        rig.saveInto(folder("k-out"));
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.messages(), QStringList{closing("1 converted (1 page), 1 not converted", bad + ": no output file appeared")});
        QCOMPARE(rig.dialogs.shown[0].details, bad + ": no output file appeared");
        // The button is offered alongside the failures, since one document converted.
        QCOMPARE(rig.dialogs.shown[0].action, QString("Open Folder"));
    }

    // No file manager: one line on the error stream, and no second message.
    void aFolderThatCannotBeOpenedIsReportedQuietly()
    {
        Rig rig;
        rig.add(doc("q/a.docx"));
        const QString out = folder("q-out");
        rig.saveInto(out);
        rig.dialogs.actionChoices << true;
        // The shell fails to open the folder. The run only writes a warning, which ignoreMessage
        // both expects and keeps out of the test's output.
        rig.shell.succeeds = false;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not open the folder .*q-out"));
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.shell.opened, QList<QUrl>{QUrl::fromLocalFile(out)});
        QCOMPARE(rig.dialogs.shown.size(), 1);
    }

    void longFailureListsAreCut()
    {
        QList<FailedDocument> failed;
        for (int i = 1; i <= 23; ++i)
            failed.append({QStringLiteral("/d/%1.docx").arg(i), "no output file appeared"});
        const QStringList lines = DoneMessage(2, 7, failed).split('\n');
        // Four lines ("Done.", the counts, a blank line and the heading), 20 failures shown, and
        // one line telling of the 3 cut off.
        QCOMPARE(lines.size(), 4 + 20 + 1);
        QCOMPARE(lines[1], QString("2 converted (7 pages), 23 not converted"));
        QCOMPARE(lines[4], QString("/d/1.docx: no output file appeared"));
        QCOMPARE(lines.last(), QString("... and 3 more (all are listed in the details)."));
        const QStringList details = DoneDetails(failed).split('\n');
        // The details always list all 23 failures, one per line, and an empty failure list gives
        // empty details.
        QCOMPARE(details.size(), 23);
        QCOMPARE(details.first(), QString("/d/1.docx: no output file appeared"));
        QCOMPARE(details.last(), QString("/d/23.docx: no output file appeared"));
        QVERIFY(DoneDetails({}).isEmpty());
    }

    // The counts below "Done.": a page or pages, and what a run that converted nothing says.
    void countsBelowDone_data()
    {
        QTest::addColumn<int>("converted");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("notConverted");
        QTest::addColumn<QString>("counts");
        QTest::newRow("one document of one page") << 1 << 1 << 0 << "1 converted (1 page)";
        QTest::newRow("one document of pages") << 1 << 3 << 0 << "1 converted (3 pages)";
        QTest::newRow("some not converted") << 39 << 248 << 1 << "39 converted (248 pages), 1 not converted";
        QTest::newRow("several not converted") << 2 << 2 << 12 << "2 converted (2 pages), 12 not converted";
        QTest::newRow("nothing converted") << 0 << 0 << 3 << "None converted, 3 not converted";
        // With nothing converted and nothing failed, the counts line is just "None converted".
        QTest::newRow("nothing at all") << 0 << 0 << 0 << "None converted";
    }

    void countsBelowDone()
    {
        QFETCH(int, converted);
        QFETCH(int, pages);
        QFETCH(int, notConverted);
        QFETCH(QString, counts);
        QCOMPARE(DoneCounts(converted, pages, notConverted), counts);
        QList<FailedDocument> failed;
        for (int i = 0; i < notConverted; ++i)
            failed.append({QStringLiteral("/d/%1.docx").arg(i), "no output file appeared"});
        const QStringList lines = DoneMessage(converted, pages, failed).split('\n');
        QCOMPARE(lines.value(0), QString("Done."));
        QCOMPARE(lines.value(1), counts);
        // Without failures the message has only two lines. With any failures, the blank line and
        // the heading add two more before them.
        QCOMPARE(lines.size(), notConverted == 0 ? 2 : 4 + notConverted);
    }
};

QTEST_MAIN(TestBatchRun)
#include "test_batch_run.moc"
