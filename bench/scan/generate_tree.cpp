// Generates the benchmark tree: a random folder tree with files of many kinds, including every
// case the folder scan has a rule for. Deterministic for a given seed.
#include "bench/scan/generate_tree.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void touch(const std::string& path, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0)
        ::close(fd);
    ::chmod(path.c_str(), mode);
}

} // namespace

TreeCounts generateTree(const std::string& top, int folders, int files, unsigned seed)
{
    TreeCounts counts;
    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };

    fs::create_directories(top);
    std::vector<std::string> paths{top};
    std::vector<bool> readable{true};
    // Unsafe names that the scan leaves out, with everything below them.
    const std::vector<std::string> unsafe{"why?", "ctl\x01name", "del\x7fname", "c1\xc2\x85name", "bad\xff"};
    for (int i = 1; i < folders; ++i) {
        // A random recursive tree: depth grows with the logarithm of the number of folders.
        const size_t parent = std::uniform_int_distribution<size_t>(0, paths.size() - 1)(random);
        std::string name = "d" + std::to_string(i);
        if (i % 400 == 0)
            name = "." + name; // hidden folders are entered
        else if (i % 1999 == 0)
            name = unsafe[(i / 1999) % unsafe.size()];
        paths.push_back(paths[parent] + "/" + name);
        readable.push_back(true);
        ::mkdir(paths.back().c_str(), 0755);
        ++counts.folders;
    }

    const std::vector<std::string> others{".txt", ".png", ".doc", ".docx.bak", ".xlsx", ""};
    for (int i = 0; i < files; ++i) {
        const std::string& folder = paths[std::uniform_int_distribution<size_t>(0, paths.size() - 1)(random)];
        const std::string stem = "/f" + std::to_string(i);
        if (!chance(0.03)) {
            touch(folder + stem + others[i % others.size()]);
        } else if (chance(0.05)) {
            touch(folder + "/." + stem.substr(1) + ".docx"); // hidden + archive: left out
        } else if (chance(0.03)) {
            touch(folder + "/." + stem.substr(1) + ".docx", 0444); // hidden, read-only: added
        } else if (chance(0.03)) {
            touch(folder + "/~$" + stem.substr(1) + ".docx"); // office lock file: left out
        } else if (chance(0.02)) {
            touch(folder + stem + ".DOCX");
        } else if (chance(0.02)) {
            ::symlink((folder + "/nowhere").c_str(), (folder + stem + ".docx").c_str()); // dangling
        } else {
            touch(folder + stem + ".docx");
        }
        ++counts.files;
    }

    // Folders nobody but their owner may list (only root gets in anyway).
    for (size_t i = 37; i < paths.size(); i += paths.size() / 30) {
        ::chmod(paths[i].c_str(), 0);
        ++counts.unreadable;
    }
    // One link loop, deep in the tree, and a link to a sibling folder.
    ::symlink(top.c_str(), (paths[paths.size() - 1] + "/loop").c_str());
    ::symlink(paths[1].c_str(), (paths[2] + "/sibling").c_str());
    return counts;
}
