// The mark every page picture carries: its digest, its bytes in the file, and reading it
// back from whatever is found at an output name.

#include "pagemark/PageMark.h"
#include "pagemark/Sha256.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// Built anew on each call, so a test can compare a parsed mark with it through the equality
// operator or change one field without touching the others.
pagemark::PageMark sampleMark()
{
    pagemark::PageMark mark;
    mark.page = 3;
    mark.pages = 12;
    mark.sourceDigest = pagemark::digestOfPath("/srv/reports/q3.docx");
    // Every byte of this size differs from the others, so bytes written or read in the wrong order
    // would not compare equal.
    mark.sourceSize = 0x1122334455667788ull;
    mark.sourceModifiedNs = -5; // before the epoch: kept as it is
    return mark;
}

// A one-pixel GIF89a with `extensions` between its colour table and its image.
QByteArray gifWith(const QByteArray& extensions, bool colourTable = true)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00", 10);
    gif += colourTable ? QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) : QByteArray("\x00\x00\x00", 3);
    gif += extensions;
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    return gif;
}

QByteArray block(const pagemark::PageMark& mark)
{
    // The block is copied with its explicit size, so zero bytes inside it survive the step into a
    // QByteArray.
    const std::string bytes = pagemark::extensionBlock(mark);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::optional<pagemark::PageMark> parse(const QByteArray& bytes)
{
    // Hands the buffer to the parser as raw bytes with an exact length; the parser gets no
    // terminator and must stop at that length.
    return pagemark::parse(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
}

} // namespace

class TestPageMark : public QObject {
    Q_OBJECT

private slots:
    // Every length around the block boundaries, against Qt's own SHA-256.
    void sha256MatchesAReference()
    {
        // SHA-256 works on 64-byte blocks and its padding needs 9 bytes, so 55 bytes still pad
        // within one block, 56 and 57 spill into a second, and 119 or 120 do the same one block
        // later.
        for (int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
            QByteArray data(length, Qt::Uninitialized);
            for (int i = 0; i < length; ++i)
                data[i] = char(i * 7 + 3);
            const auto digest = pagemark::sha256(data.constData(), std::size_t(data.size()));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(digest.data()), 32),
                     QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        }
    }

    // FIPS 180-4's examples.
    void knownDigests_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray() << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                    << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        QTest::newRow("a million times a") << QByteArray(1000000, 'a')
                                           << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }
    void knownDigests()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, digest);
        const auto computed = pagemark::sha256(data.constData(), std::size_t(data.size()));
        // The raw 32 bytes are hex-encoded in lower case to match the expected strings.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(computed.data()), 32).toHex(), digest);
    }

    // The digests that pages made by earlier versions carry: their marks still name the
    // same documents.
    void digestOfPathAsEarlierVersionsComputedIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("plain") << QStringLiteral("/srv/reports/q3.docx")
                               << QByteArray("beda37b31a3f38ff5e0790530185e5ff0dc7328fe71548c33f6264186e004b8a");
        QTest::newRow("spaces and a letter beyond ASCII")
            << QStringLiteral("/home/ann/Documents/Quarterly report \u00fc.docx")
            << QByteArray("1136b22a4cfecb6330407e1fe15bea8d28b272f18168b6849b5d6b25bb698b0a");
    }
    void digestOfPathAsEarlierVersionsComputedIt()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, digest);
        // The digest is taken over the path's UTF-8 bytes, so the second row also checks how a
        // non-ASCII letter is encoded.
        const pagemark::Digest computed = pagemark::digestOfPath(path.toUtf8().toStdString());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(computed.data()), 32).toHex(), digest);
    }

    void digestNamesOnePath()
    {
        QVERIFY(pagemark::digestOfPath("/a/b.docx") == pagemark::digestOfPath("/a/b.docx"));
        // Paths differing in one letter must give different digests; equal paths must give equal
        // ones.
        QVERIFY(pagemark::digestOfPath("/a/b.docx") != pagemark::digestOfPath("/a/c.docx"));
    }

    void markReadsBack_data()
    {
        QTest::addColumn<QByteArray>("gif");
        const QByteArray mark = block(sampleMark());
        // Another program's application extension and a comment before ours.
        const QByteArray other("\x21\xff\x0b" "NETSCAPE2.0\x03\x01\x00\x00\x00\x21\xfe\x03" "abc\x00", 26);
        // Each row places the same block differently, and every placement must read back as the
        // same mark.
        QTest::newRow("right after the colour table") << gifWith(mark);
        QTest::newRow("without a colour table") << gifWith(mark, false);
        // The 26-byte length is given explicitly because these bytes contain zeros that would
        // otherwise end the string.
        QTest::newRow("after other extensions") << gifWith(other + mark);
    }

    void markReadsBack()
    {
        QFETCH(QByteArray, gif);
        const std::optional<pagemark::PageMark> mark = parse(gif);
        QVERIFY(mark);
        // Checks every field, not just that a mark was found.
        QVERIFY(*mark == sampleMark());
    }

    // Whatever else is at an output name carries no mark: never an error, never a guess.
    void noMarkInAnythingElse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray mark = block(sampleMark());
        pagemark::PageMark beyond = sampleMark();
        beyond.page = 13; // page 13 of 12
        QByteArray otherVersion = mark;
        otherVersion[15] = 2; // the data's format version
        QByteArray otherName = mark;
        otherName[3] = 'W';
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a GIF") << QByteArray("PNG\r\n this is something else entirely");
        // Only the six-byte signature changes, so the rest of the file, including the block, is
        // that of a valid marked picture.
        QTest::newRow("an older GIF") << QByteArray("GIF87a") + gifWith(mark).mid(6);
        QTest::newRow("no mark") << gifWith(QByteArray());
        // The picture's final byte is dropped, the block appended, then that same byte put back,
        // so the block sits after the image data where it does not count.
        QTest::newRow("mark after the image") << gifWith(QByteArray()).chopped(1) + mark + "\x3b";
        // The file is cut partway through, so the parser must treat running out of bytes as no
        // mark.
        QTest::newRow("cut short") << gifWith(mark).left(13 + 6 + 20);
        QTest::newRow("another program's name") << gifWith(otherName);
        // One byte is overwritten, so the block's name and layout are unchanged and only the
        // version differs.
        QTest::newRow("another format version") << gifWith(otherVersion);
        // The block is built from a mark that fails the page check, so the parser rejects it on
        // value rather than on layout.
        QTest::newRow("page beyond the count") << gifWith(block(beyond));
        // The buffer ends right after it announces a block, so the parser must give no mark rather
        // than read past the buffer's end.
        QTest::newRow("sub-block running past the end") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\xff\xff", 16);
    }

    void noMarkInAnythingElse()
    {
        QFETCH(QByteArray, bytes);
        // Every row must end in an empty optional; none may throw.
        QVERIFY(!parse(bytes));
    }
};

// Runs every private slot as a test, with no GUI application.
QTEST_GUILESS_MAIN(TestPageMark)
#include "test_page_mark.moc"
