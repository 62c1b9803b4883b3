#include "conversion/RunAndWait.h"

#include "common/ErrorReport.h"
#include "conversion/ProgressDisplay.h"
#include "platform/FileAttributes.h"
#include "platform/NativeCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Cycles before the bar turns into a waiting display, and between two creeps of its value.
constexpr qint64 WaitingFrom = 50;
constexpr qint64 CreepEvery = 150;
// How much lower the converter's scheduling priority is than the program's.
constexpr int ConverterNiceIncrement = 10;
// Enough of the error stream for its first line; the rest is read and dropped.
constexpr qsizetype ErrorStreamKept = 64 * 1024;

double roundHalfEven(double value)
{
    return std::nearbyint(value);
}

// The error number behind a failed start.
int startErrorNumber(const QString& program)
{
    const QByteArray path = nativePath(program);
    if (program.isEmpty() || ::access(path.constData(), F_OK) != 0)
        return ENOENT;
    if (::access(path.constData(), X_OK) != 0)
        return EACCES;
    return ENOEXEC;
}

bool isFontsLine(const QByteArray& line)
{
    return line.startsWith(ProcessContract::ToolFontsLinePrefix);
}

// The tool's diagnostic: its first line that says something, its line on fonts aside.
QString firstLine(const QByteArray& stream)
{
    for (const QByteArray& line : stream.split('\n')) {
        if (isFontsLine(line))
            continue;
        // The tool names the document as it was given, bytes and all.
        const QString text = pathFromNative(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The fonts the tool's line on fonts names in its error stream; none without that line.
std::vector<ProcessContract::FontSubstitution> fontsFromToolStream(const QByteArray& stream)
{
    std::vector<ProcessContract::FontSubstitution> fonts;
    for (const QByteArray& line : stream.split('\n')) {
        if (!isFontsLine(line))
            continue;
        const QJsonDocument json = QJsonDocument::fromJson(line.mid(qsizetype(std::strlen(ProcessContract::ToolFontsLinePrefix))));
        for (const QJsonValue& value : json.array()) {
            const QJsonObject font = value.toObject();
            fonts.push_back({font.value(QStringLiteral("requested")).toString().toStdString(),
                             font.value(QStringLiteral("used")).toString().toStdString(),
                             font.value(QStringLiteral("metric_compatible")).toBool()});
        }
    }
    return fonts;
}

} // namespace

QString WaitingText(const QString& caption, qint64 polls)
{
    return caption + (caption.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Please wait.. ")
        + QString::number(polls - WaitingFrom);
}

std::optional<double> CreepValue(qint64 polls, int startValue, int count)
{
    if (polls < WaitingFrom || (polls - WaitingFrom) % CreepEvery != 0)
        return std::nullopt;
    if (count == 0)
        throw StepFailure("Division by zero");
    const double step = roundHalfEven(100.0 / count / 10.0);
    const double limit = roundHalfEven(100.0 / count + startValue - step);
    const double value = double(polls - WaitingFrom) / CreepEvery * step + startValue;
    return value >= limit ? limit : value;
}

RunAndWait::RunAndWait(QObject* parent)
    : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(DefaultPollInterval);
    connect(&timer_, &QTimer::timeout, this, &RunAndWait::pollCycle);
}

RunAndWait::~RunAndWait()
{
    if (!process_)
        return;
    // The tool is never ended by the program: leave it to finish on its own.
    process_->disconnect(this);
    process_->setParent(nullptr);
    connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
}

void RunAndWait::setPollInterval(std::chrono::milliseconds interval)
{
    timer_.setInterval(interval);
}

void RunAndWait::start(const ToolRequest& request)
{
    Q_ASSERT(!process_);
    bar_ = request.bar;
    barObject_ = dynamic_cast<QObject*>(request.bar);
    barWatched_ = barObject_ != nullptr;
    caption_ = request.caption;
    startValue_ = request.startValue;
    count_ = request.count;
    polls_ = 0;
    errorStream_.clear();
    failure_.clear();

    process_ = new QProcess(this);
    process_->setProgram(request.program);
    // A name with a byte that is not valid UTF-8 reaches the tool only through a command
    // line of bytes: QProcess would hand it on as another name.
    std::shared_ptr<const NativeCommand> exact;
    if (NativeCommand::isNeeded(request.program, request.arguments))
        exact = std::make_shared<const NativeCommand>(request.program, request.arguments, request.environment);
    else
        process_->setArguments(request.arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    if (!request.environment.isEmpty())
        process_->setProcessEnvironment(request.environment);
    if (request.standardOutput == ToolRequest::StandardOutput::Dropped)
        process_->setStandardOutputFile(QProcess::nullDevice());
    else
        process_->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // The converter renders on every core it can get; a little below the window's own
    // priority it leaves the window room to answer at once (measured by bench/ui_stall).
    // Should that fail, the tool runs at the program's priority.
    // Dying with the caller: the signal comes when the thread that started the tool ends;
    // both front ends start tools from their main thread, which lives as long as they do.
    // The caller may have gone before the request took effect, so that is checked after it.
    if (request.belowCaller || request.diesWithCaller || exact) {
        const bool below = request.belowCaller;
        const bool dies = request.diesWithCaller;
        const pid_t caller = ::getpid();
        process_->setChildProcessModifier([below, dies, caller, exact] {
            if (dies && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != caller))
                ::_exit(127);
            if (below) {
                [[maybe_unused]] const int niceness = ::nice(ConverterNiceIncrement);
            }
            if (exact)
                exact->exec(); // returns only when the tool cannot be started: QProcess then says why
        });
    }
    connect(process_, &QProcess::readyReadStandardError, this, &RunAndWait::collectErrorStream);
    connect(process_, &QProcess::started, this, &RunAndWait::started);
    connect(process_, &QProcess::errorOccurred, this, &RunAndWait::failedToStart);
    connect(process_, &QProcess::finished, this, &RunAndWait::end);
    process_->start();
}

void RunAndWait::askToStop()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->terminate();
}

void RunAndWait::kill()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->kill();
}

