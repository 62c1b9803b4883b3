#include "conversion/EngineService.h"

#include "contract/ProcessContract.h"

#include "platform/FileAttributes.h"
#include "platform/ProcessStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using ProcessContract::ServiceListenFdVariable;
using ProcessContract::ServiceLockFdVariable;
using ProcessContract::ServiceSocketVariable;
constexpr char FolderPrefix[] = "service-";
// A service that is not ready this long after its start (LibreOffice takes a second or two
// to start, much longer on a busy machine) is given up.
constexpr int ReadyWithinMs = 60000;
// A service asked to end that has not ended after this long is killed.
constexpr int EndsWithinMs = 10000;
// The service keeps below the window's priority, as the converter tool does.
constexpr int ServiceNiceIncrement = 10;
// Starts that fail on their own (no socket, no LibreOffice) before the run stops trying.
constexpr int StartsToTry = 2;

// Removes the service folders of windows that are gone: a live service's window holds
// the lock in its folder.
void removeAbandonedFolders(const QString& privateFolder)
{
    const QStringList names =
        QDir(privateFolder).entryList({QString::fromLatin1(FolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden);
    for (const QString& name : names) {
        const QString folder = privateFolder + QLatin1Char('/') + name;
        const int fd = ::open(nativePath(folder + QStringLiteral("/lock")).constData(),
                              O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        const bool abandoned = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        if (abandoned)
            QDir(folder).removeRecursively();
    }
}

// The program's environment for a service or a tool: no inherited socket, and the C
// library asked to back large allocations with transparent huge pages (where the system
// allows it on request). A page is rendered, copied and reduced to a palette in buffers
// of several megabytes each, fresh in every tool; on huge pages they cost a few hundred
// page faults less each. Measured: a sixth less time per document with colour pages.
QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(ServiceSocketVariable));
    const QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.contains(QLatin1String("glibc.malloc.hugetlb")))
        environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                           (tunables.isEmpty() ? QString() : tunables + QLatin1Char(':'))
                               + QStringLiteral("glibc.malloc.hugetlb=1"));
    return environment;
}

} // namespace

// One started service: its process, its folder and the lock that marks the folder in use.
class ServiceProcess : public QObject {
public:
    explicit ServiceProcess(QObject* parent) : QObject(parent) {}

    ~ServiceProcess() override
    {
        if (process_ && listening_ && !hasEnded()) {
            // The window is closing while the service may be printing for a tool: it is
            // not ended. Its input ends; it answers the tools it serves and then goes by
            // itself, with its folder (it holds the folder's lock meanwhile).
            QObject::disconnect(process_, nullptr, this, nullptr);
            process_->closeWriteChannel();
            process_->setParent(nullptr);
            QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
            process_ = nullptr;
            folder_.clear();
        }
        if (process_) {
            QObject::disconnect(process_, nullptr, this, nullptr);
            if (process_->state() != QProcess::NotRunning) {
                process_->kill();
                process_->waitForFinished(5000);
            }
        }
        if (pidfd_ >= 0)
            ::close(pidfd_);
        if (!folder_.isEmpty())
            QDir(folder_).removeRecursively();
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }

    std::function<void(const QByteArray& line)> onLine;
    std::function<void()> onListening;
    // Also when it could not be started at all, which start() may already know.
    std::function<void(bool failedOnItsOwn)> onEnd;

