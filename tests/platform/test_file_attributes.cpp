#include "platform/FileAttributes.h"
#include "tests/support/FileContent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFileAttributes : public QObject {
    Q_OBJECT


private slots:
    void derivedBits()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("plain.docx"), {}));
        QVERIFY(writeFile(dir.filePath(".hidden.docx"), {}));
        QVERIFY(writeFile(dir.filePath(".hidden-readonly.docx"), {}));
        QVERIFY(QFile::setPermissions(dir.filePath(".hidden-readonly.docx"), QFile::ReadOwner));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(QDir(dir.path()).mkdir(".hidden-folder"));
        QVERIFY(QFile::link(dir.filePath("folder"), dir.filePath("link-to-folder")));
        QVERIFY(QFile::link(dir.filePath("plain.docx"), dir.filePath("link-to-file")));
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));

        QCOMPARE(fileAttributes(dir.filePath("plain.docx")), 32);
        QCOMPARE(fileAttributes(dir.filePath(".hidden.docx")), 34);
        QCOMPARE(fileAttributes(dir.filePath(".hidden-readonly.docx")), 35);
        QCOMPARE(fileAttributes(dir.filePath("folder")), 16);
        QCOMPARE(fileAttributes(dir.filePath("folder") + "/"), 16);
        QCOMPARE(fileAttributes(dir.filePath(".hidden-folder")), 18);
        QCOMPARE(fileAttributes(dir.filePath("link-to-folder")), 1040);
        QCOMPARE(fileAttributes(dir.filePath("link-to-file")), 1056);
        QCOMPARE(fileAttributes(dir.filePath("dangling")) & 1024, 1024);
        QCOMPARE(fileAttributes(dir.filePath("missing")), -1);
        QCOMPARE(fileAttributes(QString()), -1);
        QCOMPARE(fileAttributes("/") & 16, 16);
        QCOMPARE(fileAttributes("/") & 2, 0);
    }

    // Archive marks a regular file; a pipe or a device file is no file of that kind.
    void archiveOnlyForRegularFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("attributes");
        QTest::newRow("device file") << "/dev/null" << 0;
        QTest::newRow("pipe") << "pipe" << 0;
        QTest::newRow("link to a device file") << "link" << 1024;
    }

    void archiveOnlyForRegularFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, attributes);
        QTemporaryDir dir;
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/null", dir.filePath("link")));
        const QString full = path.startsWith('/') ? path : dir.filePath(path);
        QCOMPARE(fileAttributes(full) & ~1, attributes); // read-only depends on who runs the test
    }

    // Every byte but NUL, in the middle of a name: its text gives back exactly those bytes.
    // Below 0x80 a byte is its character; alone, any byte from 0x80 is no valid UTF-8 and
    // reads as the surrogate that stands for it.
    void everyByteComesBack()
    {
        for (int byte = 1; byte <= 255; ++byte) {
            const QByteArray name = QByteArray("a") + char(byte) + "b.docx";
            const QString text = pathFromNative(name);
            QVERIFY2(nativePath(text) == name, qPrintable(QString::number(byte, 16)));
            const QChar expected = byte < 0x80 ? QChar(byte) : QChar(char16_t(0xDC00 + byte));
            QCOMPARE(text, QString("a") + expected + "b.docx");
            QCOMPARE(undecodableByte(text[1]), byte < 0x80 ? -1 : byte);
        }
    }

    // Valid UTF-8 reads as its characters; each byte of what is not valid (a Latin-1 letter,
    // a sequence cut short, an overlong form, an encoded surrogate, a code point past
    // U+10FFFF) reads as its own surrogate, and the text gives back the bytes it came from.
    void decodesValidSequencesOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto b = [](std::initializer_list<char16_t> units) {
            QString text;
            for (char16_t unit : units)
                text += QChar(unit);
            return text;
        };
        QTest::newRow("ASCII") << QByteArray("report.docx") << QString("report.docx");
        QTest::newRow("accents in UTF-8") << QByteArray("caf\xc3\xa9 \xc5\x91") << QString::fromUtf8("caf\xc3\xa9 \xc5\x91");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\x84") << b({0xD83D, 0xDCC4});
        QTest::newRow("the largest code point") << QByteArray("\xf4\x8f\xbf\xbf") << b({0xDBFF, 0xDFFF});
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << b({'c', 'a', 'f', 0xDCE9});
        QTest::newRow("valid and invalid mixed") << QByteArray("\xc3\xa9\xe9\xc3\xa9\xa9")
                                                 << b({0xE9, 0xDCE9, 0xE9, 0xDCA9});
        QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << b({'a', 0xDCE2, 0xDC82});
        QTest::newRow("cut short before a letter") << QByteArray("\xe2\x82x") << b({0xDCE2, 0xDC82, 'x'});
        QTest::newRow("overlong slash, two bytes") << QByteArray("\xc0\xaf") << b({0xDCC0, 0xDCAF});
        QTest::newRow("overlong slash, three bytes") << QByteArray("\xe0\x80\xaf") << b({0xDCE0, 0xDC80, 0xDCAF});
        QTest::newRow("overlong slash, four bytes") << QByteArray("\xf0\x80\x80\xaf")
                                                    << b({0xDCF0, 0xDC80, 0xDC80, 0xDCAF});
        QTest::newRow("encoded high surrogate") << QByteArray("\xed\xa0\x80") << b({0xDCED, 0xDCA0, 0xDC80});
        // The very surrogate that stands for 0xE9, encoded: three bytes, not one.
        QTest::newRow("encoded byte surrogate") << QByteArray("\xed\xb3\xa9") << b({0xDCED, 0xDCB3, 0xDCA9});
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << b({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        QTest::newRow("lead bytes F5 to FF") << QByteArray("\xf5\xff") << b({0xDCF5, 0xDCFF});
        QTest::newRow("a replacement character of its own") << QByteArray("\xef\xbf\xbd") << b({0xFFFD});
        // QString::fromUtf8 drops a leading byte order mark; a name keeps it.
        QTest::newRow("byte order mark first") << QByteArray("\xef\xbb\xbf" "a") << b({0xFEFF, 'a'});
    }

    void decodesValidSequencesOnly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(pathFromNative(bytes), text);
        QCOMPARE(nativePath(text), bytes);
    }

    // A surrogate that stands for no byte (text that never came from a name) is written as
    // U+FFFD, never as a byte that would name another file.
    void surrogateOfNoByte()
    {
        QCOMPARE(nativePath(QString("a") + QChar(char16_t(0xD800)) + "b"), QByteArray("a\xef\xbf\xbd" "b"));
        QCOMPARE(nativePath(QString("a") + QChar(char16_t(0xDC7F))), QByteArray("a\xef\xbf\xbd"));
        QCOMPARE(undecodableByte(QChar(char16_t(0xDC7F))), -1);
        QCOMPARE(undecodableByte(QChar(char16_t(0xDD00))), -1);
    }

    void shownPaths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("/docs/a.docx") << QString("/docs/a.docx");
        QTest::newRow("accents") << QByteArray("/docs/caf\xc3\xa9.docx") << QString::fromUtf8("/docs/caf\xc3\xa9.docx");
        QTest::newRow("Latin-1") << QByteArray("/d\xe9p/caf\xe9.docx") << QString("/d\\xE9p/caf\\xE9.docx");
        QTest::newRow("cut short") << QByteArray("a\xe2\x82.docx") << QString("a\\xE2\\x82.docx");
    }

    void shownPaths()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(shownPath(pathFromNative(bytes)), shown);
    }

    // A name that is not valid UTF-8 reaches its file; the text Qt makes of it does not.
    void undecodableNameReachesItsFile()
    {
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.docx";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(fileAttributes(pathFromNative(name)) & ~1, int(Attribute::Archive));
        QCOMPARE(fileAttributes(QFile::decodeName(name)), -1);
        QCOMPARE(::unlink(name.constData()), 0);
    }
};

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "test_file_attributes.moc"