// The poll cycles begin once the tool runs; the first query of its state is made now.
void RunAndWait::started()
{
    endedAtLastQuery_ = process_->state() == QProcess::NotRunning;
    timer_.start();
}

// A tool that cannot be started gives its result at once: no poll cycle, no bar change.
void RunAndWait::failedToStart(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || !process_)
        return;
    ToolResult result;
    result.exitCode = NotStartedExitBase + startErrorNumber(process_->program());
    result.diagnostic = process_->errorString();
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    // Never from inside start(): the caller hears of it from the event loop.
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void RunAndWait::collectErrorStream()
{
    const QByteArray chunk = process_->readAllStandardError();
    errorStream_.append(chunk.left(ErrorStreamKept - errorStream_.size()));
}

// One poll cycle, at the end of its 100 ms pause. The end test uses the state queried at
// the start of the cycle, so a tool that ends during a cycle is seen one cycle later.
ProgressDisplay* RunAndWait::bar() const
{
    return barWatched_ && !barObject_ ? nullptr : bar_;
}

void RunAndWait::pollCycle()
{
    if (ProgressDisplay* const display = bar()) {
        ++polls_;
        if (polls_ >= WaitingFrom) {
            display->setText(WaitingText(caption_, polls_));
            try {
                if (failure_.isEmpty())
                    if (const std::optional<double> value = CreepValue(polls_, startValue_, count_))
                        display->setValue(*value);
            } catch (const std::exception& e) {
                failure_ = QString::fromUtf8(e.what()); // handed to the caller with the result
            }
        }
        emit polled(polls_);
    }
    if (endedAtLastQuery_)
        end();
    else
        endedAtLastQuery_ = process_->state() == QProcess::NotRunning;
}

void RunAndWait::end()
{
    if (!process_)
        return; // seen already
    timer_.stop();
    collectErrorStream();
    ToolResult result;
    result.started = true;
    result.crashed = process_->exitStatus() == QProcess::CrashExit;
    result.exitCode = process_->exitCode();
    result.diagnostic = firstLine(errorStream_);
    if (result.exitCode == 0 && !result.crashed)
        result.fonts = fontsFromToolStream(errorStream_);
    result.failure = failure_;
    process_->deleteLater();
    process_ = nullptr;
    if (ProgressDisplay* const display = bar())
        display->setText(caption_.isEmpty() ? QStringLiteral("Progress Bar") : caption_);
    emit finished(result);
}
