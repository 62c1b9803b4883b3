/*
 * Stages the converter tool, its engine and the engine service in the user's private temporary
 * folder, holding a StagingLease for the run. Staging takes the folder, then the share, then
 * writes the tool and the engine, either failure being fatal, and last the optional service.
 * request() builds the tool's command for one document. release() removes the three files only
 * when the lease reports this run is the last, then drops the share.
 */
#include "conversion/StagedTool.h"

#include "common/PathOperations.h"
#include "conversion/EngineService.h"
#include "conversion/Staging.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"
#include "platform/StepFailure.h"

namespace {

QString inFolder(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

StagedTool::StagedTool() = default;

StagedTool::~StagedTool() = default;

std::optional<StagedTool::Failure> StagedTool::stage(const EmbeddedPayload& payload, const AroundShareWait& aroundShareWait)
{
    try {
        // A refused private folder ends staging before any share is taken.
        folder_ = privateTempFolder();
    } catch (const StepFailure& refused) {
        return Failure{Failure::Kind::NoPrivateFolder, QString::fromStdString(refused.what())};
    }
    // The share is taken before any file is written, so a run ending meanwhile cannot remove them
    // under this one; the caller may wrap the wait.
    const auto takeShare = [this] { lease_ = std::make_unique<StagingLease>(folder_); };
    if (aroundShareWait)
        aroundShareWait(takeShare);
    else
        takeShare();
    toolProgram_ = inFolder(folder_, StagedToolName);
    QString why = StageFromPayload(payload, EmbeddedPayload::Tool, toolProgram_, StagedToolPermissions);
    // The engine is staged only after the tool succeeded, so the reason returned is the first
    // failure.
    if (why.isEmpty())
        why = StageFromPayload(payload, EmbeddedPayload::Engine, inFolder(folder_, StagedEngineName), StagedEnginePermissions);
    if (!why.isEmpty())
        return Failure{Failure::Kind::NotStaged, why};
    const QString service = inFolder(folder_, StagedServiceName);
    // A service that cannot be staged is not a failure: serviceProgram_ is then left unset here
    // and the tool converts alone.
    if (StageFromPayload(payload, EmbeddedPayload::Service, service, StagedToolPermissions).isEmpty())
        serviceProgram_ = service;
    return std::nullopt;
}

ToolRequest StagedTool::request(const QString& source, const QString& output, const EngineService& service) const
{
    ToolRequest request;
    request.program = toolProgram_;
    request.arguments = {source, output};
    request.standardOutput = ToolRequest::StandardOutput::Dropped;
    request.environment = service.toolEnvironment();
    return request;
}

void StagedTool::release(const std::function<void(File, const std::function<void()>&)>& aroundRemoval)
{
    // Without a lease nothing is removed; when isLast() answers false this run's share is already
    // given up.
    if (lease_ && lease_->isLast()) {
        for (const auto& [file, name] : {std::pair{File::Tool, StagedToolName}, std::pair{File::Engine, StagedEngineName},
                                         std::pair{File::Service, StagedServiceName}}) {
            const auto remove = [this, name = name] { DeleteFileQuietly(inFolder(folder_, name)); };
            if (aroundRemoval)
                aroundRemoval(file, remove);
            else
                remove();
        }
    }
    // Destroying the lease closes the lock file and, after isLast() answered true, removes the
    // lock name too.
    lease_.reset();
}
