#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own: a bus daemon started for it, listening in a private
// folder, with no services to start on demand, so nothing on it can reach the real desktop.
// The daemon ends with this object, and with the test program should that crash.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not be started (then `error()` says why).
    const QString& address() const { return address_; }
    const QString& error() const { return error_; }

    // A new connection to the bus, named `name` in this process.
    QDBusConnection connect(const QString& name) const;

    // Waits until everything sent on `connection` before has been answered, and those
    // answers have been handled: a call to the bus itself, answered after the calls
    // before it. False when it got no answer.
    static bool roundTrip(const QDBusConnection& connection);

private:
    QTemporaryDir folder_; // private to this user (mode 0700)
    QProcess daemon_;
    QString address_;
    QString error_;
};
