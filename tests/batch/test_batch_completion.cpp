// The bash completion of the batch command's options and paths, run by bash itself on a
// folder of a document, a folder, a folder named like an option and another file.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Each data row is run through the real completion function in a fresh bash, and the test compares
// what it offers. The working directory is the temporary folder, so path completion sees only the
// four entries made in initTestCase.
class TestBatchCompletion : public QObject {
    Q_OBJECT
private:
    // Holds folder, -j, a.docx and notes.txt; every expected path list below is drawn from these
    // four names.
    QTemporaryDir dir_;

    // What the completion offers for `words` with the cursor in the last, sorted.
    QStringList offered(const QStringList& words)
    {
        // Each word is single-quoted and an inner ' becomes '\'', so it's turns into 'it'\''s'. An
        // empty last word stays as '', so the cursor still has an element in COMP_WORDS.
        QString array;
        for (const QString& word : words)
            array += " '" + QString(word).replace("'", "'\\''") + "'";
        const QString script = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _vellumcast_batch; "
                                              "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(QStringLiteral(VELLUMCAST_COMPLETION), array)
                                   .arg(words.size() - 1);
        QProcess bash;
        bash.setWorkingDirectory(dir_.path());
        bash.start("bash", {"--norc", "--noprofile", "-c", script});
        // A failure comes back as a one-entry list carrying bash's error output, so the QCOMPARE
        // shows why instead of a bare mismatch.
        if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
            return {"(bash failed: " + QString::fromLocal8Bit(bash.readAllStandardError()) + ")"};
        // With an empty COMPREPLY, printf still prints one empty line; SkipEmptyParts drops it,
        // and that empty list is what the "no value to guess for -j" row expects.
        QStringList replies = QString::fromLocal8Bit(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        replies.sort();
        return replies;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath("folder") && QDir(dir_.path()).mkpath("-j"));
        for (const char* name : {"a.docx", "notes.txt"}) {
            QFile file(dir_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void completes_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");
        // notes.txt is left out here but offered after --report, so a plain path offers folders
        // and .docx files only.
        const QStringList paths{"-j", "a.docx", "folder"};
        QTest::newRow("a path") << QStringList{"vellumcast-batch", ""} << paths;
        QTest::newRow("an option") << QStringList{"vellumcast-batch", "--k"} << QStringList{"--keep-tree"};
        QTest::newRow("the short version option") << QStringList{"vellumcast-batch", "-v"} << QStringList{"-v"};
        QTest::newRow("-o takes a folder") << QStringList{"vellumcast-batch", "-o", ""} << QStringList{"-j", "folder"};
        // bash splits "--out=" into "--out", "=", and what follows.
        QTest::newRow("--out= takes a folder") << QStringList{"vellumcast-batch", "--out", "=", "f"} << QStringList{"folder"};
        QTest::newRow("--out= with nothing yet") << QStringList{"vellumcast-batch", "--out", "="} << QStringList{"-j", "folder"};
        QTest::newRow("a report is never a document, or standard output")
            << QStringList{"vellumcast-batch", "--report", ""} << QStringList{"-", "-j", "folder", "notes.txt"};
        QTest::newRow("no value to guess for -j") << QStringList{"vellumcast-batch", "-j", ""} << QStringList{};
        QTest::newRow("after --, a dash word is a path") << QStringList{"vellumcast-batch", "--", "-"} << QStringList{"-j"};
    }

    void completes()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        QCOMPARE(offered(words), expected);
    }
};

QTEST_GUILESS_MAIN(TestBatchCompletion)
#include "test_batch_completion.moc"
