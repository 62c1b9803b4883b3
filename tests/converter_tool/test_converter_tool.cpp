// The converter tool as the window program uses it: a separate process, two arguments,
// files named by page, one diagnostic line and a nonzero status on failure, and the
// source document never touched.

#include "ToolRun.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/GreyDifference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QByteArray kUsage = "Usage: Vellumcast.exe <doc_file> <gif_file>\n";
constexpr int kCannotLoad = 1;
constexpr int kCannotWrite = 2;
constexpr int kTimedOut = 3;

QString makeDocx(const QString& folder, const QString& name, int pages)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!DocxBuilder().pages(pages).writeTo(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList gifFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& n) { return n.endsWith(QLatin1String(".docx")); });
    names.sort();
    return names;
}

} // namespace

class TestConverterTool : public QObject {
    Q_OBJECT

    QTemporaryDir work_;

    // A folder of its own for each case: source documents in src/, output in out/.
    QString fresh(const QString& name)
    {
        const QString folder = work_.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/src"));
        QDir().mkpath(folder + QStringLiteral("/out"));
        return folder;
    }

    static QStringList privateTemporaries()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("vellumcast*")}, QDir::AllEntries | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        QVERIFY2(QFileInfo(QStringLiteral(VELLUMCAST_TOOL_PATH)).isExecutable(), VELLUMCAST_TOOL_PATH);
    }

    void cleanup()
    {
        QCOMPARE(privateTemporaries(), QStringList());
    }

    void usageLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("one argument") << QStringList{QStringLiteral("report.docx")};
    }
    void usageLine()
    {
        QFETCH(QStringList, arguments);
        const QString folder = fresh(QStringLiteral("usage"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), 1);
        const FolderState before = folderState(folder + QStringLiteral("/src"));
        QStringList absolute;
        for (const QString& a : arguments)
            absolute << folder + QStringLiteral("/src/") + a;

        const ToolRun run = ToolRun::run(absolute);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, kUsage);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(folderState(folder + QStringLiteral("/src")), before);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList());
    }

    void namesOnePageOrEachPage_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("gifArgument");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one page: exactly the name") << 1 << "Report.gif" << QStringList{"Report.gif"};
        QTest::newRow("two pages: _1 and _2, never the plain name")
            << 2 << "Report.gif" << QStringList{"Report_1.gif", "Report_2.gif"};
        QStringList eleven;
        for (int page = 1; page <= 11; ++page)
            eleven << QStringLiteral("Report_%1.gif").arg(page);
        eleven.sort();
        QTest::newRow("eleven pages: no leading zeros") << 11 << "Report.gif" << eleven;
        QTest::newRow("one page, other extension: exactly the name") << 1 << "Report.png" << QStringList{"Report.png"};
        QTest::newRow("two pages, other extension: suffix before .gif")
            << 2 << "Report.png" << QStringList{"Report.png_1.gif", "Report.png_2.gif"};
        QTest::newRow("two pages, upper-case .GIF is not the extension")
            << 2 << "Report.GIF" << QStringList{"Report.GIF_1.gif", "Report.GIF_2.gif"};
    }
    void namesOnePageOrEachPage()
    {
        QFETCH(int, pages);
        QFETCH(QString, gifArgument);
        QFETCH(QStringList, files);
        const QString folder = fresh(QStringLiteral("names"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), pages);
        const FolderState before = folderState(folder + QStringLiteral("/src"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/") + gifArgument});
        QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), files);
        for (const QString& file : files) {
            QFile gif(folder + QStringLiteral("/out/") + file);
            QVERIFY(gif.open(QIODevice::ReadOnly));
            QCOMPARE(gif.read(6), QByteArray("GIF89a"));
            QCOMPARE(QImage(gif.fileName()).size(), QSize(794, 1123)); // A4 at 96 dpi
        }
        QCOMPARE(folderState(folder + QStringLiteral("/src")), before);
    }

    void failureNamesTheDocumentAndWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing document") << "missing" << kCannotLoad << "file not found";
        QTest::newRow("empty document") << "empty" << kCannotLoad << "the file is empty";
        QTest::newRow("random bytes named .docx") << "random" << kCannotLoad << "not a word-processing document";
        QTest::newRow("plain text named .docx") << "text" << kCannotLoad << "not a word-processing document";
        QTest::newRow("truncated docx") << "truncated" << kCannotLoad << "damaged document";
        QTest::newRow("password-protected") << "password" << kCannotLoad << "password-protected";
        QTest::newRow("a folder named .docx") << "folder" << kCannotLoad << "is a folder";
        QTest::newRow("output folder missing") << "no-output-folder" << kCannotWrite << "does not exist";
        QTest::newRow("output folder is a file") << "output-is-file" << kCannotWrite << "is not a folder";
        QTest::newRow("output folder not writable") << "read-only-output" << kCannotWrite << "is not writable";
        QTest::newRow("output named as the document") << "output-is-source" << kCannotWrite << "the document itself";
    }
    void failureNamesTheDocumentAndWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, cause);
        const QString folder = fresh(QStringLiteral("failure"));
        const QString src = folder + QStringLiteral("/src");
        QString out = folder + QStringLiteral("/out");
        const QString document = src + QStringLiteral("/report.docx");
        const QByteArray docx = DocxBuilder().pages(kind == QLatin1String("output-is-source") ? 1 : 2).build();

        if (kind == QLatin1String("empty"))
            writeBytes(document, QByteArray());
        else if (kind == QLatin1String("random"))
            writeBytes(document, QByteArray("\x8f\x03\xa7\x00\x11\xfe garbage \x01\x02\x03", 18).repeated(200));
        else if (kind == QLatin1String("text"))
            writeBytes(document, QByteArray("Just some words in a text file.\n").repeated(50));
        else if (kind == QLatin1String("truncated"))
            writeBytes(document, docx.left(docx.size() * 2 / 3));
        else if (kind == QLatin1String("password"))
            QVERIFY(QFile::copy(QStringLiteral(VELLUMCAST_FIXTURES "/password-protected.docx"), document));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(document));
        else if (kind != QLatin1String("missing"))
            writeBytes(document, docx);

        if (kind == QLatin1String("no-output-folder")) {
            out += QStringLiteral("/missing");
        } else if (kind == QLatin1String("output-is-file")) {
            writeBytes(out + QStringLiteral("/file"), "x");
            out += QStringLiteral("/file");
        } else if (kind == QLatin1String("read-only-output")) {
            if (geteuid() == 0)
                QSKIP("a folder's permissions do not stop the superuser");
            QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString target = kind == QLatin1String("output-is-source") ? document : out + QStringLiteral("/report.gif");
        const FolderState sourceBefore = folderState(src);
        const FolderState outputBefore = folderState(folder + QStringLiteral("/out"));

        const ToolRun run = ToolRun::run({document, target});
        QFile::setPermissions(folder + QStringLiteral("/out"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);

        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, status);
        QCOMPARE(run.out, QByteArray());
        const QString prefix = QStringLiteral("Vellumcast.exe: ") + document + QStringLiteral(": ");
        QVERIFY2(run.err.startsWith(prefix.toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains(cause.toUtf8()), run.err.constData());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(folderState(src), sourceBefore);
        QCOMPARE(folderState(folder + QStringLiteral("/out")), outputBefore);
    }

    void pagesWrittenBeforeAFailureStay()
    {
        const QString folder = fresh(QStringLiteral("midway"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), 3);
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/out/report_2.gif"))); // page 2 cannot take its name

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/report.gif")});
        QCOMPARE(run.exitCode, kCannotWrite);
        QVERIFY2(run.err.contains("report_2.gif"), run.err.constData());
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList{QStringLiteral("report_1.gif")});
        QCOMPARE(QImage(folder + QStringLiteral("/out/report_1.gif")).size(), QSize(794, 1123));
    }

    void watchdogEndsARunThatTakesTooLong()
    {
        const QString folder = fresh(QStringLiteral("watchdog"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("long.docx"), 300);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QStringLiteral("1"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/long.gif")}, environment);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, kTimedOut);
        QVERIFY2(run.err.startsWith(("Vellumcast.exe: " + document + ": gave up after 1 seconds").toUtf8()),
                 run.err.constData());
        QVERIFY2(run.milliseconds < 30000, QByteArray::number(run.milliseconds).constData());
        // Whatever was finished is complete; nothing half-written is left.
        for (const QString& name : gifFiles(folder + QStringLiteral("/out"))) {
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
            QVERIFY2(!QImage(folder + QStringLiteral("/out/") + name).isNull(), qPrintable(name));
        }
    }

    void twoRunsAtOnceBothSucceed()
    {
        const QString folder = fresh(QStringLiteral("concurrent"));
        const QString first = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("first.docx"), 1);
        const QString second = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("second.docx"), 2);
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {first, folder + QStringLiteral("/out/first.gif")});
        b.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {second, folder + QStringLiteral("/out/second.gif")});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")),
                 (QStringList{"first.gif", "second_1.gif", "second_2.gif"}));
    }

    void linkedContentIsNeverFetched()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString folder = fresh(QStringLiteral("network"));
        const QString document = folder + QStringLiteral("/src/linked.docx");
        QVERIFY(DocxBuilder()
                    .linkedPicture(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(server.serverPort()))
                    .writeTo(document));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QStringLiteral("60"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/linked.gif")}, environment);
        QVERIFY(!server.waitForNewConnection(200));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList{QStringLiteral("linked.gif")});
    }

    // The page as LibreOffice itself prints it: its own PDF export of the document,
    // rasterised at 96 dpi by poppler's pdftoppm. East Asian text needs the fonts the
    // tool leaves out for other documents.
    void pageMatchesLibreOfficesPrintOutput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << QStringLiteral("Grey levels of printed text, compared pixel by pixel. ");
        QTest::newRow("east asian") << QStringLiteral("Grey levels 印刷された文字の濃さ、中文测试、한국어 텍스트. ");
    }

    void pageMatchesLibreOfficesPrintOutput()
    {
        QFETCH(QString, text);
        const QString folder = fresh(QStringLiteral("fidelity"));
        const QString document = folder + QStringLiteral("/src/page.docx");
        QVERIFY(DocxBuilder().text(text.repeated(40)).writeTo(document));
        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/page.gif")});
        QCOMPARE(run.exitCode, 0);

        const QString reference = folder + QStringLiteral("/reference");
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + reference + QStringLiteral("/profile"),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                       QStringLiteral("--outdir"), reference, document});
        QVERIFY(soffice.waitForFinished(180000));
        QVERIFY2(QFileInfo::exists(reference + QStringLiteral("/page.pdf")), soffice.readAllStandardError());
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), reference + QStringLiteral("/page.pdf"),
                                                   reference + QStringLiteral("/page")});
        QVERIFY(pdftoppm.waitForFinished(60000));

        const QImage ours(folder + QStringLiteral("/out/page.gif"));
        const QImage theirs(reference + QStringLiteral("/page.png"));
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.size(), theirs.size());
        const double difference = meanGreyDifference(ours, theirs);
        QVERIFY2(difference <= 2.0, qPrintable(QStringLiteral("mean grey difference %1").arg(difference)));
        // The page has ink on it: the comparison is not between two blank pages.
        QImage blank(theirs.size(), QImage::Format_Grayscale8);
        blank.fill(255);
        const double ink = meanGreyDifference(theirs, blank);
        QVERIFY2(ink > 4 * difference && ink > 1.0, qPrintable(QStringLiteral("ink %1").arg(ink)));
    }
};

QTEST_GUILESS_MAIN(TestConverterTool)
#include "test_converter_tool.moc"
