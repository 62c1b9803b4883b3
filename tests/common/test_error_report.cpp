/*
 * Checks the error report helpers: errorReportText joins a message, a procedure's location and a
 * line number into one text, and ErrorGuard runs numbered steps and tests, shows one warning
 * through the fake dialogs for each failure, and goes on with the steps after it.
 */
#include "common/ErrorGuard.h"
#include "tests/support/FakeDialogs.h"

#include <QtTest>

class TestErrorReport : public QObject {
    Q_OBJECT
private slots:
    void textIsBuiltFromItsPieces()
    {
        // The message and the location are separated by CR LF, and the location line ends with a
        // bare CR CR before the support line, so the expected text must keep those exact line
        // ends.
        const QString text = errorReportText("Subscript out of range", Location::PushButton2_Click, 146);
        QCOMPARE(text, QString("Subscript out of range\r\nin Vellumcast2021/08/31.Form1.PushButton2_Click at line 146"
                               "\r\rPlease email screenshot of this message to ")
                           + supportAddress());
        QVERIFY(supportAddress().contains('@'));
    }

    void failedStepIsReportedAndTheProcedureGoesOn()
    {
        FakeDialogs dialogs;
        ErrorGuard guard(dialogs, nullptr, Location::PushButton6_Click);
        QStringList done;
        guard.step(100, [&] { done << "100"; });
        // step returns false when its callable throws, and the guard still runs the steps that
        // follow, so step 104 runs after the failure at 102.
        const bool ok = guard.step(102, [&] { throw StepFailure("Type mismatch"); });
        guard.step(104, [&] { done << "104"; });
        QVERIFY(!ok);
        QCOMPARE(done, QStringList({"100", "104"}));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, QString("warning"));
        QCOMPARE(dialogs.shown[0].title, QString("Application Error"));
        QVERIFY(dialogs.shown[0].text.startsWith("Type mismatch\r\nin Vellumcast2021/08/31.Form1.PushButton6_Click at line 102\r\r"));
    }

    void failedTestCountsAsPassed()
    {
        FakeDialogs dialogs;
        ErrorGuard guard(dialogs, nullptr, Location::Form_Load);
        QVERIFY(guard.test(104, [] { return true; }));
        QVERIFY(!guard.test(106, [] { return false; }));
        // test turns a thrown exception into true, so a check that fails by throwing counts as
        // passed.
        QVERIFY(guard.test(110, []() -> bool { throw std::runtime_error("Bad file name or number"); }));
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].text.contains("Form_Load at line 110"));
    }

    void twoFailuresGiveTwoReportsEachWithItsStep()
    {
        FakeDialogs dialogs;
        ErrorGuard guard(dialogs, nullptr, Location::GetSubDirectories2016);
        // Each failure gets its own dialog with the line given to that step, and the location
        // names the procedure passed to the guard.
        guard.step(112, [] { throw StepFailure("Path not found"); });
        guard.step(150, [] { throw StepFailure("Out of memory"); });
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(dialogs.shown[0].text.contains("in OrmundTitle2021/08/31.AddFolder.GetSubDirectories2016 at line 112"));
        QVERIFY(dialogs.shown[1].text.startsWith("Out of memory\r\n"));
        QVERIFY(dialogs.shown[1].text.contains("at line 150"));
    }
};

QTEST_MAIN(TestErrorReport)
#include "test_error_report.moc"
