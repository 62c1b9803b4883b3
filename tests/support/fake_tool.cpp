// A stand-in for the converter tool: `fake_tool <doc_file> <gif_file>`. What it does is
// written in the document itself, one "key=value" per line:
//   pages=N        pages to write by the tool's naming rule (default 1; 0 writes nothing)
//   wait_for=PATH  wait until PATH exists before writing
//   sleep_ms=N     sleep before writing
//   stderr=TEXT    write TEXT and a line break to the error stream
//   exit=N         exit status (default 0)
//   crash=1        end by a signal after writing
//   mark=none      write pictures without the converter's mark (as another program would)
//   page_sleep_ms=N  sleep after writing each page
//   stop_after=K   send itself SIGTERM once K pages are written (0: before the first), or
//                  with "placed" once they are in place
// It keeps the tool's contract: the pages take their names all at once or not at all
// (DocumentPages, as the tool writes them), a page of another document at one of the names
// fails it with status 2, and SIGTERM, SIGINT or SIGHUP before the pages are in place removes
// them and ends it with status 3 and one line ("stopped by SIGTERM while writing page 2 of
// 5"); after, with status 0. A document that cannot be read gives a diagnostic and status
// 2. When FAKE_TOOL_LOG is set, every start appends "<argv0>\t<doc>\t<gif>" to that file.
#include "engine/pages/DocumentPages.h"
#include "pagemark/PageMark.h"
#include "pagenames/PageNames.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A one-pixel GIF89a, with the converter's mark for page `page` of `pages` of `doc` unless
// `marked` is false.
std::string gifBytes(const std::string& doc, int page, int pages, bool marked)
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
    return bytes;
}

std::atomic<int> writing{1};
int pageCount = 1;

// Stop signals end the run as the tool's do.
void watchStopSignals(const std::string& doc)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, doc] {
        int signal = 0;
        while (::sigwait(&set, &signal) != 0) {
        }
        if (vellumengine::DocumentPages::endAtOnce())
            ::_exit(0);
        std::cerr << "Vellumcast.exe: " << doc << ": stopped by SIG" << ::sigabbrev_np(signal) << " while writing page "
                  << writing << " of " << pageCount << std::endl;
        ::_exit(3);
    }).detach();
}

[[noreturn]] void stopMyself()
{
    ::kill(::getpid(), SIGTERM);
    for (;;)
        ::pause();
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
    int pages = 1, status = 0, sleepMs = 0, pageSleepMs = 0;
    std::string stopAfter;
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
        else if (key == "page_sleep_ms")
            pageSleepMs = std::stoi(value);
        else if (key == "stop_after")
            stopAfter = value;
    }

    watchStopSignals(doc);
    while (!waitFor.empty() && !exists(waitFor))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

    if (pages >= 1) {
        pageCount = pages;
        const std::size_t slash = gif.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : gif.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? gif : gif.substr(slash + 1);
        const std::vector<std::string> names = PageNames::namesFor<char>(name, pages);
        vellumengine::DocumentPages::Owner owner;
        char* resolved = ::realpath(doc.c_str(), nullptr);
        owner.source = pagemark::digestOfPath(resolved ? resolved : doc);
        std::free(resolved);
        try {
            vellumengine::DocumentPages out(folder, names, owner);
            for (int k = 1; k <= pages; ++k) {
                writing = k;
                if (stopAfter == std::to_string(k - 1))
                    stopMyself();
                const std::string bytes = gifBytes(doc, k, pages, marked);
                const int fd = out.create(std::size_t(k - 1));
                const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
                ::close(fd);
                if (!written)
                    throw vellumengine::DocumentPages::Failure("cannot write " + out.pathOf(std::size_t(k - 1)));
                std::this_thread::sleep_for(std::chrono::milliseconds(pageSleepMs));
            }
            if (stopAfter == std::to_string(pages))
                stopMyself();
            out.commit();
        } catch (const vellumengine::DocumentPages::Failure& failure) {
            std::cerr << "Vellumcast.exe: " << doc << ": " << failure.what() << '\n';
            return 2;
        }
        if (stopAfter == "placed")
            stopMyself();
    }
    if (!diagnostic.empty())
        std::cerr << diagnostic << '\n';
    if (crash)
        std::raise(SIGKILL);
    return status;
}
