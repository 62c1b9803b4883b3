#include "OfficeProfile.h"

#include "VellumEngine.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vellumengine {

namespace {

#ifndef VELLUMCAST_LIBREOFFICE_PROGRAM_DIR
#define VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

struct Setting {
    std::string path;
    std::string name;
    std::string value;
};

// The version of the LibreOffice installation ("7.4"), as its own configuration states
// it; empty when it cannot be read.
std::string installedVersion()
{
    std::ifstream in(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/../share/registry/main.xcd");
    const std::string xcd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t prop = xcd.find("<prop oor:name=\"ooSetupVersion\">");
    const std::size_t open = xcd.find("<value>", prop);
    const std::size_t close = xcd.find("</value>", open);
    if (prop == std::string::npos || open == std::string::npos || close == std::string::npos || close - open > 40)
        return {};
    return xcd.substr(open + 7, close - open - 7);
}

// What every profile must say, whatever LibreOffice wrote into it before.
const std::vector<Setting>& engineSettings()
{
    static const std::vector<Setting> settings = [] {
        std::vector<Setting> all = {
            // Macros: never run, whatever the document asks.
            {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"},
            {"/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"},
            // Pictures and other content a document links to by URL are not fetched: a
            // document loaded from our private folder is never a trusted referer.
            {"/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true"},
            // No automatic spelling: nothing to show, and it costs time.
            {"/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", "false"},
        };
        // The profile has met this version of LibreOffice. Otherwise every start counts as
        // the first after an update and runs the graphics self-tests first (two seconds),
        // because LibreOfficeKit does not always record the version itself.
        if (const std::string version = installedVersion(); !version.empty())
            all.push_back({"/org.openoffice.Setup/Product", "ooSetupLastVersion", version});
        return all;
    }();
    return settings;
}

constexpr const char* kItemsOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
constexpr const char* kItemsClose = "</oor:items>";

std::string settingLine(const Setting& s)
{
    return "<item oor:path=\"" + s.path + "\"><prop oor:name=\"" + s.name +
           "\" oor:op=\"fuse\"><value>" + s.value + "</value></prop></item>\n";
}

bool isOurSetting(const std::string& line)
{
    for (const Setting& s : engineSettings())
        if (line.find("oor:path=\"" + s.path + "\"") != std::string::npos &&
            line.find("oor:name=\"" + s.name + "\"") != std::string::npos)
            return true;
    return false;
}

std::string randomName()
{
    std::random_device random;
    char name[40];
    std::snprintf(name, sizeof name, "%08x%08x%08x%08x", random(), random(), random(), random());
    return name;
}

std::string cacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!(home && home[0] == '/')) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

} // namespace

std::string fileUrl(const std::string& absolutePath)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolutePath) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string OfficeProfile::settingsItems()
{
    std::string items;
    for (const Setting& s : engineSettings())
        items += settingLine(s);
    return items;
}

OfficeProfile::OfficeProfile()
{
    if (tryPersistent() && writeSettings())
        return;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        cleanMark_.clear();
    }
    fresh_ = std::make_unique<PrivateFolder>("vellumcast-profile");
    folder_ = fresh_->path();
    if (!writeSettings())
        throw Error(Error::Kind::Engine, "cannot write LibreOffice's settings into " + folder_);
}

OfficeProfile::OfficeProfile(CopyOf source)
    : fresh_(std::make_unique<PrivateFolder>("vellumcast-profile"))
{
    // A random name inside a folder only this user can enter: no other account can know
    // the path, nor therefore the pipe LibreOffice derives from it.
    folder_ = fresh_->file(randomName());
    std::error_code ec;
    fs::copy(source.folder, folder_, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(folder_, ec);
        fs::create_directory(folder_, ec);
    }
    if (!writeSettings())
        throw Error(Error::Kind::Engine, "cannot write LibreOffice's settings into " + folder_);
}

std::unique_ptr<OfficeProfile> OfficeProfile::privateCopy() const
{
    return std::unique_ptr<OfficeProfile>(new OfficeProfile(CopyOf{folder_}));
}

OfficeProfile::~OfficeProfile()
{
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

bool OfficeProfile::tryPersistent()
{
    const std::string cache = cacheFolder();
    if (cache.empty())
        return false;
    const std::string base = cache + "/vellumcast";
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec || !fs::is_directory(base))
        return false;
    ::chmod(base.c_str(), 0700);

    const std::string lockPath = base + "/libreoffice.lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd); // in use by another process
        return false;
    }
    lockFd_ = fd;
    folder_ = base + "/libreoffice";
    cleanMark_ = base + "/libreoffice.clean";

    // Only a profile that LibreOffice closed cleanly is trusted; the mark stays away
    // while the profile is in use.
    if (!fs::exists(cleanMark_, ec))
        fs::remove_all(folder_, ec);
    fs::remove(cleanMark_, ec);
    fs::create_directories(folder_ + "/user", ec);
    return !ec;
}

bool OfficeProfile::writeSettings() const
{
    const std::string file = folder_ + "/user/registrymodifications.xcu";
    std::error_code ec;
    fs::create_directories(folder_ + "/user", ec);

    std::string kept;
    std::ifstream in(file);
    bool wellFormed = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(kItemsClose) != std::string::npos) {
            wellFormed = true;
            break;
        }
        if (line.find("<item ") != std::string::npos && !isOurSetting(line))
            kept += line + "\n";
    }
    if (!wellFormed)
        kept.clear(); // not something LibreOffice finished writing: start afresh

    const std::string temporary = file + ".new";
    std::ofstream out(temporary, std::ios::trunc);
    out << kItemsOpen << kept << settingsItems() << kItemsClose << "\n";
    out.close();
    return out.good() && std::rename(temporary.c_str(), file.c_str()) == 0;
}

std::string OfficeProfile::url() const
{
    return fileUrl(folder_);
}

void OfficeProfile::markClean()
{
    if (cleanMark_.empty())
        return;
    std::ofstream(cleanMark_) << "closed cleanly\n";
}

} // namespace vellumengine