    // Makes the folder beside the program (staged in the private temporary folder) and
    // starts the program on it. False when there is no folder.
    bool start(const QString& program, bool belowCaller, bool diesWithCaller)
    {
        const QString privateFolder = QFileInfo(program).absolutePath();
        removeAbandonedFolders(privateFolder);
        // Made under another name and renamed once locked, so that no other window ever
        // sees the folder without its lock.
        QByteArray pattern = nativePath(privateFolder + QStringLiteral("/.starting-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return false;
        const QString starting = QFile::decodeName(pattern);
        lockFd_ = ::open(nativePath(starting + QStringLiteral("/lock")).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const QString folder = privateFolder + QLatin1Char('/') + QLatin1String(FolderPrefix)
            + starting.section(QLatin1Char('-'), -1);
        if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0
            || ::mkdir(nativePath(starting + QStringLiteral("/tmp")).constData(), 0700) != 0
            || ::rename(pattern.constData(), nativePath(folder).constData()) != 0) {
            QDir(starting).removeRecursively();
            return false;
        }
        folder_ = folder;

        QProcessEnvironment environment = programEnvironment();
        // LibreOffice's and the engine's temporary files stay in the folder and go with it.
        environment.insert(QString::fromLatin1(ProcessContract::TemporaryFolderVariable), folder_ + QStringLiteral("/tmp"));
        environment.remove(QString::fromLatin1(ServiceListenFdVariable));
        environment.insert(QString::fromLatin1(ServiceLockFdVariable), QString::number(lockFd_));

        process_ = new QProcess(this);
        process_->setProgram(program);
        process_->setArguments({folder_});
        process_->setProcessEnvironment(environment);
        process_->setStandardErrorFile(QProcess::nullDevice());
        // The window's service does not end with the window: a tool may be waiting for its
        // answer. A front end without a window has it die with the front end, however that
        // ends (the signal comes when the thread that started it ends: here the program's
        // main thread, which lives as long as the program). It holds the folder's lock too
        // (the same open lock), so that the folder is never taken for abandoned while the
        // service lives.
        const int lock = lockFd_;
        const pid_t caller = ::getpid();
        process_->setChildProcessModifier([lock, belowCaller, diesWithCaller, caller] {
            if (::fcntl(lock, F_SETFD, 0) != 0)
                ::_exit(1);
            // Checked after asking: the caller may have gone before the request took effect.
            if (diesWithCaller && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != caller))
                ::_exit(1);
            if (belowCaller) {
                [[maybe_unused]] const int niceness = ::nice(ServiceNiceIncrement);
            }
        });
        connect(process_, &QProcess::readyReadStandardOutput, this, [this] {
            while (process_->canReadLine()) {
                const QByteArray line = process_->readLine().trimmed();
                if (line == ProcessContract::ServiceReadyLine) {
                    listening_ = true;
                    readyTimer_.stop();
                    if (onListening)
                        onListening();
                }
                if (onLine)
                    onLine(line);
            }
        });
        connect(process_, &QProcess::started, this, [this] {
            pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_t(process_->processId()), 0));
        });
        connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            ended(timedOut_ || (status == QProcess::NormalExit && code != 0 && !retiring_));
        });
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(true);
        });
        readyTimer_.setSingleShot(true);
        // Not ready in time counts as a start that failed on its own.
        connect(&readyTimer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            process_->kill();
        });
        readyTimer_.start(ReadyWithinMs);
        process_->start();
        return true;
    }

    bool isListening() const { return listening_ && !hasEnded(); }

    // Ended, also when the window has not yet heard of it.
    bool hasEnded() const
    {
        if (ended_ || !process_ || process_->state() == QProcess::NotRunning)
            return true;
        pollfd gone{pidfd_, POLLIN, 0};
        return pidfd_ >= 0 && ::poll(&gone, 1, 0) > 0;
    }

    // Asks the service to end; the object goes once it has. One still starting serves no
    // tool and is ended at once (LibreOffice may take long to start, and the service reads
    // its input only once it has).
    void retire()
    {
        retiring_ = true;
        if (hasEnded()) {
            deleteLater();
            return;
        }
        connect(process_, &QProcess::finished, this, &QObject::deleteLater);
        if (!listening_) {
            readyTimer_.stop();
            process_->kill();
            return;
        }
        process_->closeWriteChannel(); // the service ends when its input does
        QTimer::singleShot(EndsWithinMs, this, [this] { process_->kill(); });
    }

    qint64 processId() const { return process_ ? process_->processId() : 0; }

    // Kills the process and waits until it is gone, so that going afterwards removes the
    // folder instead of letting a running service go on by itself.
    ServiceProcess* killed()
    {
        if (process_) {
            QObject::disconnect(process_, nullptr, this, nullptr);
            if (process_->state() != QProcess::NotRunning) {
                process_->kill();
                process_->waitForFinished(5000);
            }
        }
        return this;
    }
    QString socketPath() const { return folder_ + QStringLiteral("/socket"); }

