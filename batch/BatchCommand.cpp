#include "batch/BatchCommand.h"

#include "batch/BatchInputs.h"
#include "batch/EscapedText.h"
#include "batch/OutputStream.h"
#include "batch/PageFacts.h"
#include "batch/StopRequests.h"
#include "batch/TreeFolders.h"
#include "common/PathOperations.h"
#include "conversion/DocumentPass.h"
#include "conversion/EngineService.h"
#include "conversion/ListedDocuments.h"
#include "conversion/RunAndWait.h"
#include "conversion/RunOutcome.h"
#include "conversion/ServedDocument.h"
#include "contract/ProcessContract.h"
#include "platform/EmbeddedPayload.h"
#include "platform/FileAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/stat.h>

namespace {

constexpr auto TickInterval = std::chrono::milliseconds(100);

QString stoppedCause()
{
    return QStringLiteral("the run was stopped before it was converted");
}

QString notStartedCause()
{
    return QStringLiteral("the run was stopped before it was started");
}

} // namespace

// One job: converts one family after another, one document at a time, through its own
// engine service: the job hands each document to the service itself, and the converter tool
// converts one alone only when the service has gone meanwhile.
class BatchCommand::Job : public QObject {
public:
    explicit Job(BatchCommand& command) : command_(command)
    {
        connect(&runner_, &RunAndWait::finished, this, &Job::converted);
        connect(&served_, &ServedDocument::finished, this, &Job::converted);
        connect(&served_, &ServedDocument::serviceLost, this, [this] { startTool(); });
        // No window waits for its turn: the whole run is the user's work. And nothing of the
        // run outlives the command, however it ends.
        service_.setBelowCaller(false);
        service_.setDiesWithCaller(true);
    }

    bool isIdle() const { return idle_; }

    // Takes the next document that needs converting, settling the others on the way.
    void advance()
    {
        idle_ = false;
        for (;;) {
            if (command_.stopSignal_ != 0 || command_.ending_)
                break;
            if (position_ >= family_.size()) {
                std::optional<QList<int>> next = command_.takeFamily();
                if (!next)
                    break;
                family_ = std::move(*next);
                position_ = 0;
            }
            current_ = family_[position_++];
            pass_.emplace(command_.plan_.documents[current_].source, command_.plan_.documents[current_].output);
            if (command_.settleWithoutTool(current_, *pass_))
                continue;
            clock_.start();
            command_.progress_->started(pass_->source());
            waitingForService_ = true;
            service_.whenRunning(command_.tool_.serviceProgram(), [this] { convert(); });
            return;
        }
        current_ = -1;
        idle_ = true;
        command_.jobIdle();
    }

    // A job that waits for its service (LibreOffice starting) stops waiting: the service
    // is ended, and the document is reported as stopped.
    void askToStop()
    {
        if (waitingForService_)
            service_.stop();
        served_.askToStop();
        runner_.askToStop();
    }
    void kill()
    {
        served_.askToStop();
        runner_.kill();
    }
    EngineService& service() { return service_; }

private:
    // A stop that came before the document started: it is reported, and the job moves on
    // (to its end). True then.
    bool stoppedBeforeStart()
    {
        if (command_.stopSignal_ == 0)
            return false;
        command_.report(current_, {pass_->source(), DocumentResult::Status::Failed, {}, 0, stoppedCause()});
        advance();
        return true;
    }

    void convert()
    {
        waitingForService_ = false;
        if (stoppedBeforeStart())
            return;
        if (service_.isListening()
            && served_.start(service_.socketPath(), pass_->source(), pass_->outputPath(), command_.pageThreads(),
                             command_.options_.requireFonts))
            return;
        startTool();
    }

    // The converter tool on its own: the service has gone (or never came).
    void startTool()
    {
        if (stoppedBeforeStart())
            return;
        ToolRequest request = command_.tool_.request(pass_->source(), pass_->outputPath(), service_);
        request.environment.remove(QString::fromLatin1(ProcessContract::ServiceSocketVariable));
        if (command_.options_.requireFonts)
            request.environment.insert(QString::fromLatin1(ProcessContract::RequireFontsVariable), QStringLiteral("1"));
        request.belowCaller = false;
        request.diesWithCaller = true;
        runner_.start(request);
    }

