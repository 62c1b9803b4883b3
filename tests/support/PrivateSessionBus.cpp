/*
 * Starts a dbus-daemon of the test's own and hands out connections to it. The constructor writes a
 * bus configuration into a private temporary folder, starts the daemon with it and reads the
 * address the daemon prints. Any failure leaves the address empty and a reason in error_. The
 * destructor stops the daemon, and roundTrip() lets a test wait for its earlier calls to be
 * answered.
 */
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A socket's path has room for about a hundred bytes; a test's own temporary folder deep in
// the build tree may leave too little, then the system's is taken.
QString busFolderTemplate()
{
    const QString own = QDir::tempPath() + QStringLiteral("/bus-XXXXXX");
    // The 20 spare bytes leave room for the socket's own name inside the folder. For example, a
    // temporary path of /tmp gives /tmp/bus-XXXXXX, which is 15 bytes, so the test's own folder is
    // kept.
    return QFile::encodeName(own).size() + 20 < 100 ? own : QStringLiteral("/tmp/vellumcast-bus-XXXXXX");
}

} // namespace

PrivateSessionBus::PrivateSessionBus() : folder_(busFolderTemplate())
{
    // Each failure returns early with address_ still empty, which is how a caller learns of it.
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no folder for the bus");
        return;
    }
    // No <standard_session_servicedirs/>: a name nobody owns stays unowned.
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // With unix:dir, the daemon creates its socket inside the private folder. The policy lets
    // every connection send, eavesdrop and own any name.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                     "<busconfig>\n"
                                     "  <type>session</type>\n"
                                     "  <listen>unix:dir=%1</listen>\n"
                                     "  <auth>EXTERNAL</auth>\n"
                                     "  <policy context=\"default\">\n"
                                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                     "    <allow eavesdrop=\"true\"/>\n"
                                     "    <allow own=\"*\"/>\n"
                                     "  </policy>\n"
                                     "</busconfig>\n")
                          .arg(folder_.path())
                          .toUtf8())
               < 0) {
        error_ = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    file.close();

    // The daemon sees no display, and goes when the test program goes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Removing this variable keeps the daemon from inheriting the address of the user's real bus.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    daemon_.setProcessEnvironment(environment);
    // This runs in the child before dbus-daemon starts. The kernel sends SIGTERM to the daemon
    // when the thread that started it dies, so a crashed test leaves no daemon behind.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(30000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(30000);
    // --print-address=1 sends the address to standard output. The loop waits for a whole line, the
    // daemon's exit or the deadline, whichever comes first.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && !deadline.hasExpired())
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        error_ = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(daemon_.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // terminate() sends SIGTERM. kill() follows only if the daemon is still running after 30
        // seconds.
        if (!daemon_.waitForFinished(30000)) {
            daemon_.kill();
            daemon_.waitForFinished(30000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(address_, name);
}

bool PrivateSessionBus::roundTrip(const QDBusConnection& connection)
{
    QDBusPendingCallWatcher marker(connection.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))));
    // qWaitFor keeps the event loop running, so the reply can arrive, for up to 30 seconds.
    const bool answered = QTest::qWaitFor([&] { return marker.isFinished(); }, 30000);
    // The answers before it were posted before it.
    QCoreApplication::sendPostedEvents();
    // An error reply ends the wait just as an answer does, but it is reported as false.
    return answered && !marker.isError();
}
