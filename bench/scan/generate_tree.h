#pragma once

#include <string>

struct TreeCounts {
    int folders = 0;
    int files = 0;
    int unreadable = 0;
};

// Builds the benchmark tree under `top` (which should not exist yet).
TreeCounts generateTree(const std::string& top, int folders, int files, unsigned seed);