private:
    void ended(bool failedOnItsOwn)
    {
        if (ended_)
            return;
        ended_ = true;
        listening_ = false;
        readyTimer_.stop();
        if (onEnd)
            onEnd(failedOnItsOwn);
    }

    QProcess* process_ = nullptr;
    QString folder_;
    int lockFd_ = -1;
    int pidfd_ = -1;
    bool listening_ = false;
    bool ended_ = false;
    bool retiring_ = false;
    bool timedOut_ = false;
    QTimer readyTimer_;
};

EngineService::EngineService(QObject* parent)
    : QObject(parent)
{
}

// The services still running are children: a listening one is let go, one still starting
// ends with this object.
EngineService::~EngineService() = default;

void EngineService::whenRunning(const QString& program, std::function<void()> then)
{
    if (current_ && current_->hasEnded()) {
        current_->deleteLater(); // gone with a document: a fresh one follows
        current_ = nullptr;
    }
    if (current_) {
        if (current_->isListening()) {
            sampleMemory();
            then();
        } else {
            waiters_.push_back(std::move(then));
        }
        return;
    }
    if (program.isEmpty() || failedStarts_ >= StartsToTry) {
        then();
        return;
    }
    auto* service = new ServiceProcess(this);
    service->onLine = [this](const QByteArray& line) {
        // "restarting <documents> <peak resident KiB>"
        if (line.startsWith(QByteArray(ProcessContract::ServiceRestartingWord) + ' ')) {
            ++figures_.restarts;
            figures_.peakResidentKiB = std::max(figures_.peakResidentKiB, line.split(' ').value(2).toLongLong());
        }
    };
    // Only the current service answers the waiters: one asked to end answers nobody.
    service->onListening = [this, service] {
        if (service == current_)
            answerWaiters();
    };
    service->onEnd = [this, service](bool failedOnItsOwn) {
        if (failedOnItsOwn)
            ++failedStarts_;
        if (service == current_)
            answerWaiters();
    };
    if (!service->start(program, belowCaller_, diesWithCaller_)) {
        delete service;
        then();
        return;
    }
    current_ = service;
    ++figures_.starts;
    // A start can fail before start() returns (no descriptor or no process left for a pipe
    // or the fork): nothing will be heard of it any more.
    if (service->hasEnded()) {
        then();
        return;
    }
    waiters_.push_back(std::move(then));
}

void EngineService::answerWaiters()
{
    const std::vector<std::function<void()>> waiters = std::move(waiters_);
    waiters_.clear();
    for (const auto& then : waiters)
        then();
}

QProcessEnvironment EngineService::toolEnvironment() const
{
    QProcessEnvironment environment = programEnvironment();
    if (isListening())
        environment.insert(QString::fromLatin1(ServiceSocketVariable), current_->socketPath());
    return environment;
}

void EngineService::stop()
{
    if (current_) {
        sampleMemory();
        current_->retire();
        current_ = nullptr;
    }
    failedStarts_ = 0;
    // Whoever waits for it goes on without a service.
    answerWaiters();
}

bool EngineService::allEnded() const
{
    const QObjectList& children = this->children();
    return std::none_of(children.cbegin(), children.cend(),
                        [](const QObject* child) { return dynamic_cast<const ServiceProcess*>(child) != nullptr; });
}

bool EngineService::isListening() const
{
    return current_ && current_->isListening();
}

void EngineService::kill()
{
    const QObjectList services = children(); // a copy: deleting a child changes the list
    for (QObject* child : services)
        if (auto* service = dynamic_cast<ServiceProcess*>(child))
            delete service->killed();
    current_ = nullptr;
    waiters_.clear();
}

QString EngineService::socketPath() const
{
    return current_ ? current_->socketPath() : QString();
}

void EngineService::sampleMemory()
{
    if (current_)
        figures_.peakResidentKiB = std::max(figures_.peakResidentKiB, ProcessStatusValue(current_->processId(), "VmHWM"));
}
