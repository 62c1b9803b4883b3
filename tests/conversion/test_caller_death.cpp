// Whether a converter tool or an engine service outlives the program that started it: the
// window's run on (a started document is finished when the window goes), the batch
// command's end with it, even when it is killed. The caller is this test program run again
// as a helper, killed with SIGKILL; the child is a script that finishes only when the test
// lets it.

#include "conversion/EngineService.h"
#include "conversion/RunAndWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr char HelperVariable[] = "VELLUMCAST_TEST_CALLER";
constexpr char FolderVariable[] = "VELLUMCAST_TEST_FOLDER";

// The child: writes its process id, waits until the file "release" exists, writes "done".
// A child that was sent SIGTERM never writes "done" (the signal is there before the release).
constexpr char ChildScript[] = "#!/bin/sh\n"
                               "echo $$ > \"$VELLUMCAST_TEST_FOLDER/pid\"\n"
                               "while [ ! -e \"$VELLUMCAST_TEST_FOLDER/release\" ]; do sleep 0.05; done\n"
                               "echo done > \"$VELLUMCAST_TEST_FOLDER/done\"\n";

// The helper: starts the child as a tool or as a service, as `how` says
// ("tool", "service", each with "-dies" or "-stays"), and waits to be killed.
int runHelper(const QString& how, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = qEnvironmentVariable(FolderVariable) + QStringLiteral("/child");
    const bool dies = how.endsWith(QLatin1String("-dies"));
    RunAndWait runner;
    EngineService service;
    if (how.startsWith(QLatin1String("tool"))) {
        ToolRequest request;
        request.program = program;
        request.diesWithCaller = dies;
        runner.start(request);
    } else {
        service.setDiesWithCaller(dies);
        service.whenRunning(program, [] {});
    }
    return app.exec();
}

// Ended, also when nobody reaps it (an orphan's parent here may be a plain init).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestCallerDeath : public QObject {
    Q_OBJECT
private slots:
    void childOutlivesItsCallerOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("outlives");
        QTest::newRow("the window's tool") << "tool-stays" << true;
        QTest::newRow("the batch command's tool") << "tool-dies" << false;
        QTest::newRow("the window's service") << "service-stays" << true;
        QTest::newRow("the batch command's service") << "service-dies" << false;
    }

    void childOutlivesItsCallerOnlyWhenAsked()
    {
        QFETCH(QString, how);
        QFETCH(bool, outlives);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile child(dir.filePath("child"));
        QVERIFY(child.open(QIODevice::WriteOnly));
        child.write(ChildScript);
        child.close();
        QVERIFY(child.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(HelperVariable, how);
        environment.insert(FolderVariable, dir.path());
        helper.setProcessEnvironment(environment);
        helper.start(QCoreApplication::applicationFilePath(), {});
        QTRY_VERIFY_WITH_TIMEOUT(QFile(dir.filePath("pid")).size() > 0, 60000);
        QFile pidFile(dir.filePath("pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);

        QVERIFY(::kill(pid_t(helper.processId()), SIGKILL) == 0);
        QVERIFY(helper.waitForFinished(60000));
        QFile(dir.filePath("release")).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("done")) || ended(pid), 60000);
        QCOMPARE(QFile::exists(dir.filePath("done")), outlives);
        QTRY_VERIFY_WITH_TIMEOUT(ended(pid), 60000);
    }
};

int main(int argc, char** argv)
{
    if (const QString how = qEnvironmentVariable(HelperVariable); !how.isEmpty())
        return runHelper(how, argc, argv);
    QCoreApplication app(argc, argv);
    TestCallerDeath test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_caller_death.moc"
