// Whoever asks the engine service to be running is always answered: when the service cannot
// even be started, and when it is stopped while it is still starting. The service here is a
// script that never gets ready.

#include "conversion/EngineService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char NeverReady[] = "#!/bin/sh\nexec sleep 600\n";

// Sets the soft limit of descriptors so that exactly one more can be opened.
class OneDescriptorLeft {
public:
    OneDescriptorLeft()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit low = saved_;
        low.rlim_cur = rlim_t(lowestFree) + 1;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~OneDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_ {};
};

} // namespace

class TestEngineServiceWaits : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString program_;

    QStringList serviceFolders() const
    {
        return QDir(dir_.path()).entryList({"service-*", ".starting-*"}, QDir::Dirs | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        program_ = dir_.filePath("vellumcast-service");
        QFile script(program_);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(NeverReady);
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The folder and its lock take the one descriptor; the pipes to the service find none, and
    // the start fails inside whenRunning itself, before anyone waits for it.
    void startThatFailsAtOnceIsAnswered()
    {
        EngineService service;
        service.setDiesWithCaller(true);
        bool answered = false;
        {
            const OneDescriptorLeft limit;
            service.whenRunning(program_, [&] { answered = true; });
        }
        QTRY_VERIFY(answered);
        QVERIFY(!service.isListening());
        QVERIFY(!service.toolEnvironment().contains("VELLUMCAST_ENGINE_SERVICE"));
        service.stop();
        QTRY_VERIFY(service.allEnded());
        QTRY_COMPARE(serviceFolders(), QStringList());
    }

    // A service still starting serves nobody: stopping it answers the waiter now (without a
    // service) and ends the service at once, folder and all.
    void stopWhileStartingAnswersAndEnds()
    {
        EngineService service;
        service.setDiesWithCaller(true);
        int answers = 0;
        service.whenRunning(program_, [&] { ++answers; });
        QCOMPARE(serviceFolders().size(), 1);
        QCOMPARE(answers, 0);
        service.stop();
        QCOMPARE(answers, 1);
        QVERIFY(!service.toolEnvironment().contains("VELLUMCAST_ENGINE_SERVICE"));
        QTRY_VERIFY_WITH_TIMEOUT(service.allEnded(), 60000);
        QTRY_COMPARE(serviceFolders(), QStringList());
        QCOMPARE(answers, 1);
    }
};

QTEST_GUILESS_MAIN(TestEngineServiceWaits)
#include "test_engine_service_waits.moc"
