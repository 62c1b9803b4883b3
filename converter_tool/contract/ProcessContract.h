#pragma once

// What the programs that start the converter tool and the engine service, the tool and the
// service say to each other across a process boundary: the environment variables, the
// service's lines on its standard output and the tool's exit statuses. Both sides include
// this header. Plain C++.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Set to "1" by a front end that wants a document failed, with no pages, when a font it
// asks for is missing and the one printed in its place may move lines (--require-fonts).
inline constexpr char RequireFontsVariable[] = "VELLUMCAST_REQUIRE_FONTS";

inline bool fontsRequired()
{
    const char* value = std::getenv(RequireFontsVariable);
    return value && std::string_view(value) == "1";
}

// A font a document asks for that the system lacks, and the family its text was printed in
// instead (empty when that cannot be told from the print); metric-compatible when the two
// have the same widths, so that lines and pages break as the author saw them.
struct FontSubstitution {
    std::string requested;
    std::string used;
    bool metricCompatible = false;
};

// Whether the stand-in may move lines: its widths differ, or what printed it cannot be told.
inline bool mayMoveLines(const FontSubstitution& font)
{
    return !font.metricCompatible;
}

inline bool mayMoveLines(const std::vector<FontSubstitution>& fonts)
{
    for (const FontSubstitution& font : fonts)
        if (mayMoveLines(font))
            return true;
    return false;
}

// The tool's line on its error stream for a converted document printed with substitutes:
// this prefix, then a JSON array of objects {"requested", "used", "metric_compatible"}. It
// comes only with exit status 0, and never in place of the diagnostic of a failure.
inline constexpr char ToolFontsLinePrefix[] = "Vellumcast.exe: fonts: ";

inline std::string fontsLine(const std::vector<FontSubstitution>& fonts)
{
    const auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out + '"';
    };
    std::string line = ToolFontsLinePrefix;
    line += '[';
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (i > 0)
            line += ',';
        line += "{\"requested\":" + quoted(fonts[i].requested) + ",\"used\":" + quoted(fonts[i].used)
            + ",\"metric_compatible\":" + (fonts[i].metricCompatible ? "true" : "false") + '}';
    }
    return line + ']';
}

// The same list on the service's socket: three fields per font, each ended by a NUL (a
// family's name never holds one).
inline std::string packFonts(const std::vector<FontSubstitution>& fonts)
{
    std::string packed;
    for (const FontSubstitution& font : fonts) {
        packed += font.requested + '\0';
        packed += font.used + '\0';
        packed += font.metricCompatible ? "1" : "0";
        packed += '\0';
    }
    return packed;
}

inline std::vector<FontSubstitution> unpackFonts(std::string_view packed)
{
    std::vector<std::string> fields;
    while (!packed.empty()) {
        const std::size_t end = packed.find('\0');
        if (end == std::string_view::npos)
            return {}; // malformed: nothing
        fields.emplace_back(packed.substr(0, end));
        packed.remove_prefix(end + 1);
    }
    if (fields.size() % 3 != 0)
        return {};
    std::vector<FontSubstitution> fonts;
    for (std::size_t i = 0; i < fields.size(); i += 3)
        fonts.push_back({fields[i], fields[i + 1], fields[i + 2] == "1"});
    return fonts;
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