    void converted(const ToolResult& result)
    {
        DocumentResult done{pass_->source(), DocumentResult::Status::Converted, {}, clock_.elapsed() / 1000.0, {}};
        const QString reason = pass_->outcome(result);
        if (!reason.isEmpty()) {
            done.status = DocumentResult::Status::Failed;
            done.cause = command_.stopSignal_ != 0 ? stoppedCause() : reason;
        } else {
            pass_->complete(*command_.listed_, command_.record_);
            done.outputs = pass_->outputs();
            done.fonts = result.fonts;
        }
        command_.report(current_, done);
        advance();
    }

    BatchCommand& command_;
    EngineService service_;
    ServedDocument served_;
    RunAndWait runner_;
    std::optional<DocumentPass> pass_;
    QList<int> family_;
    qsizetype position_ = 0;
    int current_ = -1;
    bool idle_ = true;
    bool waitingForService_ = false;
    QElapsedTimer clock_;
};

BatchCommand::BatchCommand(BatchOptions options, const EmbeddedPayload& payload, Streams streams, QObject* parent)
    : QObject(parent), options_(std::move(options)), payload_(payload), streams_(streams)
{
    ticker_.setInterval(TickInterval);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        if (progress_)
            progress_->tick();
    });
    endWait_.setInterval(std::chrono::milliseconds(20));
    connect(&endWait_, &QTimer::timeout, this, &BatchCommand::endServices);
}

BatchCommand::~BatchCommand()
{
    jobs_.clear(); // services and tools first, then the share in the staged files they ran from
}

void BatchCommand::start()
{
    QMetaObject::invokeMethod(this, [this] {
        if (!prepare())
            return;
        if (!stageTools())
            return;
        startJobs();
    }, Qt::QueuedConnection);
}

void BatchCommand::fail(const QString& line, int status)
{
    std::fflush(streams_.err);
    OutputStream(::fileno(streams_.err)).write((QStringLiteral("vellumcast-batch: ") + EscapedText(line) + QLatin1Char('\n')).toLocal8Bit());
    ending_ = true;
    emit finished(status);
}

bool BatchCommand::prepare()
{
    QStringList paths = options_.paths;
    if (const qsizetype dash = paths.indexOf(QStringLiteral("-")); dash >= 0) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read standard input"), 2);
            return false;
        }
        paths.remove(dash);
        const StopRequests::OutsideWait waiting; // a pipe may send nothing for ever
        paths += ReadPathList(input, options_.nulSeparated);
    }
    if (!options_.outFolder.isEmpty()) {
        outFolder_ = AbsolutePath(options_.outFolder);
        if (!MakeFolderPath(outFolder_)) {
            fail(QStringLiteral("cannot make the output folder %1").arg(outFolder_), 2);
            return false;
        }
    }

    QStringList notices;
    plan_ = PlanBatch(ListedPaths(paths, options_.recursive, &notices), outFolder_, options_.shard, options_.shards,
                      options_.keepTree);
    const int wanted = options_.jobs > 0 ? options_.jobs : DefaultJobs();
    jobCount_ = int(std::clamp<qsizetype>(plan_.families.size(), 1, wanted));
    if (!options_.reportFile.isEmpty() && !openReport())
        return false;
    reported_.assign(size_t(plan_.documents.size()), false);
    // Every document of the whole list is protected, not only this share's.
    QStringList sources;
    sources.reserve(plan_.documents.size());
    for (const PlannedDocument& document : std::as_const(plan_.documents))
        sources << document.source;
    listedModel_.setStringList(sources);
    listed_ = std::make_unique<ListedDocuments>(listedModel_);
    // With the report on standard output, everything else the command prints goes to the
    // error stream.
    if (options_.reportFile == QLatin1String("-"))
        progress_.emplace(streams_.err, streams_.err, ::isatty(::fileno(streams_.err)) == 1, options_.quiet, plan_.inShare);
    else
        progress_.emplace(streams_.out, streams_.err, streams_.terminal, options_.quiet, plan_.inShare);
    progress_->setJobs(jobCount_);
    for (const QString& notice : std::as_const(notices))
        progress_->warn(notice);
    return true;
}

QString BatchCommand::reportName() const
{
    return options_.reportFile == QLatin1String("-") ? QStringLiteral("to standard output") : options_.reportFile;
}

