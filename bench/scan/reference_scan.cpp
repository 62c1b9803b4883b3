/*
 * Works out the expected scan in two passes: a breadth-first walk records each folder it can list,
 * skipping symbolic links and unsafe names with everything below them; then each recorded folder,
 * in walk order, yields its *.docx entries that pass the open, lock-file and hidden-archive rules.
 */
#include "bench/scan/reference_scan.h"

#include <algorithm>
#include <deque>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool unsafeName(const std::string& name)
{
    // Control characters, "?", and C1 controls (U+0080..U+009F, "\xc2\x80".."\xc2\x9f").
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127 || c == '?')
            return true;
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f)
            return true;
    }
    // Not valid UTF-8.
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Length from the lead byte's top bits: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
        // 4; any other lead gives 0, as does a sequence running past the end, and the name is
        // unsafe.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > name.size())
            return true;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(name[i + k]) >> 6) != 2)
                return true;
        i += n;
    }
    return false;
}

// Lowercases only the copy's last five characters, so "f3.DOCX" matches.
bool endsWithDocx(std::string name)
{
    if (name.size() < 5)
        return false;
    std::transform(name.end() - 5, name.end(), name.end() - 5, [](unsigned char c) { return std::tolower(c); });
    return name.compare(name.size() - 5, 5, ".docx") == 0;
}

} // namespace

std::vector<std::string> referenceScan(const std::string& top)
{
    std::vector<std::string> folders;
    std::deque<std::string> queue{top};
    while (!queue.empty()) {
        const std::string folder = queue.front();
        queue.pop_front();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        // An unlisted folder is neither recorded nor descended into.
        if (error)
            continue; // unreadable: left out
        folders.push_back(folder);
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::directory_entry& entry = *it;
            // Links to folders are never followed, so a link loop cannot requeue a folder.
            if (entry.is_symlink() || !entry.is_directory())
                continue;
            const std::string name = entry.path().filename().string();
            if (!unsafeName(name))
                queue.push_back(entry.path().string());
        }
    }

    std::vector<std::string> documents;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!endsWithDocx(name) || name[0] == '~')
                continue;
            const std::string path = it->path().string();
            // Follows links, so a dangling one fails and is skipped; O_NONBLOCK keeps a FIFO from
            // blocking the open.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat st {};
            const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
            ::close(fd);
            if (!file)
                continue;
            // A hidden read-only file (mode 0444) or a hidden symbolic link stays in.
            const bool hiddenArchive = name[0] == '.' && !it->is_symlink() && st.st_uid == ::geteuid()
                && (st.st_mode & S_IWUSR);
            if (!hiddenArchive)
                documents.push_back(path);
        }
    }
    return documents;
}
