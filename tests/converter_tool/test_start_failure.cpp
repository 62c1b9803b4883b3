// What the engine says when LibreOffice cannot start: the package hint only when its
// program is missing (the limits that stop it are named by the tool's own test, which sets
// them in the tool's process).

#include "engine/office/StartFailure.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

class TestStartFailure : public QObject {
    Q_OBJECT

private slots:
    void missingProgramHintsAtThePackage()
    {
        QTemporaryDir empty;
        QCOMPARE(QString::fromStdString(vellumengine::whyLibreOfficeCannotStart(empty.path().toStdString())),
                 QStringLiteral("cannot start LibreOffice from %1 (is libreoffice-writer-nogui installed?)")
                     .arg(empty.path()));
    }

    void installedProgramGetsNoPackageHint()
    {
        rlimit space{};
        rlimit data{};
        ::getrlimit(RLIMIT_AS, &space);
        ::getrlimit(RLIMIT_DATA, &data);
        if (space.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY)
            QSKIP("this process runs under a memory limit, which would be named");
        QCOMPARE(QString::fromStdString(vellumengine::whyLibreOfficeCannotStart("/usr/lib/libreoffice/program")),
                 QStringLiteral("cannot start LibreOffice from /usr/lib/libreoffice/program"));
        QVERIFY(!vellumengine::tooLittleToStart());
        QCOMPARE(QString::fromStdString(vellumengine::limitsInTheWay()), QString());
    }
};

QTEST_GUILESS_MAIN(TestStartFailure)
#include "test_start_failure.moc"