// Opens the report where it may go (BatchReport), refuses one that is a listed file under
// another name (a hard link, a link to it among the paths), and only then empties it.
bool BatchCommand::openReport()
{
    const QString& path = options_.reportFile;
    const QString name = reportName();
    QString why;
    if (path == QLatin1String("-")) {
        why = report_.openStream(::fileno(streams_.out));
    } else {
        const StopRequests::OutsideWait waiting; // a FIFO waits for its reader
        why = report_.open(path);
    }
    if (!why.isEmpty()) {
        fail(QStringLiteral("cannot write the report %1: %2").arg(name, why), 2);
        return false;
    }
    for (qsizetype i = 0; report_.isPlainFile() && i < plan_.documents.size(); ++i) {
        const PlannedDocument& document = plan_.documents[i];
        struct stat listed {};
        if (::stat(nativePath(document.source).constData(), &listed) == 0 && report_.isFile(listed)) {
            fail(QStringLiteral("the report %1 is the listed %2; the report needs a name of its own").arg(name, document.source), 2);
            return false;
        }
    }
    if (const QString failed = report_.begin(); !failed.isEmpty()) {
        fail(QStringLiteral("cannot write the report %1: %2").arg(name, failed), 2);
        return false;
    }
    RunFacts run;
    run.version = QCoreApplication::applicationVersion();
    run.started = startedAt_;
    run.paths = options_.paths;
    run.jobs = jobCount_;
    run.recursive = options_.recursive;
    run.nulSeparated = options_.nulSeparated;
    run.outFolder = outFolder_;
    run.keepTree = options_.keepTree;
    run.shard = options_.shard;
    run.shards = options_.shards;
    run.skipUpToDate = options_.skipUpToDate;
    run.requireFonts = options_.requireFonts;
    run.quiet = options_.quiet;
    // A line that cannot be written is said at the next line or at the end, as the stream
    // stays failed.
    report_.write(RunLine(run));
    return true;
}

bool BatchCommand::stageTools()
{
    const std::optional<StagedTool::Failure> failure = tool_.stage(payload_, [](const std::function<void()>& takeShare) {
        const StopRequests::OutsideWait waiting; // while another run removes the staged files
        takeShare();
    });
    if (!failure)
        return true;
    const QString why = failure->kind == StagedTool::Failure::Kind::NoPrivateFolder
        ? QStringLiteral("no folder for it is private to you: ") + failure->detail
        : failure->detail;
    // Nothing can be converted: each document of the share says so in the report.
    for (const QList<int>& family : std::as_const(plan_.families))
        for (int index : family)
            report(index, {plan_.documents[index].source, DocumentResult::Status::Failed, {}, 0,
                           QStringLiteral("the converter tool could not be put in place (%1)").arg(why)});
    end(1);
    return false;
}

void BatchCommand::startJobs()
{
    // One job converts in list order, as the user reads along; several take the largest
    // documents first, so that the run does not end on one long document alone.
    if (jobCount_ > 1)
        LargestFamiliesFirst(plan_, [](const QString& source) {
            struct stat st {};
            return ::stat(nativePath(source).constData(), &st) == 0 ? qint64(st.st_size) : qint64(-1);
        });
    for (int i = 0; i < jobCount_; ++i)
        jobs_.push_back(std::make_unique<Job>(*this));
    ticker_.start();
    for (const auto& job : jobs_)
        job->advance();
}

std::optional<QList<int>> BatchCommand::takeFamily()
{
    if (nextFamily_ >= plan_.families.size())
        return std::nullopt;
    return plan_.families[nextFamily_++];
}

bool BatchCommand::settleWithoutTool(int index, DocumentPass& pass)
{
    const PlannedDocument& document = plan_.documents[index];
    if (document.sameAs >= 0) {
        report(index, {document.source, DocumentResult::Status::Duplicate, {}, 0,
                       QStringLiteral("the same document as %1").arg(plan_.documents[document.sameAs].source)});
        return true;
    }
    if (!document.problem.isEmpty()) {
        report(index, {document.source, DocumentResult::Status::Failed, {}, 0, document.problem});
        return true;
    }
    if (!document.refusal.isEmpty()) {
        report(index, {document.source, DocumentResult::Status::Refused, {}, 0, document.refusal});
        return true;
    }
    // Its folder below the output folder, before anything looks into it.
    if (!document.subfolder.isEmpty()) {
        if (const QString why = MakeTreeFolder(outFolder_, document.subfolder); !why.isEmpty()) {
            report(index, {document.source, DocumentResult::Status::Failed, {}, 0, why});
            return true;
        }
    }
    const QString refusal = pass.refusal(*listed_, record_);
    if (!refusal.isEmpty()) {
        report(index, {document.source, DocumentResult::Status::Refused, {}, 0, refusal});
        return true;
    }
    if (options_.skipUpToDate) {
        if (const QStringList pages = UpToDateOutputs(document.output, document.source); !pages.isEmpty()) {
            record_.add(document.source, pages);
            report(index, {document.source, DocumentResult::Status::UpToDate, pages, 0, {}});
            return true;
        }
    }
    return false;
}

