// vellumcast_bench_document_pages [pages] [folder]: what it costs to put a document's pages
// in place all at once (DocumentPages), beside the writing of the pages themselves: the
// checks of every name before the first page, and the commit, into free names and over an
// earlier set of the same document, with names traded in one step and moved aside first.
// Each figure is the median of five rounds. The folder (default: a fresh one in the current
// folder) must be empty or missing.

#include "engine/pages/DocumentPages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using vellumengine::DocumentPages;

namespace {

constexpr int kRounds = 5;
constexpr std::size_t kPageBytes = 30000; // about a page of text as the converter writes it

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double checks = 0;
    double writing = 0;
    double commit = 0;
};

Figures oneRound(const std::string& folder, const std::vector<std::string>& names, DocumentPages::Placement placement)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    DocumentPages::Owner owner;
    owner.source = pagemark::digestOfPath("/bench/document.docx");
    const std::string bytes(kPageBytes, 'x');
    const auto start = Clock::now();
    DocumentPages pages(folder, names, owner, placement);
    const auto checked = Clock::now();
    for (std::size_t page = 0; page < names.size(); ++page) {
        const int fd = pages.create(page);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::exit(1);
        ::close(fd);
    }
    const auto written = Clock::now();
    pages.commit();
    const auto committed = Clock::now();
    return {ms(start, checked), ms(checked, written), ms(written, committed)};
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 180;
    const std::string folder = argc > 2 ? argv[2] : "bench-document-pages";
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    for (int page = 1; page <= count; ++page)
        names.push_back("document_" + std::to_string(page) + ".gif");

    std::printf("%d pages of %zu bytes in %s (median of %d rounds, milliseconds)\n", count, kPageBytes,
                folder.c_str(), kRounds);
    std::printf("%-34s %8s %8s %8s\n", "", "checks", "writing", "commit");
    for (const auto& [label, placement] : {std::pair{"traded", DocumentPages::Placement::Exchange},
                                           std::pair{"moved aside", DocumentPages::Placement::MoveAside}}) {
        for (const bool over : {false, true}) {
            std::vector<double> checks, writing, commit;
            for (int round = 0; round < kRounds; ++round) {
                for (const std::string& name : names)
                    std::filesystem::remove(folder + "/" + name);
                if (over)
                    oneRound(folder, names, placement); // the earlier set
                const Figures f = oneRound(folder, names, placement);
                checks.push_back(f.checks);
                writing.push_back(f.writing);
                commit.push_back(f.commit);
            }
            const std::string row = std::string(label) + (over ? ", over an earlier set" : ", free names");
            std::printf("%-34s %8.2f %8.2f %8.2f\n", row.c_str(), median(checks), median(writing), median(commit));
        }
    }
    for (const std::string& name : names)
        std::filesystem::remove(folder + "/" + name);
}
