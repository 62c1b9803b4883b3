// The converter tool and the engine service meet only on a socket both can trust: the tool
// never hands a document to a socket in a folder others can enter or own, to a socket
// that is a link or someone else's, or to a listener of another user, and converts on its
// own instead; the service serves nobody but its own user.
#include "ToolRun.h"

#include "ServiceSocket.h"
#include "tests/support/DocxBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// The address of a socket path of any length: through the folder opened on its own.
sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_PATH | O_DIRECTORY);
    const std::string inside = ServiceSocket::pathInside(folder, QFile::encodeName(QFileInfo(path).fileName()).constData());
    std::memcpy(address.sun_path, inside.c_str(), inside.size() + 1); // the folder stays open
    return address;
}

int listenAt(const QString& path)
{
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

// A stand-in for the service in a process of its own (the tool may end the process that
// listens): listens at `path`, then behaves as asked, and ends when killed or when done.
pid_t fakeService(const QString& path, const std::function<void(int listener)>& behaviour)
{
    int report[2];
    if (::pipe(report) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = listenAt(path);
        if (fd < 0 || ::fcntl(fd, F_SETFL, 0) != 0)
            ::_exit(1);
        [[maybe_unused]] const ssize_t w = ::write(report[1], "L", 1);
        behaviour(fd);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    const bool listening = child > 0 && ::read(report[0], &ready, 1) == 1 && ready == 'L';
    ::close(report[0]);
    if (child > 0 && !listening) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

// Takes the next tool's request; -1 when none came.
int takeRequest(int listener)
{
    const int connection = ::accept(listener, nullptr, nullptr);
    return connection >= 0 && ServiceSocket::receiveRequest(connection, 60000) ? connection : -1;
}

// True when someone connected to the listener (its queue holds a connection).
bool connectedTo(int listener)
{
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return false;
    ::close(connection);
    return true;
}

} // namespace

class TestServiceSocket : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString docx;

    ToolRun convertWith(const QString& socketPath, const QString& gif)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(ServiceSocket::EnvironmentName);
        if (!socketPath.isNull())
            environment.insert(ServiceSocket::EnvironmentName, socketPath);
        return ToolRun::run({docx, gif}, environment);
    }

private slots:
    void initTestCase()
    {
        docx = work.filePath("page.docx");
        QVERIFY(DocxBuilder().pages(1).writeTo(docx));
    }

    // Every way a socket may not be trusted: the tool never connects and converts on its own.
    void untrustedSocketIsNeverUsed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("asRoot");
        QTest::newRow("no service named") << "unset" << false;
        QTest::newRow("nothing at the path") << "missing" << false;
        QTest::newRow("folder open to others") << "open folder" << false;
        QTest::newRow("socket is a link") << "link" << false;
        QTest::newRow("folder of another user") << "foreign folder" << true;
        QTest::newRow("socket of another user") << "foreign socket" << true;
    }

    void untrustedSocketIsNeverUsed()
    {
        QFETCH(QString, setup);
        QFETCH(bool, asRoot);
        if (asRoot && ::geteuid() != 0)
            QSKIP("needs root to make files of another user");
        const QString folder = work.filePath(QString("case-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder), setup == "open folder" ? 0755 : 0700) == 0);
        QString socketPath = folder + "/socket";
        int listener = -1;
        if (setup == "link") {
            const QString real = work.filePath("real-" + QString::number(qHash(folder)));
            QVERIFY(QDir().mkpath(real));
            ::chmod(QFile::encodeName(real), 0700);
            listener = listenAt(real + "/socket");
            QVERIFY(QFile::link(real + "/socket", socketPath));
        } else if (setup != "unset" && setup != "missing") {
            listener = listenAt(socketPath);
            QVERIFY(listener >= 0);
        }
        if (setup == "foreign folder")
            QCOMPARE(::chown(QFile::encodeName(folder), Nobody, Nobody), 0);
        if (setup == "foreign socket")
            QCOMPARE(::lchown(QFile::encodeName(socketPath), Nobody, Nobody), 0);
        if (setup == "unset")
            socketPath = QString();

        const QString gif = folder + ".gif";
        const ToolRun run = convertWith(socketPath, gif);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.crashed);
        QVERIFY(QFile::exists(gif)); // converted in its own process
        if (listener >= 0) {
            QVERIFY(!connectedTo(listener));
            ::close(listener);
        }
    }

    // A service that stops answering after it took the document (stopped, or hung as a
    // whole), one that never takes it, and one that drops it: the tool prints the document
    // on its own, long before its time limit, and ends a silent service first.
    void toolPrintsWhatItsServiceDoesNot_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("endedByTool");
        QTest::newRow("falls silent") << "silent" << true;
        QTest::newRow("never takes the document") << "queue" << true;
        QTest::newRow("drops the document") << "drop" << false;
    }

    void toolPrintsWhatItsServiceDoesNot()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, endedByTool);
        const QString folder = work.filePath(QString("fake-%1").arg(behaviour));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder), 0700), 0);
        const pid_t service = fakeService(folder + "/socket", [&](int listener) {
            if (behaviour == "queue") {
                for (;;)
                    ::pause();
            }
            const int connection = takeRequest(listener);
            if (behaviour == "silent")
                for (;;)
                    ::pause();
            ::close(connection);
        });
        QVERIFY(service > 0);
        // Far less than the usual limit: a tool that waited for the answer would give up.
        qputenv("VELLUMCAST_TOOL_TIMEOUT", "60");
        const ToolRun run = convertWith(folder + "/socket", folder + ".gif");
        qunsetenv("VELLUMCAST_TOOL_TIMEOUT");
        int status = 0;
        const pid_t ended = ::waitpid(service, &status, endedByTool ? WNOHANG : 0);
        if (ended != service) {
            ::kill(service, SIGKILL);
            ::waitpid(service, nullptr, 0);
        }
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.crashed);
        QVERIFY(QFile::exists(folder + ".gif"));
        QCOMPARE(ended, service);
        QCOMPARE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, endedByTool);
    }

    // A service that works on the document longer than the tool would wait in silence,
    // sending heartbeats all along, and one that takes the connection late (it was starting
    // afresh: LibreOffice coming up on a busy machine) and speaks at once: each is waited
    // for, and its answer is the tool's.
    void slowServiceIsWaitedFor_data()
    {
        QTest::addColumn<int>("takeAfterMs");
        QTest::addColumn<int>("beats");
        QTest::newRow("heartbeats") << 0 << 2 * ServiceSocket::SilentAfterMs / ServiceSocket::HeartbeatEveryMs;
        QTest::newRow("takes the document late") << ServiceSocket::SilentAfterMs + 3000 << 1;
    }

    void slowServiceIsWaitedFor()
    {
        QFETCH(int, takeAfterMs);
        QFETCH(int, beats);
        const QString folder = work.filePath(QString("fake-slow-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder), 0700), 0);
        const pid_t service = fakeService(folder + "/socket", [=](int listener) {
            ::usleep(useconds_t(takeAfterMs) * 1000);
            const int connection = takeRequest(listener);
            if (takeAfterMs > 0)
                ServiceSocket::sendHeartbeat(connection);
            for (int beat = 0; beat < beats; ++beat) {
                ::usleep(ServiceSocket::HeartbeatEveryMs * 1000);
                ServiceSocket::sendHeartbeat(connection);
            }
            ServiceSocket::sendAnswer(connection, {'L', 0, "refused by the stand-in"});
            pollfd closed{connection, POLLIN, 0};
            ::poll(&closed, 1, 60000);
        });
        QVERIFY(service > 0);
        const ToolRun run = convertWith(folder + "/socket", folder + ".gif");
        int status = 0;
        QCOMPARE(::waitpid(service, &status, 0), service);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("refused by the stand-in"), run.err.constData());
        QVERIFY(WIFEXITED(status));
        QVERIFY(!QFile::exists(folder + ".gif"));
    }

    // A listener that runs as another user: the tool may reach it but sends it nothing.
    void listenerOfAnotherUserGetsNothing()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to listen as another user");
        const QString folder = work.filePath("foreign-listener");
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder), 0700);
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Bound as this user, listening as another: the peer credentials are the other's.
            const int fd = listenAt(folder + "/socket");
            if (fd < 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 || ::setresuid(Nobody, Nobody, Nobody) != 0
                || ::listen(fd, 4) != 0)
                ::_exit(1);
            [[maybe_unused]] ssize_t w = ::write(report[1], "L", 1);
            pollfd wait{fd, POLLIN, 0};
            ::fcntl(fd, F_SETFL, 0);
            if (::poll(&wait, 1, 120000) == 1) {
                const int connection = ::accept(fd, nullptr, nullptr);
                char buffer[4096];
                pollfd data{connection, POLLIN, 0};
                const ssize_t n = ::poll(&data, 1, 10000) == 1 ? ::recv(connection, buffer, sizeof(buffer), 0) : 0;
                w = ::write(report[1], n > 0 ? "R" : "0", 1);
            }
            ::_exit(0);
        }
        ::close(report[1]);
        char ready = 0;
        QCOMPARE(::read(report[0], &ready, 1), ssize_t(1));
        QCOMPARE(ready, 'L');

        const ToolRun run = convertWith(folder + "/socket", folder + ".gif");
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(folder + ".gif"));
        char received = '0';
        pollfd wait{report[0], POLLIN, 0};
        if (::poll(&wait, 1, 12000) == 1)
            QCOMPARE(::read(report[0], &received, 1), ssize_t(1));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(report[0]);
        QCOMPARE(received, '0');
    }

    // The service answers its own user and drops anyone else without a word.
    void serviceServesOnlyItsUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to connect as another user");
        // Another user must be able to reach the socket at all: a folder under /tmp, not
        // under the build tree, whose folders may be closed to others.
        QTemporaryDir reachable(QStringLiteral("/tmp/vellumcast-service-test-XXXXXX"));
        QVERIFY(reachable.isValid());
        const QString folder = reachable.filePath("service");
        QVERIFY(QDir().mkpath(folder + "/tmp"));
        ::chmod(QFile::encodeName(folder), 0700);
        QProcess service;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", folder + "/tmp");
        service.setProcessEnvironment(environment);
        service.start(VELLUMCAST_SERVICE_PATH, {folder});
        QVERIFY(service.waitForReadyRead(120000));
        QCOMPARE(service.readLine().trimmed(), QByteArray("ready"));
        // Opened up on purpose, so that another user can reach the socket at all.
        ::chmod(QFile::encodeName(reachable.path()), 0711);
        ::chmod(QFile::encodeName(folder), 0711);
        ::chmod(QFile::encodeName(folder + "/socket"), 0666);

        // The asker hands over its document open for reading; the service's first word for
        // a document it takes is its page count.
        const int document = ::open(QFile::encodeName(docx).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(document >= 0);
        const ServiceSocket::Request request{document, {}};
        const auto ask = [&](uid_t as) -> char {
            int report[2];
            if (::pipe(report) != 0)
                return '?';
            const pid_t child = ::fork();
            if (child == 0) {
                if (as != 0 && (::setresgid(as, as, as) != 0 || ::setresuid(as, as, as) != 0))
                    ::_exit(1);
                const sockaddr_un address = addressOf(folder + "/socket");
                const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
                char answer = 'X'; // could not connect
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                    answer = '0'; // dropped without an answer
                    if (ServiceSocket::sendRequest(fd, request))
                        if (const auto got = ServiceSocket::receiveAnswer(fd, 120000))
                            answer = got->kind;
                }
                [[maybe_unused]] const ssize_t w = ::write(report[1], &answer, 1);
                ::_exit(0);
            }
            ::close(report[1]);
            char answer = '?';
            [[maybe_unused]] const ssize_t r = ::read(report[0], &answer, 1);
            ::close(report[0]);
            ::waitpid(child, nullptr, 0);
            return answer;
        };
        QCOMPARE(ask(Nobody), '0');
        QCOMPARE(ask(0), 'C');
        ::close(document);
        // The service keeps nothing of the document once its asker has gone: no copy, no print.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(reachable.filePath("service/tmp")).entryList({"vellumcast-print-*"}, QDir::AllEntries),
                                  QStringList(), 60000);
        service.closeWriteChannel();
        QVERIFY(service.waitForFinished(60000));
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceSocket)
#include "test_service_socket.moc"
