// How far the pages of one build are from those of another: for every GIF in the first
// folder with a namesake in the second (as vellumcast_bench_page_path --keep writes them),
// the mean and the worst difference of a pixel's colour (grey levels, the largest of red,
// green and blue), how many pixels differ, and the files' sizes. Prints figures; it checks
// nothing.
//
// Usage: vellumcast_bench_page_diff <before folder> <after folder>

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A GIF's first image on its screen, as red, green, blue per pixel.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

std::optional<Rgb> read(const fs::path& file)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        return std::nullopt;
    std::optional<Rgb> rgb;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        if (map && d.Left == 0 && d.Top == 0 && d.Width == gif->SWidth && d.Height == gif->SHeight) {
            rgb.emplace();
            rgb->width = d.Width;
            rgb->height = d.Height;
            rgb->pixels.resize(std::size_t(d.Width) * d.Height * 3);
            for (std::size_t i = 0; i < std::size_t(d.Width) * d.Height; ++i) {
                const int index = std::min<int>(image.RasterBits[i], map->ColorCount - 1);
                rgb->pixels[i * 3] = map->Colors[index].Red;
                rgb->pixels[i * 3 + 1] = map->Colors[index].Green;
                rgb->pixels[i * 3 + 2] = map->Colors[index].Blue;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return rgb;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <before folder> <after folder>\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.path().extension() == ".gif" && fs::exists(fs::path(argv[2]) / entry.path().filename()))
            names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());

    int pages = 0, changed = 0, unreadable = 0;
    double sum = 0, pixels = 0, differing = 0;
    int worst = 0;
    std::string worstPage;
    double worstMean = 0;
    std::string worstMeanPage;
    unsigned long long sizeBefore = 0, sizeAfter = 0;
    for (const fs::path& name : names) {
        const fs::path a = fs::path(argv[1]) / name, b = fs::path(argv[2]) / name;
        sizeBefore += fs::file_size(a);
        sizeAfter += fs::file_size(b);
        const std::optional<Rgb> before = read(a), after = read(b);
        if (!before || !after || before->width != after->width || before->height != after->height) {
            ++unreadable;
            continue;
        }
        ++pages;
        double pageSum = 0;
        int pageWorst = 0;
        for (std::size_t i = 0; i < before->pixels.size(); i += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(before->pixels[i + c]) - int(after->pixels[i + c])));
            pageSum += d;
            differing += d != 0;
            pageWorst = std::max(pageWorst, d);
        }
        const double n = double(before->pixels.size()) / 3;
        sum += pageSum;
        pixels += n;
        changed += pageWorst != 0;
        if (pageWorst > worst) {
            worst = pageWorst;
            worstPage = name.string();
        }
        if (pageSum / n > worstMean) {
            worstMean = pageSum / n;
            worstMeanPage = name.string();
        }
    }
    std::printf("%d pages compared (%d unreadable or of another size), %d differ\n", pages, unreadable, changed);
    if (pixels > 0) {
        std::printf("  mean difference of a pixel: %.4f grey levels (%.3f%% of pixels differ)\n", sum / pixels,
                    100 * differing / pixels);
        std::printf("  worst page by mean: %.4f (%s)\n", worstMean, worstMeanPage.c_str());
        std::printf("  worst pixel: %d (%s)\n", worst, worstPage.c_str());
    }
    std::printf("  sizes: %llu bytes before, %llu after (%+.2f%%)\n", sizeBefore, sizeAfter,
                sizeBefore ? 100.0 * (double(sizeAfter) - double(sizeBefore)) / double(sizeBefore) : 0.0);
    return 0;
}