void BatchCommand::report(int index, DocumentResult result)
{
    if (reported_[size_t(index)])
        return;
    reported_[size_t(index)] = true;
    // What the pages show is read for the report alone, from the pages as they are now.
    if (!options_.reportFile.isEmpty()
        && (result.status == DocumentResult::Status::Converted || result.status == DocumentResult::Status::UpToDate))
        result.pages = ReadPageFacts(result.source, result.outputs);
    if (!report_.write(result))
        reportFailed();
    progress_->finished(result);
}

// Said once; the documents go on being converted, and the run ends with 1 at least.
void BatchCommand::reportFailed()
{
    if (reportFailed_)
        return;
    reportFailed_ = true;
    progress_->warn(QStringLiteral("cannot write the report %1: %2").arg(reportName(), report_.failure()));
}

void BatchCommand::stop(int signal)
{
    if (stopSignal_ != 0 || ending_)
        return;
    stopSignal_ = signal;
    if (progress_)
        progress_->stopped();
    for (const auto& job : jobs_)
        job->askToStop();
    if (std::all_of(jobs_.cbegin(), jobs_.cend(), [](const auto& job) { return job->isIdle(); }))
        jobIdle();
}

void BatchCommand::endNow()
{
    // Tools and services are killed here, the services already asked to end too: a job that
    // just went would let its tool run on, and its services, like the window's, finish on
    // their own.
    for (const auto& job : jobs_) {
        job->kill();
        job->service().kill();
    }
    jobs_.clear();
    tool_.release();
    ending_ = true;
    emit finished(stopSignal_ != 0 ? 128 + stopSignal_ : 128 + SIGINT);
}

void BatchCommand::jobIdle()
{
    if (ending_ || !std::all_of(jobs_.cbegin(), jobs_.cend(), [](const auto& job) { return job->isIdle(); }))
        return;
    ending_ = true;
    // From the event loop: the job that went idle is still on the stack, and ending
    // deletes the jobs.
    QMetaObject::invokeMethod(this, &BatchCommand::endJobs, Qt::QueuedConnection);
}

int BatchCommand::pageThreads() const
{
    const auto working = std::count_if(jobs_.cbegin(), jobs_.cend(), [](const auto& job) { return !job->isIdle(); });
    return std::max(1, QThread::idealThreadCount() / int(std::max<qsizetype>(1, working)));
}

void BatchCommand::endJobs()
{
    // After a stop, what was never started is in the report too, and counted.
    if (stopSignal_ != 0) {
        for (const QList<int>& family : std::as_const(plan_.families))
            for (int index : family)
                report(index, {plan_.documents[index].source, DocumentResult::Status::NotStarted, {}, 0, notStartedCause()});
    }
    for (const auto& job : jobs_)
        job->service().stop();
    endWait_.start();
    endServices();
}

// Waits, from the event loop, until every service has ended; then the staged files go.
void BatchCommand::endServices()
{
    if (!std::all_of(jobs_.cbegin(), jobs_.cend(), [](const auto& job) { return job->service().allEnded(); }))
        return;
    endWait_.stop();
    end(stopSignal_ != 0 ? 128 + stopSignal_ : (progress_->failures() > 0 ? 1 : 0));
}

void BatchCommand::end(int status)
{
    ticker_.stop();
    jobs_.clear();
    tool_.release();
    ending_ = true;
    if (!report_.close())
        reportFailed();
    if (reportFailed_)
        status = std::max(status, 1);
    if (plan_.documents.isEmpty())
        progress_->summary();
    else
        progress_->summary(QStringLiteral("no documents in share %1/%2 (the list holds %3)")
                               .arg(options_.shard)
                               .arg(options_.shards)
                               .arg(plan_.documents.size()));
    emit finished(status);
}
