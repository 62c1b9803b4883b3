/*
 * Checks the scrambling of the stored sample record and RecordSamples itself. ScrambleText adds
 * the key to the text byte by byte, repeating the key along the text and taking 255 off any sum
 * above 255, so every result stays in 1..255. UnscrambleText subtracts instead and adds 255 back
 * to any result below 1. ScrambledRecord and UnscrambledRecord apply this to the text kept under
 * the Snapshot setting. RecordSamples stores the '|'-joined paths of the files in the program's
 * Samples folder.
 */
#include "app/SampleRecord.h"
#include "tests/support/FileContent.h"
#include "common/Settings.h"
#include "filelist/FileListing.h"
#include "platform/ProgramFolder.h"
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSampleRecord : public QObject {
    Q_OBJECT

    QTemporaryDir program_;

    QString samples() const { return program_.filePath("Samples"); }


    static QString storedRecord()
    {
        return UnscrambledRecord(Settings().ReadSetting(SettingKey::Snapshot, QString("absent")));
    }

private slots:
    void init()
    {
        clearSettingsStore();
        // Only Samples is removed; the temporary program folder lasts for the whole run.
        QDir(samples()).removeRecursively();
        overrideProgramFolder(program_.path());
    }

    void cleanupTestCase() { overrideProgramFolder(QString()); }

    void scrambleWraps_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("scrambled");
        // 97 + 113 = 210, so no wrap is needed.
        QTest::newRow("no wrap") << 97 << 113 << 210;
        // 255 is the top of the range and is kept as it is.
        QTest::newRow("sum 255 stays") << 140 << 115 << 255;
        // 143 + 113 = 256 is above 255, so 255 is taken off, giving 1. The wrap is by 255 rather
        // than 256, so no byte becomes 0.
        QTest::newRow("sum 256 gives 1") << 143 << 113 << 1;
        QTest::newRow("sum 510 gives 255") << 255 << 255 << 255;
        // 200 + 100 = 300, and taking off 255 gives 45.
        QTest::newRow("sum 300 gives 45") << 200 << 100 << 45;
    }

    void scrambleWraps()
    {
        QFETCH(int, code);
        QFETCH(int, key);
        QFETCH(int, scrambled);
        const QByteArray k(1, char(key));
        const QByteArray out = ScrambleText(QByteArray(1, char(code)), k);
        QCOMPARE(int(static_cast<unsigned char>(out[0])), scrambled);
        // Unscrambling with the same one-byte key must bring back the original code.
        QCOMPARE(int(static_cast<unsigned char>(UnscrambleText(out, k)[0])), code);
    }

    void unscrambleBelowOneAddsBack_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("plain");
        // 114 - 113 = 1 is already in range.
        QTest::newRow("difference 1") << 114 << 113 << 1;
        // 113 - 113 = 0 is below 1, so 255 is added back, giving 255.
        QTest::newRow("difference 0 gives 255") << 113 << 113 << 255;
        // 1 - 113 = -112, and adding 255 gives 143, the inverse of the 143 + 113 wrap above.
        QTest::newRow("difference -112 gives 143") << 1 << 113 << 143;
    }

    void unscrambleBelowOneAddsBack()
    {
        QFETCH(int, code);
        QFETCH(int, key);
        QFETCH(int, plain);
        const QByteArray out = UnscrambleText(QByteArray(1, char(code)), QByteArray(1, char(key)));
        QCOMPARE(int(static_cast<unsigned char>(out[0])), plain);
    }

    void keyRepeatsAlongTheText()
    {
        // "a" (97) plus each letter of "quillfen", then "q" and "u" again.
        const QByteArray out = ScrambleText("aaaaaaaaaa", ScramblingKey);
        const QByteArray expected{"\xD2\xD6\xCA\xCD\xCD\xC7\xC6\xCF\xD2\xD6"};
        QCOMPARE(out, expected);
    }

    void everyByteRoundTripsAtEveryKeyPosition()
    {
        // 255 is 7 modulo the key's 8 letters, so eight runs of 1..255 meet every key position.
        QByteArray text;
        // 8 runs of 255 bytes make 2040 bytes.
        for (int run = 0; run < 8; ++run)
            for (int c = 1; c <= 255; ++c)
                text.append(char(c));
        const QByteArray scrambled = ScrambleText(text, ScramblingKey);
        QCOMPARE(scrambled.size(), text.size());
        // No zero byte appears, because wrapping by 255 keeps every result in 1..255.
        QVERIFY(!scrambled.contains('\0'));
        QCOMPARE(UnscrambleText(scrambled, ScramblingKey), text);
    }

    void anyPathRoundTripsThroughTheStore_data()
    {
        QTest::addColumn<QString>("paths");
        QTest::newRow("ascii") << "/opt/vellumcast/Samples/a.docx|/opt/vellumcast/Samples/b.docx";
        // Paths with non-ASCII characters must come back unchanged.
        QTest::newRow("accents, cyrillic, symbols") << QString::fromUtf8("/home/jürgen/Отчёт €/Prüfung ½.docx");
        QTest::newRow("blanks and commas") << " /a b/c, d;e=f.docx ";
        // An empty record comes back as empty text, not as the "absent" default.
        QTest::newRow("empty") << "";
    }

    void anyPathRoundTripsThroughTheStore()
    {
        QFETCH(QString, paths);
        Settings().WriteSetting(SettingKey::Snapshot, ScrambledRecord(paths));
        QCOMPARE(storedRecord(), paths);
    }

    void recordsEveryFileOfTheSampleFolder()
    {
        // The subfolder shows that folders are left out of the record.
        QVERIFY(QDir().mkpath(samples() + "/sub"));
        for (const char* name : {"a.docx", "b.docx", "notes.txt"})
            QVERIFY(writeFile(samples() + "/" + name, {}));
        Settings settings;
        RecordSamples(settings);

        // In the order of the folder listing, every file whatever its kind, no folder.
        QStringList expected;
        // The expected list comes from the same listing call with "*.*", so its order matches
        // whatever that listing gives.
        for (const QString& name : ListMatchingFiles(samples(), "*.*"))
            expected << samples() + "/" + name;
        QCOMPARE(expected.size(), 3);
        QCOMPARE(storedRecord(), expected.join('|'));
        // A direct check on one path, in case the expected list were built wrong as well.
        QVERIFY(storedRecord().contains(samples() + "/a.docx"));
    }

    void recordOfTwoDocuments()
    {
        QVERIFY(QDir().mkpath(samples()));
        QVERIFY(writeFile(samples() + "/a.docx", {}));
        QVERIFY(writeFile(samples() + "/b.docx", {}));
        Settings settings;
        RecordSamples(settings);
        // Sorted, because only which paths are stored is checked here, not their order.
        QStringList paths = storedRecord().split('|');
        paths.sort();
        QCOMPARE(paths, QStringList({samples() + "/a.docx", samples() + "/b.docx"}));
    }

    void emptyOrMissingFolderRecordsEmptyText_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("empty folder") << true;
        QTest::newRow("no folder") << false;
    }

    void emptyOrMissingFolderRecordsEmptyText()
    {
        QFETCH(bool, folderExists);
        if (folderExists)
            QVERIFY(QDir().mkpath(samples()));
        Settings settings;
        RecordSamples(settings);
        // Reading with the default "absent" shows that an empty text was written, rather than
        // nothing at all.
        QCOMPARE(settings.ReadSetting(SettingKey::Snapshot, QString("absent")), QString());
    }
};

QTEST_GUILESS_MAIN(TestSampleRecord)
#include "test_sample_record.moc"
