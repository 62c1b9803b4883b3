// What a page costs in the process that keeps LibreOffice warm, against poppler's own
// rasteriser on the same pages. Prints figures; it checks nothing.
//
// Usage: vellumcast_bench_page_path [--keep FOLDER] <document.docx | folder> ...
//
// --keep writes every page made the warm way into FOLDER (made if missing) as
// <document>-<page>.gif, for comparing the pictures of two builds with
// vellumcast_bench_page_diff.
//
// Every document is copied into a private folder first (LibreOffice never opens one in
// place) and printed once by LibreOffice, as the engine service prints it. Then, on one
// thread, each page of the print is made as the service makes it (PageCanvas and
// GifEncoder kept from page to page and document to document: drawn at 96 dpi, reduced to
// a palette, encoded with its mark), and as every page was made before (a fresh rasteriser
// and fresh buffers per page). Against that, `pdftoppm -r 96` draws the same print in a
// process of its own (its processor time, start included). Times are processor time of the
// whole process (user and system, every thread: the palette search's helper threads count),
// taken while LibreOffice is idle.

#include "engine/pages/GifFile.h"
#include "engine/office/LibreOffice.h"
#include "engine/pages/PrintedPages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vellumengine;

namespace {

double processSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time (user and system) of `pdftoppm -r 96 pdf prefix`, start included.
double pdftoppmSeconds(const std::string& pdf, const std::string& prefix)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/usr/bin/pdftoppm", "pdftoppm", "-r", "96", pdf.c_str(), prefix.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Totals {
    int pages = 0;
    double draw = 0, encode = 0, before = 0, pdftoppm = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::string keep;
    if (argc > 2 && std::string(argv[1]) == "--keep") {
        keep = argv[2];
        first = 3;
        std::error_code ec;
        fs::create_directories(keep, ec);
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--keep FOLDER] <document.docx | folder> ...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> documents;
    for (int i = first; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.path().extension() == ".docx")
                    documents.push_back(entry.path());
        } else {
            documents.emplace_back(argv[i]);
        }
    }
    std::sort(documents.begin(), documents.end());

    char pattern[] = "/tmp/vellumcast-bench-pages-XXXXXX";
    const char* work = ::mkdtemp(pattern);
    if (!work)
        return 1;
    startServing();

    PageCanvas canvas;
    GifEncoder encoder;
    std::vector<unsigned char> gif;
    pagemark::PageMark mark;
    Totals all;
    std::printf("%-48s %5s %9s %9s %9s %9s %9s %6s\n", "document", "pages", "draw", "palette+", "page", "before",
                "pdftoppm", "ratio");
    std::printf("%-48s %5s %9s %9s %9s %9s %9s %6s\n", "", "", "ms/page", "gif ms/p", "ms/page", "ms/page", "ms/page", "");
    for (const fs::path& document : documents) {
        const std::string copy = std::string(work) + "/" + document.filename().string();
        const std::string pdf = std::string(work) + "/print.pdf";
        std::error_code ec;
        fs::copy_file(document, copy, fs::copy_options::overwrite_existing, ec);
        try {
            printToPdf(copy, pdf, true);
            closePrintedDocument();
        } catch (const std::exception& e) {
            std::printf("%-48s not printed: %s\n", document.filename().c_str(), e.what());
            continue;
        }
        fs::remove(copy, ec);
        const PrintedPages pages(pdf);
        Totals one;
        one.pages = pages.count();
        for (int i = 0; i < one.pages; ++i) {
            mark.page = static_cast<std::uint32_t>(i + 1);
            // As every page was made before: a rasteriser and buffers of its own.
            double start = processSeconds();
            const PrintedPages::Picture fresh = pages.render(i, 96);
            if (fresh.pixels.pixels) {
                GifEncoder own;
                own.encode(fresh.pixels, &mark);
            }
            one.before += processSeconds() - start;

            start = processSeconds();
            const BgraPicture picture = pages.draw(i, 96, canvas);
            const double drawn = processSeconds();
            if (picture.pixels)
                encoder.encode(picture, &mark, gif);
            const double encoded = processSeconds();
            one.draw += drawn - start;
            one.encode += encoded - drawn;
            if (!keep.empty() && picture.pixels) {
                const std::string name = keep + "/" + document.stem().string() + "-" + std::to_string(i + 1) + ".gif";
                if (FILE* out = std::fopen(name.c_str(), "wb")) {
                    std::fwrite(gif.data(), 1, gif.size(), out);
                    std::fclose(out);
                }
            }
        }
        one.pdftoppm = pdftoppmSeconds(pdf, std::string(work) + "/ppm");
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().starts_with("ppm"))
                fs::remove(entry.path(), ec);
        fs::remove(pdf, ec);
        if (one.pages == 0)
            continue;
        const double n = one.pages;
        std::printf("%-48.48s %5d %9.2f %9.2f %9.2f %9.2f %9.2f %6.2f\n", document.filename().c_str(), one.pages,
                    1000 * one.draw / n, 1000 * one.encode / n, 1000 * (one.draw + one.encode) / n, 1000 * one.before / n,
                    1000 * one.pdftoppm / n, (one.draw + one.encode) / one.pdftoppm);
        all.pages += one.pages;
        all.draw += one.draw;
        all.encode += one.encode;
        all.before += one.before;
        all.pdftoppm += one.pdftoppm;
    }
    shutdownLibreOffice();
    fs::remove_all(work);
    if (all.pages == 0)
        return 1;
    const double n = all.pages;
    std::printf("\n%d pages of %zu documents, processor time per page:\n", all.pages, documents.size());
    std::printf("  page path in the warm process: %.2f ms (drawn %.2f, palette and GIF %.2f)\n",
                1000 * (all.draw + all.encode) / n, 1000 * all.draw / n, 1000 * all.encode / n);
    std::printf("  as every page was made before:  %.2f ms (fresh rasteriser and buffers per page)\n", 1000 * all.before / n);
    std::printf("  pdftoppm -r 96:                  %.2f ms (its own process, start included)\n", 1000 * all.pdftoppm / n);
    std::printf("  page path / pdftoppm:            %.2f\n", (all.draw + all.encode) / all.pdftoppm);
    return 0;
}
