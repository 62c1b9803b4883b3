// A stand-in for the converter tool: `fake_tool <doc_file> <gif_file>`. What it does is
// written in the document itself, one "key=value" per line:
//   pages=N        pages to write by the tool's naming rule (default 1; 0 writes nothing)
//   wait_for=PATH  wait until PATH exists before writing
//   sleep_ms=N     sleep before writing
//   stderr=TEXT    write TEXT and a line break to the error stream
//   exit=N         exit status (default 0)
//   crash=1        end by a signal after writing
//   mark=none      write pictures without the converter's mark (as another program would)
// A document that cannot be read gives a diagnostic and status 2. When FAKE_TOOL_LOG is
// set, every start appends "<argv0>\t<doc>\t<gif>" to that file.
#include "pagemark/PageMark.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A one-pixel GIF89a, with the converter's mark for page `page` of `pages` of `doc` unless
// `marked` is false. Written under a temporary name and renamed into place, as the tool
// writes its pages.
bool writeGif(const std::string& path, const std::string& doc, int page, int pages, bool marked)
{
    std::string bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    if (marked) {
        struct stat st {};
        ::stat(doc.c_str(), &st);
        char* resolved = ::realpath(doc.c_str(), nullptr);
        pagemark::PageMark mark;
        mark.page = static_cast<std::uint32_t>(page);
        mark.pages = static_cast<std::uint32_t>(pages);
        mark.sourceDigest = pagemark::digestOfPath(resolved ? resolved : doc);
        std::free(resolved);
        mark.sourceSize = static_cast<std::uint64_t>(st.st_size);
        mark.sourceModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        bytes += pagemark::extensionBlock(mark);
    }
    bytes += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    const std::string temporary = path + ".fake-part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::puts("Usage: Vellumcast.exe <doc_file> <gif_file>");
        return 0;
    }
    const std::string doc = argv[1];
    const std::string gif = argv[2];
    if (const char* log = std::getenv("FAKE_TOOL_LOG")) {
        std::ofstream out(log, std::ios::app);
        out << argv[0] << '\t' << doc << '\t' << gif << '\n';
    }

    std::ifstream in(doc);
    if (!in) {
        std::cerr << "Vellumcast.exe: " << doc << ": cannot read the file\n";
        return 2;
    }
    int pages = 1, status = 0, sleepMs = 0;
    bool crash = false, marked = true;
    std::string waitFor, diagnostic;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "pages")
            pages = std::stoi(value);
        else if (key == "wait_for")
            waitFor = value;
        else if (key == "sleep_ms")
            sleepMs = std::stoi(value);
        else if (key == "stderr")
            diagnostic = value;
        else if (key == "exit")
            status = std::stoi(value);
        else if (key == "crash")
            crash = value == "1";
        else if (key == "mark")
            marked = value != "none";
    }

    while (!waitFor.empty() && !exists(waitFor))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

    if (pages == 1) {
        writeGif(gif, doc, 1, 1, marked);
    } else if (pages > 1) {
        const bool gifSuffix = gif.size() >= 4 && gif.compare(gif.size() - 4, 4, ".gif") == 0;
        const std::string stem = gifSuffix ? gif.substr(0, gif.size() - 4) : gif;
        for (int k = 1; k <= pages; ++k)
            writeGif(stem + "_" + std::to_string(k) + ".gif", doc, k, pages, marked);
    }
    if (!diagnostic.empty())
        std::cerr << diagnostic << '\n';
    if (crash)
        std::raise(SIGKILL);
    return status;
}
