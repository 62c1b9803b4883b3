/*
 * Checks how the names of per-page GIF files are formed from a command-line argument. stem drops a
 * final lower-case .gif and nothing else, and pageFile appends an underscore, the page number and
 * .gif to the argument. Both are table-driven, with one row per case.
 */
#include "OutputNames.h"

#include <QTest>

class TestOutputNames : public QObject {
    Q_OBJECT

private slots:
    void stem_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("stem");
        QTest::newRow("ends in .gif") << "/out/Report.gif" << "/out/Report";
        // Only the exact lower-case suffix is removed; .GIF and .Gif stay part of the stem.
        QTest::newRow("upper-case .GIF is kept") << "/out/Report.GIF" << "/out/Report.GIF";
        QTest::newRow("mixed-case .Gif is kept") << "/out/Report.Gif" << "/out/Report.Gif";
        QTest::newRow("other extension") << "/out/Report.png" << "/out/Report.png";
        QTest::newRow("no extension") << "/out/Report" << "/out/Report";
        // Only one trailing .gif is dropped, not every one.
        QTest::newRow("only the final .gif goes") << "/out/a.gif.gif" << "/out/a.gif";
        QTest::newRow(".gif inside the name stays") << "/out/a.gif.png" << "/out/a.gif.png";
        // An argument that is only .gif leaves an empty stem.
        QTest::newRow("just .gif") << ".gif" << "";
        // Backslash separators do not matter; only the suffix is looked at.
        QTest::newRow("Windows path") << "E:\\gifs\\Report.gif" << "E:\\gifs\\Report";
    }
    void stem()
    {
        QFETCH(QString, argument);
        QFETCH(QString, stem);
        QCOMPARE(QString::fromStdString(OutputNames::stem(argument.toStdString())), stem);
    }

    void pageFile_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("file");
        QTest::newRow("first page") << "E:\\gifs\\Report.gif" << 1 << "E:\\gifs\\Report_1.gif";
        QTest::newRow("third page") << "/out/Report.gif" << 3 << "/out/Report_3.gif";
        // The page number is written in plain decimal, with no padding and no grouping.
        QTest::newRow("tenth page, no leading zero") << "/out/Report.gif" << 10 << "/out/Report_10.gif";
        QTest::newRow("page 1000, no separator") << "/out/Report.gif" << 1000 << "/out/Report_1000.gif";
        // When the argument does not end in .gif, it is kept whole and the page file still ends in
        // lower-case .gif: Report.png becomes Report.png_1.gif.
        QTest::newRow("not ending in .gif") << "E:\\out\\Report.png" << 1 << "E:\\out\\Report.png_1.gif";
        QTest::newRow("upper-case .GIF") << "/out/Report.GIF" << 2 << "/out/Report.GIF_2.gif";
    }
    void pageFile()
    {
        QFETCH(QString, argument);
        QFETCH(int, page);
        QFETCH(QString, file);
        QCOMPARE(QString::fromStdString(OutputNames::pageFile(argument.toStdString(), page)), file);
    }
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "test_output_names.moc"
