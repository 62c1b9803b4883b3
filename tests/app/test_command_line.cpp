#include "app/CommandLine.h"

#include <QtTest>

using Action = CommandLine::Action;
// Without this declaration Action could not serve as a QTest column type or be read back with
// QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void actions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("textPart");

        // QString::contains("") is always true, so this row checks only the action.
        QTest::newRow("nothing") << QStringList{} << Action::Start << "";
        QTest::newRow("--help") << QStringList{"--help"} << Action::PrintHelp << " [options] [documents...]\n";
        QTest::newRow("-h") << QStringList{"-h"} << Action::PrintHelp << "-v, --version";
        // Help wins over a document name; actions() also checks that the document list then stays
        // empty.
        QTest::newRow("help beside documents") << QStringList{"a.docx", "--help"} << Action::PrintHelp << "documents";
        // VELLUMCAST_VERSION is joined to the literals by string-literal concatenation, so it must
        // expand to a string literal.
        QTest::newRow("--version") << QStringList{"--version"} << Action::PrintVersion << "vellumcast " VELLUMCAST_VERSION "\n";
        QTest::newRow("-v") << QStringList{"-v"} << Action::PrintVersion << "vellumcast " VELLUMCAST_VERSION "\n";
        QTest::newRow("unknown long option") << QStringList{"--convert", "a.docx"} << Action::Refuse
                                             << "Unknown option 'convert'.\nTry 'vellumcast --help' for more information.\n";
        QTest::newRow("unknown short option") << QStringList{"-x"} << Action::Refuse << "Unknown option 'x'.";
        QTest::newRow("help-all is not offered") << QStringList{"--help-all"} << Action::Refuse << "Unknown option 'help-all'.";
        // After "--", "--help" is a document name, so the action stays Start.
        QTest::newRow("option-like name after --") << QStringList{"--", "--help"} << Action::Start << "";
    }

    void actions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, textPart);

        // The first element stands for the program name, as in argv; only the entries after it are
        // read.
        const CommandLine line = readCommandLine(QStringList{"vellumcast"} + arguments, "/work");
        QCOMPARE(line.action, action);
        // On failure the whole text is printed, so a wrong part can be seen.
        QVERIFY2(line.text.contains(textPart), qPrintable(line.text));
        // Every action other than Start lists no documents, even when names were given.
        if (action != Action::Start)
            QVERIFY(line.documents.isEmpty());
    }

    // Documents become absolute paths, in the order given; nothing is dropped or merged here.
    void documents_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("documents");

        // Read against the working folder "/work/here" from documents(); the trailing slash of
        // "sub/" is dropped.
        QTest::newRow("relative, in order") << QStringList{"b.docx", "a.docx", "sub/"}
                                            << QStringList{"/work/here/b.docx", "/work/here/a.docx", "/work/here/sub"};
        QTest::newRow("absolute kept") << QStringList{"/docs/x.docx"} << QStringList{"/docs/x.docx"};
        // "../a.docx" goes up from /work/here to /work; "./b/../c.docx" collapses to c.docx in
        // /work/here.
        QTest::newRow("dots resolved") << QStringList{"../a.docx", "./b/../c.docx"}
                                       << QStringList{"/work/a.docx", "/work/here/c.docx"};
        QTest::newRow("the same twice") << QStringList{"a.docx", "a.docx"}
                                        << QStringList{"/work/here/a.docx", "/work/here/a.docx"};
        QTest::newRow("blanks and non-ASCII") << QStringList{"Über uns.docx"} << QStringList{"/work/here/Über uns.docx"};
        QTest::newRow("dash name after --") << QStringList{"--", "-v.docx"} << QStringList{"/work/here/-v.docx"};
        // The root stays "/" and is not trimmed to an empty path.
        QTest::newRow("root") << QStringList{"/"} << QStringList{"/"};
    }

    void documents()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, documents);

        const CommandLine line = readCommandLine(QStringList{"vellumcast"} + arguments, "/work/here");
        QCOMPARE(line.action, Action::Start);
        QCOMPARE(line.documents, documents);
        // Plain names never leave a notice.
        QCOMPARE(line.notices, QStringList());
    }

    // An address "scheme://" is no file name: only a file address of this machine is
    // listed, as its local path; any other is named as such and not looked up. A name that
    // merely holds a colon stays a name.
    void addresses_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("document");

        // An empty expected document means the argument lists nothing and a notice must name it
        // instead.
        const QString none;
        QTest::newRow("file, no host") << "file:///docs/my%20letter.docx" << "/docs/my letter.docx";
        QTest::newRow("file, localhost") << "file://localhost/docs/a.docx" << "/docs/a.docx";
        QTest::newRow("file, LOCALHOST, upper-case scheme") << "FILE://LocalHost/docs/a.docx" << "/docs/a.docx";
        // Encoded characters are decoded into the path, and '#' stays part of the name rather than
        // starting a fragment.
        QTest::newRow("file, encoded non-ASCII and #") << "file:///docs/%C3%9Cber%20%231.docx" << "/docs/Über #1.docx";
        QTest::newRow("file, dots resolved") << "file:///docs/../etc/a.docx" << "/etc/a.docx";
        // Only an empty host or "localhost", in any case, without port or user, and with a path,
        // gives a local file.
        QTest::newRow("file, other host") << "file://otherhost/etc/passwd" << none;
        QTest::newRow("file, host with a port") << "file://localhost:80/etc/passwd" << none;
        QTest::newRow("file, user at localhost") << "file://me@localhost/etc/passwd" << none;
        QTest::newRow("file, no path") << "file://localhost" << none;
        QTest::newRow("http") << "http://example.com/a.docx" << none;
        QTest::newRow("https") << "https://example.invalid/a.docx" << none;
        // After its first letter a scheme may hold digits, '+', '.' and '-'.
        QTest::newRow("scheme with digits and signs") << "svn+ssh.2-x://host/a.docx" << none;
        QTest::newRow("colon in a relative name") << "a:b.docx" << "/work/here/a:b.docx";
        // A single letter is not taken as a scheme, so this stays a relative name, with "//"
        // collapsed to "/".
        QTest::newRow("one letter before ://") << "c://a.docx" << "/work/here/c:/a.docx";
        QTest::newRow("scheme not starting with a letter") << "2x://a.docx" << "/work/here/2x:/a.docx";
        // The scheme must open the argument; a folder before it makes the whole thing a name.
        QTest::newRow("folder before the colon") << "notes/http://a.docx" << "/work/here/notes/http:/a.docx";
        // "file:" counts as an address only when "//" follows.
        QTest::newRow("single slash after file:") << "file:/a.docx" << "/work/here/file:/a.docx";
        QTest::newRow("colon without slashes") << "http:a.docx" << "/work/here/http:a.docx";
    }

    void addresses()
    {
        QFETCH(QString, argument);
        QFETCH(QString, document);

        // Plain names on both sides show that a refused address drops out without moving or losing
        // its neighbours.
        const CommandLine line = readCommandLine({"vellumcast", "first.docx", argument, "last.docx"}, "/work/here");
        QCOMPARE(line.action, Action::Start);
        QStringList documents{"/work/here/first.docx"};
        if (!document.isEmpty())
            documents << document;
        documents << "/work/here/last.docx";
        QCOMPARE(line.documents, documents);
        QCOMPARE(line.notices, document.isEmpty() ? QStringList{"vellumcast: not a local file: " + argument} : QStringList());
    }

    // Help and version never need a window system; a refusal needs none when no window
    // system could start anyway, and is left to the second reading otherwise (Qt's own
    // options are only known once the application object has taken them out).
    void windowSystem_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("withoutWindowSystem");

        // Help needs no window system even when a display is set.
        QTest::newRow("help, display") << QStringList{"--help"} << ":0" << true;
        QTest::newRow("version, no display") << QStringList{"-v"} << "" << true;
        // Documents always wait for the window system, even when no display is set.
        QTest::newRow("documents, no display") << QStringList{"a.docx"} << "" << false;
        QTest::newRow("unknown option, no display") << QStringList{"--bogus"} << "" << true;
        // With a display the unknown option might be one of Qt's own, so the refusal waits.
        QTest::newRow("unknown option, display") << QStringList{"--bogus"} << ":0" << false;
        QTest::newRow("Qt option, display") << QStringList{"-style", "fusion", "a.docx"} << ":0" << false;
        // Naming a platform means a window system could start without a display, so nothing is
        // answered early.
        QTest::newRow("platform named") << QStringList{"-platform", "offscreen", "a.docx"} << "" << false;
        QTest::newRow("platform named with =") << QStringList{"--platform=offscreen", "-x"} << "" << false;
        // After "--", "-platform" is only a name, so the refusal of "-x" is answered at once.
        QTest::newRow("-platform after -- is a name") << QStringList{"-x", "--", "-platform"} << "" << true;
    }

    void windowSystem()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(bool, withoutWindowSystem);

        // The platform variable is saved so it can be put back after the question.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", display.toUtf8());
        const bool answered = answersWithoutWindowSystem(QStringList{"vellumcast"} + arguments, "/work");
        // Restored before the comparison, because a failing QCOMPARE returns from the slot and
        // would leave it unset.
        qputenv("QT_QPA_PLATFORM", platform);
        QCOMPARE(answered, withoutWindowSystem);
    }
};

// Runs on a QCoreApplication, so no window system is needed to run these tests.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
