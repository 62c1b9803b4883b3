// The one rule for the names of a document's pages (PageNames), as the tool writes them and
// as the programs that start it read them.

#include "pagenames/PageNames.h"

#include <QTest>

namespace {

std::u16string_view utf16(const QString& text)
{
    // The view borrows the QString's own UTF-16 storage and measures its length in code units; it
    // is valid only while `text` lives, which here is the whole call.
    return {QStringView(text).utf16(), size_t(text.size())};
}

} // namespace

class TestPageNames : public QObject {
    Q_OBJECT

private slots:
    void stem_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("stem");
        QTest::newRow("ends in .gif") << "/out/Report.gif" << "/out/Report";
        QTest::newRow("upper-case .GIF is kept") << "/out/Report.GIF" << "/out/Report.GIF";
        QTest::newRow("mixed-case .Gif is kept") << "/out/Report.Gif" << "/out/Report.Gif";
        QTest::newRow("other extension") << "/out/Report.png" << "/out/Report.png";
        QTest::newRow("no extension") << "/out/Report" << "/out/Report";
        // Only the last lower-case ".gif" is removed; a second one earlier in the name stays.
        QTest::newRow("only the final .gif goes") << "/out/a.gif.gif" << "/out/a.gif";
        QTest::newRow(".gif inside the name stays") << "/out/a.gif.png" << "/out/a.gif.png";
        // A bare ".gif" leaves an empty stem rather than being kept whole.
        QTest::newRow("just .gif") << ".gif" << "";
        // Backslashes are not treated specially; only the ending matters.
        QTest::newRow("Windows path") << "E:\\gifs\\Report.gif" << "E:\\gifs\\Report";
    }
    void stem()
    {
        QFETCH(QString, argument);
        QFETCH(QString, stem);
        QCOMPARE(QString::fromStdString(std::string(PageNames::stemOf<char>(argument.toStdString()))), stem);
        // The char and char16_t forms of the rule must agree on every row.
        QCOMPARE(QString::fromStdU16String(std::u16string(PageNames::stemOf(utf16(argument)))), stem);
    }

    // The names for a document of N pages: the argument itself for one page, page files
    // numbered from 1 for more, the number in plain digits.
    void namesFor_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one page: the argument") << "/out/Report.gif" << 1 << QStringList{"/out/Report.gif"};
        QTest::newRow("one page, not ending in .gif") << "/out/Report.png" << 1 << QStringList{"/out/Report.png"};
        QTest::newRow("two pages: from _1 on") << "/out/Report.gif" << 2
                                              << QStringList{"/out/Report_1.gif", "/out/Report_2.gif"};
        // An argument without a lower-case ".gif" is used whole as the stem, and ".gif" is still
        // appended to each page file.
        QTest::newRow("not ending in .gif") << "E:\\out\\Report.png" << 2
                                            << QStringList{"E:\\out\\Report.png_1.gif", "E:\\out\\Report.png_2.gif"};
        QTest::newRow("upper-case .GIF") << "/out/Report.GIF" << 2
                                         << QStringList{"/out/Report.GIF_1.gif", "/out/Report.GIF_2.gif"};
        // A count of zero yields no names at all.
        QTest::newRow("none") << "/out/Report.gif" << 0 << QStringList{};
        QStringList twelve;
        for (int k = 1; k <= 12; ++k)
            twelve << QStringLiteral("/out/r_%1.gif").arg(k);
        // Pages 10 to 12 are written as plain "10", "11" and "12", not padded to match the digits
        // of the largest.
        QTest::newRow("tenth page, no leading zero") << "/out/r.gif" << 12 << twelve;
    }
    void namesFor()
    {
        QFETCH(QString, argument);
        QFETCH(int, pages);
        QFETCH(QStringList, names);
        QStringList seen, seen16;
        for (const std::string& name : PageNames::namesFor<char>(argument.toStdString(), pages))
            seen << QString::fromStdString(name);
        for (const std::u16string& name : PageNames::namesFor(utf16(argument), pages))
            seen16 << QString::fromStdU16String(name);
        QCOMPARE(seen, names);
        QCOMPARE(seen16, names);
        // Runs only for more than one page, because a single page is the argument itself, which
        // pageOf does not accept as a page file. For "/out/Report.gif" and k = 2, pageFile gives
        // "/out/Report_2.gif", and pageOf of that against stem "/out/Report" gives 2.
        for (qsizetype k = 1; pages > 1 && k <= names.size(); ++k) {
            QCOMPARE(QString::fromStdString(PageNames::pageFile<char>(argument.toStdString(), int(k))), names[k - 1]);
            QCOMPARE(PageNames::pageOf<char>(names[k - 1].toStdString(), PageNames::stemOf<char>(argument.toStdString())),
                     std::optional<int>(int(k)));
        }
    }

    void largestPageFile()
    {
        // The expected name shows MostPages to be 2147483647, the largest int, and that it is
        // written in full.
        QCOMPARE(PageNames::pageFile<char>("/out/r.gif", PageNames::MostPages), std::string("/out/r_2147483647.gif"));
    }

    // Which file names are a page of "/out/x": only "_<k>.gif" with k as the tool writes it.
    void pageOf_data()
    {
        QTest::addColumn<QString>("name");
        // 0 stands for no page; the test turns it into an empty optional.
        QTest::addColumn<int>("page"); // 0: no page of /out/x
        QTest::newRow("page 2") << "/out/x_2.gif" << 2;
        QTest::newRow("page 1") << "/out/x_1.gif" << 1;
        QTest::newRow("page 10") << "/out/x_10.gif" << 10;
        // 2147483647 is accepted, while 2147483648 below is not, so the number must fit in an int.
        QTest::newRow("largest page number") << "/out/x_2147483647.gif" << 2147483647;
        QTest::newRow("the single name is no page file") << "/out/x.gif" << 0;
        // Only numbers in the form the tool writes count: no leading zero, sign, spaces or
        // fraction, and nothing above the largest int.
        QTest::newRow("leading zero") << "/out/x_02.gif" << 0;
        QTest::newRow("zero") << "/out/x_0.gif" << 0;
        QTest::newRow("sign") << "/out/x_+2.gif" << 0;
        QTest::newRow("negative") << "/out/x_-1.gif" << 0;
        QTest::newRow("space before") << "/out/x_ 2.gif" << 0;
        QTest::newRow("space after") << "/out/x_2 .gif" << 0;
        QTest::newRow("fraction") << "/out/x_1.5.gif" << 0;
        QTest::newRow("beyond the largest") << "/out/x_2147483648.gif" << 0;
        QTest::newRow("very long number") << "/out/x_99999999999999999999999999.gif" << 0;
        // Digits outside ASCII are not read as a number.
        QTest::newRow("other digits") << QString::fromUtf8("/out/x_\u0663.gif") << 0;
        QTest::newRow("no number") << "/out/x_.gif" << 0;
        QTest::newRow("upper-case .GIF") << "/out/x_2.GIF" << 0;
        QTest::newRow("another stem") << "/out/y_2.gif" << 0;
        QTest::newRow("another case") << "/out/X_2.gif" << 0;
        // "x_2_3" is a page of stem "x_2", not of "x".
        QTest::newRow("page of a page") << "/out/x_2_3.gif" << 0;
        QTest::newRow("two underscores") << "/out/x__2.gif" << 0;
    }
    void pageOf()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        const std::optional<int> expected = page == 0 ? std::nullopt : std::optional<int>(page);
        QCOMPARE(PageNames::pageOf<char>(name.toStdString(), "/out/x"), expected);
        // The UTF-16 form takes the stem as a view too and must give the same answer.
        QCOMPARE(PageNames::pageOf(utf16(name), std::u16string_view(u"/out/x")), expected);
    }

    // Two documents' stems meet when one name can be given to files of both, for some page
    // counts; every other pair never does.
    void canMeet_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("meet");
        QTest::newRow("equal") << "out/a" << "out/a" << true;
        // "out/a" with two pages writes "out/a_2.gif", and "out/a_2" with one page writes that
        // same name.
        QTest::newRow("a of two pages writes a_2.gif, a_2's single page") << "out/a" << "out/a_2" << true;
        QTest::newRow("x of two pages writes x_1.gif") << "out/x_1" << "out/x" << true;
        // "out/r_2019" with twelve pages writes "out/r_2019_12.gif", the single name of
        // "out/r_2019_12".
        QTest::newRow("numbered name of a numbered name") << "out/r_2019" << "out/r_2019_12" << true;
        QTest::newRow("largest page number") << "out/x" << "out/x_2147483647" << true;
        // "out/report" never writes a page as "_02", so the two can share no name.
        QTest::newRow("leading zero") << "out/report" << "out/report_02" << false;
        QTest::newRow("case") << "out/a" << "out/A" << false;
        QTest::newRow("zero") << "out/x" << "out/x_0" << false;
        QTest::newRow("negative") << "out/x" << "out/x_-1" << false;
        QTest::newRow("sign") << "out/x" << "out/x_+2" << false;
        QTest::newRow("space") << "out/x" << "out/x_ 2" << false;
        QTest::newRow("fraction") << "out/x" << "out/x_1.5" << false;
        QTest::newRow("beyond the largest") << "out/x" << "out/x_2147483648" << false;
        QTest::newRow("very long number") << "out/x" << "out/x_99999999999999999999999999" << false;
        // Page files of "out/a_2" start with "out/a_2_" and those of "out/a_3" with "out/a_3_",
        // and their single names differ, so no page counts make them meet.
        QTest::newRow("page files of both never meet") << "out/a_2" << "out/a_3" << false;
        QTest::newRow("page of a page") << "out/a" << "out/a_2_1" << false;
        QTest::newRow("other folder") << "out/a" << "in/a_2" << false;
        QTest::newRow("numbered names alone") << "out/r_2019_01" << "out/r_2019_02" << false;
    }
    void canMeet()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, meet);
        QCOMPARE(PageNames::canMeet<char>(a.toStdString(), b.toStdString()), meet);
        // Meeting must not depend on which stem comes first.
        QCOMPARE(PageNames::canMeet<char>(b.toStdString(), a.toStdString()), meet);
        QCOMPARE(PageNames::canMeet(utf16(a), utf16(b)), meet);
        // Meeting is exactly sharing a name for some page counts (up to twelve pages here).
        bool shared = false;
        // Counts every pair of page counts from 1 to 12; appending ".gif" makes each stem the
        // argument's own stem.
        for (int pa = 1; pa <= 12; ++pa)
            for (int pb = 1; pb <= 12; ++pb)
                for (const std::string& name : PageNames::namesFor<char>(a.toStdString() + ".gif", pa)) {
                    const auto names = PageNames::namesFor<char>(b.toStdString() + ".gif", pb);
                    shared = shared || std::find(names.begin(), names.end(), name) != names.end();
                }
        // Twelve pages cannot reach page 2147483647, so rows naming it would find no shared name
        // while canMeet answers true; those rows skip this cross-check.
        if (!(a + b).contains("2147483647"))
            QCOMPARE(shared, meet);
    }
};

// Runs every private slot as a test, with no GUI application.
QTEST_GUILESS_MAIN(TestPageNames)
#include "test_page_names.moc"
