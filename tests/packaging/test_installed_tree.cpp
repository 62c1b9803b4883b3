// Installs the build into a temporary prefix, as the Debian package does into /usr, and
// checks what a desktop finds there: the program and the files beside it, the menu entry,
// the AppStream metadata, the icons and the manual page, with the desktop's own validators.

#include "app/SampleRecord.h"
#include "common/Settings.h"
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

const QString AppId = QStringLiteral(VELLUMCAST_APP_ID);

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& workingFolder = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not finish: ") + process.errorString();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString tool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing (scripts/install-deps installs it)", qPrintable(name));
    return path;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in the desktop file's main group.
QString desktopValue(const QString& text, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("(absent)");
}

// A virtual X server for the test's own use, on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        while (server_.state() != QProcess::NotRunning && !server_.canReadLine())
            server_.waitForReadyRead(1000);
        if (server_.canReadLine())
            name_ = ':' + QString::fromLatin1(server_.readLine()).trimmed();
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished();
    }
    // ":<number>", or empty when the server did not start.
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

} // namespace

class TestInstalledTree : public QObject {
    Q_OBJECT

    QTemporaryDir prefix_;

    QString installed(const QString& relative) const { return prefix_.filePath(relative); }
    QString desktopFile() const { return installed("share/applications/" + AppId + ".desktop"); }
    QString metainfoFile() const { return installed("share/metainfo/" + AppId + ".metainfo.xml"); }

private slots:
    void initTestCase()
    {
        QVERIFY(prefix_.isValid());
        const Run install = run(QStringLiteral(CMAKE_COMMAND),
                                {"--install", VELLUMCAST_BUILD_DIR, "--prefix", prefix_.path()});
        QVERIFY2(install.status == 0, qPrintable(install.out + install.err));
    }

