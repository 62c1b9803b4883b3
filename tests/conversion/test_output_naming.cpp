/*
 * Checks the helpers that derive output paths. OutputPathInFolder puts the source's base name with
 * a .gif extension into a chosen folder. OutputPathBeside puts it next to the source.
 * FirstPageName and PageName derive the numbered page files of an output.
 */
#include "conversion/OutputNaming.h"

#include <QtTest>

class TestOutputNaming : public QObject {
    Q_OBJECT
private slots:
    void outputPath_data()
    {
        QTest::addColumn<QString>("folder"); // "-": beside the source
        QTest::addColumn<QString>("source");
        // The separator is passed in rather than taken from the platform, so the backslash rows
        // run on any system.
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        const QChar bs('\\'), sl('/');
        // A folder that already ends in the separator does not get a second one.
        QTest::newRow("folder with separator") << R"(E:\gifs\)" << R"(D:\docs\Report.docx)" << bs
                                               << R"(E:\gifs\Report.gif)";
        // Only the last dot starts the extension: a.b.docx becomes a.b.gif.
        QTest::newRow("folder without separator, two dots")
            << R"(E:\gifs)" << R"(D:\docs\a.b.docx)" << bs << R"(E:\gifs\a.b.gif)";
        QTest::newRow("beside the source") << "-" << R"(D:\docs\Report.docx)" << bs << R"(D:\docs\Report.gif)";
        QTest::newRow("network source") << "-" << R"(\\srv\share\Report.docx)" << bs << R"(\\srv\share\Report.gif)";
        QTest::newRow("no extension") << R"(E:\gifs)" << R"(D:\docs\README)" << bs << R"(E:\gifs\README.gif)";
        // A name that is only a leading dot and a word keeps it whole and gains .gif: .docx
        // becomes .docx.gif.
        QTest::newRow("only a leading dot") << R"(E:\gifs)" << R"(D:\docs\.docx)" << bs << R"(E:\gifs\.docx.gif)";
        QTest::newRow("native folder with separator")
            << "/home/ann/gifs/" << "/home/ann/docs/Report.docx" << sl << "/home/ann/gifs/Report.gif";
        QTest::newRow("native folder without separator")
            << "/home/ann/gifs" << "/home/ann/docs/a.b.docx" << sl << "/home/ann/gifs/a.b.gif";
        QTest::newRow("native beside the source") << "-" << "/home/ann/docs/Report.docx" << sl
                                                  << "/home/ann/docs/Report.gif";
        // The root folder already ends in the separator, so the result is /x.gif and not //x.gif.
        QTest::newRow("native root folder") << "/" << "/srv/x.docx" << sl << "/x.gif";
        QTest::newRow("native no extension")
            << "/home/ann/gifs" << "/home/ann/docs/README" << sl << "/home/ann/gifs/README.gif";
    }

    void outputPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, source);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        // "-" selects the beside variant, and any other folder text selects the folder variant.
        QCOMPARE(folder == "-" ? OutputPathBeside(source, separator) : OutputPathInFolder(source, folder, separator),
                 expected);
    }

    void firstPageName()
    {
        QCOMPARE(FirstPageName("/out/Report.gif"), QString("/out/Report_1.gif"));
        // The extension is matched with case, so .GIF is kept and the page suffix plus .gif follow
        // the whole name.
        QCOMPARE(FirstPageName("/out/Report.GIF"), QString("/out/Report.GIF_1.gif"));
        // PageName puts an underscore and the number before .gif; FirstPageName gives the name for
        // number 1.
        QCOMPARE(PageName("/out/Report.gif", 12), QString("/out/Report_12.gif"));
    }
};

QTEST_GUILESS_MAIN(TestOutputNaming)
#include "test_output_naming.moc"
