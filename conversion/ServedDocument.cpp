/*
 * Runs one document through the engine service on a worker thread while a single-shot timer keeps
 * the time limit. start() connects, arms the timer and starts serve(); serve() turns the service's
 * answer or its exceptions into a tool exit status and posts ended() back to this object's thread.
 * ended() joins the worker, stops the timer and drops the client, then emits finished() with a
 * ToolResult or serviceLost(). client_ is owned here and only lent to the worker, so it outlives
 * the work.
 */
#include "conversion/ServedDocument.h"

#include "contract/ProcessContract.h"
#include "engine/pages/SourceDocument.h"
#include "pagenames/PageNames.h"
#include "platform/FileAttributes.h"
#include "service/ServiceClient.h"

#include <system_error>

ServedDocument::ServedDocument(QObject* parent) : QObject(parent)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        // Once ended() has reset the client, a late timeout does nothing.
        if (!client_)
            return;
        // Ending the service makes the work return, and ended() then reports the time limit
        // instead of the status it gave.
        timedOut_ = true;
        client_->endService(); // a document that hangs the service takes it along
    });
}

ServedDocument::~ServedDocument()
{
    if (client_)
        client_->hangUp();
    if (work_.joinable())
        work_.join();
}

bool ServedDocument::start(const QString& socketPath, const QString& source, const QString& output, int pageThreads,
                           bool requireFonts)
{
    // Only one document at a time; a busy object refuses.
    if (client_)
        return false;
    client_ = ServiceClient::connect(nativePath(socketPath).toStdString());
    if (!client_)
        return false;
    timedOut_ = false;
    // The limit is kept so the time-limit message names the seconds used.
    limitSeconds_ = ProcessContract::toolTimeLimit();
    limit_.start(std::chrono::seconds(limitSeconds_));
    // A joinable std::thread must be joined before it is assigned again, or the program
    // terminates.
    if (work_.joinable())
        work_.join();
    try {
        work_ = std::thread(&ServedDocument::serve, this, client_.get(), nativePath(source).toStdString(),
                            nativePath(output).toStdString(), pageThreads, requireFonts);
    } catch (const std::system_error&) {
        // No thread to be had (the account's process limit): the tool converts it instead.
        limit_.stop();
        // Dropping the client makes isBusy() false, so the caller can fall back to the tool.
        client_.reset();
        return false;
    }
    return true;
}

// On the work's own thread: the document through the service, and its end handed to the
// program's loop.
void ServedDocument::serve(ServiceClient* service, const std::string& document, const std::string& gif,
                           int pageThreads, bool requireFonts)
{
    int status = ProcessContract::ToolDone;
    std::string cause;
    bool lost = false;
    std::vector<ProcessContract::FontSubstitution> fonts;
    try {
        // A document that cannot be opened throws SourceDocument::Failure, reported as
        // ToolCannotLoad with its message.
        const vellumengine::SourceDocument opened(document);
        const auto namesFor = [&gif](int pages) { return PageNames::namesFor<char>(gif, pages); };
        switch (service->convert(opened, namesFor, pageThreads, requireFonts)) {
        case ServiceClient::Served::Done:
            fonts = service->fonts();
            break;
        case ServiceClient::Served::Alone:
            // Alone leaves status ToolDone but marks the service as lost, which ended() reports by
            // serviceLost().
            lost = true;
            break;
        case ServiceClient::Served::Ended:
            status = ProcessContract::ToolEndedEarly;
            break;
        }
    } catch (const vellumengine::SourceDocument::Failure& failure) {
        status = ProcessContract::ToolCannotLoad;
        cause = failure.what();
    } catch (const ServiceClient::Failure& failure) {
        // Only a write failure maps to ToolCannotWrite; every other failure counts as one to load.
        status = failure.kind == ServiceClient::Failure::Kind::Write ? ProcessContract::ToolCannotWrite
                                                                      : ProcessContract::ToolCannotLoad;
        cause = failure.cause;
    } catch (const std::exception& e) {
        status = ProcessContract::ToolCannotLoad;
        cause = e.what();
    }
    // The queued call runs ended() on this object's thread; the cause and fonts travel by value
    // because this thread's locals are gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, status, cause = pathFromNative(QByteArray::fromStdString(cause)), lost, fonts = std::move(fonts)] {
            ended(status, cause, lost, fonts);
        },
        Qt::QueuedConnection);
}

void ServedDocument::askToStop()
{
    if (client_)
        client_->hangUp();
}

void ServedDocument::ended(int status, const QString& cause, bool lost,
                           const std::vector<ProcessContract::FontSubstitution>& fonts)
{
    // The worker's last step is posting this call, so the join returns at once.
    work_.join();
    limit_.stop();
    client_.reset();
    ToolResult result;
    result.started = true;
    result.exitCode = status;
    result.diagnostic = cause;
    result.fonts = fonts;
    // Any non-done status after the timer fired is reported as the time limit, ahead of a lost
    // service; a document done in time keeps its result.
    if (status != ProcessContract::ToolDone && timedOut_) {
        result.exitCode = ProcessContract::ToolEndedEarly;
        result.diagnostic = QString::fromStdString(ProcessContract::timeLimitCause(limitSeconds_));
    } else if (lost) {
        emit serviceLost();
        return;
    } else if (status == ProcessContract::ToolEndedEarly) {
        // An early end without the time limit is reported as a stop.
        result.diagnostic = QStringLiteral("stopped before it was converted");
    }
    emit finished(result);
}
