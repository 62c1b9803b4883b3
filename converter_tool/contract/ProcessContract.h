#pragma once

// What the programs that start the converter tool and the engine service, the tool and the
// service say to each other across a process boundary: the environment variables, the
// service's lines on its standard output and the tool's exit statuses. Both sides include
// this header. Plain C++.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ProcessContract {

// The engine service's socket, named to the tool (ServiceSocket).
inline constexpr char ServiceSocketVariable[] = "VELLUMCAST_ENGINE_SERVICE";
// The descriptors a service gets from whoever starts it: its folder's lock (from the front
// end), and its listening socket (from itself, when it starts itself afresh).
inline constexpr char ServiceLockFdVariable[] = "VELLUMCAST_SERVICE_LOCK_FD";
inline constexpr char ServiceListenFdVariable[] = "VELLUMCAST_SERVICE_LISTEN_FD";
// The time limit of one document in whole seconds (the tool's Watchdog, the batch command's
// jobs when they hand documents to their service themselves).
inline constexpr char ToolTimeoutVariable[] = "VELLUMCAST_TOOL_TIMEOUT";

// That limit: the variable when it holds a whole number of seconds above 0 (at most a week),
// otherwise 600.
inline int toolTimeLimit()
{
    constexpr int defaultLimit = 600;
    const char* text = std::getenv(ToolTimeoutVariable);
    if (!text || !*text)
        return defaultLimit;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value <= 0 || value > 7 * 24 * 3600)
        return defaultLimit;
    return static_cast<int>(value);
}

// Why a document was given up when the limit ran out.
inline std::string timeLimitCause(int seconds)
{
    return "gave up after " + std::to_string(seconds) + " seconds";
}

// The temporary folder of the tool, the service and everything they start. Whoever starts
// them gives them a private one here (the front ends a folder of the service's own, the tool
// its run folder to LibreOffice and to what it starts); the front ends themselves stage
// into $TEMP instead (platform/PrivateTempFolder), which is the user's, not the run's.
inline constexpr char TemporaryFolderVariable[] = "TMPDIR";

// That folder: $TMPDIR when it names a folder by an absolute path, else /tmp.
inline std::string temporaryFolder()
{
    const char* folder = std::getenv(TemporaryFolderVariable);
    std::error_code error;
    return folder && folder[0] == '/' && std::filesystem::is_directory(folder, error) ? std::string(folder)
                                                                                       : std::string("/tmp");
}

// The service's lines: "ready" once it listens and LibreOffice is up, and
// "restarting <documents> <peak resident KiB>" before it starts itself afresh.
inline constexpr char ServiceReadyLine[] = "ready";
inline constexpr char ServiceRestartingWord[] = "restarting";

// The tool's exit statuses.
enum ToolStatus : int {
    ToolDone = 0,        // also after the usage line, and when a stop came once the pages were in place
    ToolCannotLoad = 1,  // the document could not be loaded
    ToolCannotWrite = 2, // a page could not be written or put in place (nothing changed)
    ToolEndedEarly = 3,  // the time limit or a stop signal ended it (nothing changed)
};

} // namespace ProcessContract