    // The program lives with the files it looks for beside it; bin/ holds a link to it.
    void programAndFilesBesideIt_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("built");
        for (const char* name : {"vellumcast", "HAND-M.CUR", "drag.ico", "Samples/Letter.docx",
                                 "Samples/Report.docx", "Samples/Newsletter.docx"})
            QTest::newRow(name) << QString("lib/vellumcast/") + name << QString(VELLUMCAST_BIN_DIR "/") + name;
    }

    void programAndFilesBesideIt()
    {
        QFETCH(QString, relative);
        QFETCH(QString, built);
        const QFileInfo file(installed(relative));
        QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(relative));
        if (relative.endsWith("/vellumcast"))
            QVERIFY(file.isExecutable());
        else
            QCOMPARE(contentOf(file.filePath()), contentOf(built));
    }

    void linkInBin()
    {
        const QFileInfo link(installed("bin/vellumcast"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), QFileInfo(installed("lib/vellumcast/vellumcast")).canonicalFilePath());
        QVERIFY2(!QFile::symLinkTarget(link.filePath()).isEmpty(), "dangling link");
        // Relative, so that the tree can move (the package's staging folder is not /usr).
        QVERIFY(std::filesystem::read_symlink(link.filePath().toStdString()).is_relative());
    }

    // The menu entry: clean for desktop-file-validate, opens .docx files, and names an icon
    // that the theme has.
    void menuEntry()
    {
        const QString validator = tool("desktop-file-validate");
        QVERIFY(!validator.isEmpty());
        const Run check = run(validator, {desktopFile()});
        QVERIFY2(check.status == 0 && check.out.isEmpty() && check.err.isEmpty(),
                 qPrintable(check.out + check.err));

        const QString text = QString::fromUtf8(contentOf(desktopFile()));
        QCOMPARE(desktopValue(text, "Exec"), QString("vellumcast %F"));
        QCOMPARE(desktopValue(text, "MimeType"),
                 QString("application/vnd.openxmlformats-officedocument.wordprocessingml.document;"));
        QCOMPARE(desktopValue(text, "Icon"), AppId);
        QCOMPARE(desktopValue(text, "Name"), QString("Vellumcast"));
        QVERIFY(QFileInfo(installed("bin/" + desktopValue(text, "TryExec"))).isExecutable());
    }

    void metadata()
    {
        const QString validator = tool("appstreamcli");
        QVERIFY(!validator.isEmpty());
        const Run check = run(validator, {"validate", "--no-net", "--no-color", metainfoFile()});
        QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
        // Warnings and errors fail; infos (such as the .invalid top-level domain) do not.
        QVERIFY2(!check.out.contains(QRegularExpression("^[WE]:", QRegularExpression::MultilineOption)),
                 qPrintable(check.out));

        const QString text = QString::fromUtf8(contentOf(metainfoFile()));
        QVERIFY(text.contains("<id>" + AppId + "</id>"));
        QVERIFY(text.contains("<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>"));
        QVERIFY(text.contains(QRegularExpression("<screenshot type=\"default\">\\s*<caption>[^<]+</caption>\\s*"
                                                 "<image>https://[^<]+</image>")));
        QVERIFY(text.contains(QRegularExpression("<description>\\s*<p>")));
        QVERIFY(text.contains("<release version=\"" VELLUMCAST_VERSION "\""));
    }

    void icons_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("%dx%d", size, size) << size;
    }

    void icons()
    {
        QFETCH(int, size);
        const QString path = installed(QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
        const QImage icon(path);
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        QVERIFY(qAlpha(icon.pixel(0, 0)) < 16);              // outside the rounded tile
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255); // the picture on it
    }

    void scalableIcon()
    {
        const QString path = installed("share/icons/hicolor/scalable/apps/" + AppId + ".svg");
        const QByteArray svg = contentOf(path);
        QVERIFY(svg.contains("<svg") && svg.contains("viewBox=\"0 0 256 256\""));
        QVERIFY(!svg.contains("font-size=\"-1\""));
    }

    // man shows the page without a formatting warning, with every option of --help.
    void manualPage()
    {
        const QString man = tool("man");
        QVERIFY(!man.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("MANWIDTH", "80");
        environment.insert("MANROFFSEQ", "");
        const Run page = run(man, {"--warnings", "-E", "UTF-8", "-l", installed("share/man/man1/vellumcast.1.gz")},
                             environment);
        QVERIFY2(page.status == 0 && page.err.isEmpty(), qPrintable(page.err));
        const QString text = page.out.simplified();
        QVERIFY(text.contains("vellumcast - turn Word documents into GIF images"));
        QVERIFY(text.contains("-h, --help"));
        QVERIFY(text.contains("-v, --version"));
        QVERIFY(text.contains("/lib/vellumcast/Samples/"));
        // The samples where this installation put them, not where another would.
        const Run source = run(tool("gzip"), {"-dc", installed("share/man/man1/vellumcast.1.gz")});
        // A long prefix may break after any of its slashes ("\\:" shows nothing).
        const QString named = QString(source.out).remove(QStringLiteral("\\:"));
        QVERIFY2(named.contains(installed("lib/vellumcast/Samples/")), qPrintable(source.out));
    }

    // The batch command beside the program: linked into bin, its manual page clean for man
    // and naming every option of its --help, its bash completion where bash-completion
    // looks.
    void batchCommand()
    {
        const QFileInfo link(installed("bin/vellumcast-batch"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), QFileInfo(installed("lib/vellumcast/vellumcast-batch")).canonicalFilePath());
        QVERIFY(std::filesystem::read_symlink(link.filePath().toStdString()).is_relative());
        QVERIFY(contentOf(installed("share/bash-completion/completions/vellumcast-batch")).contains("complete -o filenames"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("MANWIDTH", "80");
        environment.insert("MANROFFSEQ", "");
        const Run page = run(tool("man"), {"--warnings", "-E", "UTF-8", "-l", installed("share/man/man1/vellumcast-batch.1.gz")},
                             environment);
        QVERIFY2(page.status == 0 && page.err.isEmpty(), qPrintable(page.err));
        // Made at installation, it names where the command and its completion are, in the
        // prefix installed into.
        const Run source = run(tool("gzip"), {"-dc", installed("share/man/man1/vellumcast-batch.1.gz")});
        QCOMPARE(source.status, 0);
        for (const QString& path : {installed("lib/vellumcast/vellumcast-batch"),
                                    installed("share/bash-completion/completions/vellumcast-batch")})
            QVERIFY2(QString(source.out).remove(QStringLiteral("\\:")).contains("\n.I " + path + "\n"), qPrintable(path));
        QVERIFY(!source.out.contains("@"));
        const Run help = run(installed("bin/vellumcast-batch"), {"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.startsWith("Usage: vellumcast-batch [options] PATH...\n"), qPrintable(help.out));
        static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
        for (auto it = option.globalMatch(help.out); it.hasNext();) {
            const QString name = it.next().captured();
            QVERIFY2(page.out.contains(name), qPrintable(name));
        }
    }

    // --help and --version answer on a machine without any display.
    void helpAndVersionWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version" << "vellumcast " VELLUMCAST_VERSION "\n";
        QTest::newRow("-v") << "-v" << "vellumcast " VELLUMCAST_VERSION "\n";
        QTest::newRow("--help") << "--help" << "Usage: %1 [options] [documents...]\n";
        QTest::newRow("-h") << "-h" << "Usage: %1 [options] [documents...]\n";
    }

    void helpAndVersionWithoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        const QString program = installed("bin/vellumcast");
        const Run answer = run(program, {option}, environment);
        QVERIFY2(answer.status == 0 && answer.err.isEmpty(), qPrintable(answer.err));
        if (expected.contains("%1"))
            expected = expected.arg(program);
        QVERIFY2(answer.out.startsWith(expected), qPrintable(answer.out));
    }

    void unknownOptionIsRefused()
    {
        const Run answer = run(installed("bin/vellumcast"), {"--frobnicate", "a.docx"});
        QCOMPARE(answer.status, 1);
        QVERIFY(answer.out.isEmpty());
        QVERIFY2(answer.err.contains("Unknown option 'frobnicate'."), qPrintable(answer.err));
    }

    // Started through the link with documents, the installed program lists them, and its first
    // start records the installed sample documents: it finds its companion files from where
    // it is installed.
    void startsWithTheDocumentsListed()
    {
        clearSettingsStore();
        QTemporaryDir work;
        QDir(work.path()).mkpath("folder/sub");
        for (const char* name : {"b.docx", "a.docx", "folder/c.docx", "folder/sub/d.docx", "folder/e.txt"}) {
            QFile file(work.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // On a real X display, as on a desktop: start-up opens the maker's home page now and
        // then, which the offscreen platform cannot do (an error report would then wait for
        // an answer). Here the web browser is `true`.
        const VirtualDisplay display;
        QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display.name());
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.insert("BROWSER", "true");
        environment.insert("VELLUMCAST_TEST_PRINT_LIST", "1");
        const Run listed = run(installed("bin/vellumcast"), {"b.docx", "folder", "missing.docx", "http://example.com/a.docx", "a.docx"},
                               environment, work.path());
        QVERIFY2(listed.status == 0, qPrintable(listed.err));
        const QStringList expected{work.filePath("b.docx"), work.filePath("folder/c.docx"),
                                   work.filePath("folder/sub/d.docx"), work.filePath("a.docx")};
        QCOMPARE(listed.out, expected.join('\n') + '\n');
        QVERIFY2(listed.err.contains(work.filePath("missing.docx") + ": no such file or folder"),
                 qPrintable(listed.err));
        QVERIFY2(listed.err.contains("vellumcast: not a local file: http://example.com/a.docx\n"), qPrintable(listed.err));
        QVERIFY2(!listed.err.contains("example.com/a.docx: no such"), qPrintable(listed.err));

        QStringList samples = UnscrambledRecord(Settings().ReadSetting(SettingKey::Snapshot, QString())).split('|');
        samples.sort();
        const QString folder = QDir(installed("lib/vellumcast/Samples")).canonicalPath();
        QCOMPARE(samples, (QStringList{folder + "/Letter.docx", folder + "/Newsletter.docx", folder + "/Report.docx"}));
    }
};

QTEST_MAIN(TestInstalledTree)
#include "test_installed_tree.moc"
