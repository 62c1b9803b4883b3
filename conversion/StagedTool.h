#pragma once

#include "conversion/RunAndWait.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EmbeddedPayload;
class EngineService;
class StagingLease;

// The converter tool of one run, the same for every front end: the tool, its engine and the
// engine service staged side by side in the private temporary folder (Staging) with the
// run's share in them (StagingLease), the request that starts the tool on one document, and
// the staged files removed when the last run that shares them ends. A front end adds only
// what it shows (a window its dialogs and wait pointer, the command its lines).
class StagedTool {
public:
    // Why the tool could not be put in place.
    struct Failure {
        enum class Kind {
            NoPrivateFolder, // no folder for it is private to this user
            NotStaged,       // the tool or its engine could not be written there
        };
        Kind kind;
        QString detail;
    };

    // Runs `takeShare` (which may wait while another run removes the staged files) and
    // returns once it has.
    using AroundShareWait = std::function<void(const std::function<void()>& takeShare)>;

    StagedTool();
    // Gives up a share the run still holds without removing anything: a tool or service
    // of the run may still be running from the staged files.
    ~StagedTool();
    StagedTool(const StagedTool&) = delete;
    StagedTool& operator=(const StagedTool&) = delete;

    // Takes a share in the private temporary folder's staged files and stages the tool and
    // its engine from `payload` (a copy that differs is replaced, never run), then the
    // engine service, which only makes the tool faster: without it (not embedded, not
    // written) the tool converts on its own. Nothing when the tool is in place.
    std::optional<Failure> stage(const EmbeddedPayload& payload, const AroundShareWait& aroundShareWait = {});

    const QString& folder() const { return folder_; }
    const QString& toolProgram() const { return toolProgram_; }
    // Empty when the service could not be staged.
    const QString& serviceProgram() const { return serviceProgram_; }

    // The request that has the staged tool convert `source` into `output`, through the
    // service's socket when it runs (its environment), the tool's standard output dropped.
    // The front end adds its own display, priority and lifetime.
    ToolRequest request(const QString& source, const QString& output, const EngineService& service) const;

    // The staged files, in the order they go.
    enum class File { Tool, Engine, Service };

    // Gives up the run's share, removing the staged files when no other run holds one.
    // Only once no tool or service of the run is left. `aroundRemoval`, when given, is
    // handed each removal to run (the window numbers them as steps).
    void release(const std::function<void(File, const std::function<void()>& remove)>& aroundRemoval = {});

private:
    QString folder_;
    QString toolProgram_;
    QString serviceProgram_;
    std::unique_ptr<StagingLease> lease_;
};
