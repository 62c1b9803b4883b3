#include "OfficeProfile.h"

#include "engine/package/PartXml.h"
#include "engine/VellumEngine.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <random>
#include <string_view>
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

// The most of LibreOffice's configuration files the engine reads: its installation's
// main.xcd holds about 2 MB, a profile's registrymodifications.xcu some 100 kB.
constexpr std::uintmax_t kLargestConfiguration = 32u << 20;

// The bytes of a configuration file, or nothing when it is missing, unreadable or larger
// than the engine reads.
std::optional<std::string> configurationFile(const std::string& path)
{
    // Without blocking on a FIFO at the name: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string bytes;
    bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 static_cast<std::uintmax_t>(st.st_size) <= kLargestConfiguration;
    if (whole) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        whole = done == bytes.size();
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return bytes;
}

// The value of the property ooSetupVersion in the Setup component's Product node of an
// installation's configuration.
class SetupVersion : public XmlVisitor {
public:
    bool startElement(const XmlElement& element) override
    {
        if (element.depth() != level_ + 1)
            return true;
        const auto named = [&element](std::string_view name) {
            return element.attribute(XmlNamespace::Registry, "name") == name;
        };
        const bool next = level_ == 0   ? element.is(XmlNamespace::Registry, "component-data") && named("Setup") &&
                                            element.attribute(XmlNamespace::Registry, "package") == "org.openoffice"
                          : level_ == 1 ? element.is(XmlNamespace::None, "node") && named("Product")
                          : level_ == 2 ? element.is(XmlNamespace::None, "prop") && named("ooSetupVersion")
                                        : element.is(XmlNamespace::None, "value");
        if (next)
            ++level_;
        return true;
    }

    bool endElement(const XmlElement& element) override
    {
        if (level_ == 0 || element.depth() != level_)
            return true;
        if (level_ == 4) {
            found = true;
            return false;
        }
        --level_;
        return true;
    }

    bool text(std::string_view characters) override
    {
        if (level_ == 4)
            value += characters;
        return true;
    }

    bool found = false;
    std::string value;

private:
    // How many of component-data, node, prop and value the walk is inside.
    int level_ = 0;
};

} // namespace

std::string officeVersionIn(std::string_view xcd)
{
    SetupVersion version;
    try {
        walkXml(xcd, {&version});
    } catch (const MalformedXml&) {
        return {};
    }
    if (!version.found || version.value.size() > 40)
        return {};
    return version.value;
}

std::string installedOfficeVersion()
{
    const auto xcd = configurationFile(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/../share/registry/main.xcd");
    return xcd ? officeVersionIn(*xcd) : std::string();
}

namespace {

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
        if (const std::string version = installedOfficeVersion(); !version.empty())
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

bool isOurSetting(std::string_view path, std::string_view name)
{
    for (const Setting& s : engineSettings())
        if (path == s.path && name == s.name)
            return true;
    return false;
}

// The items of a profile's settings that are not the engine's, each as XML text on a
// line of its own. Settings are <item oor:path="..."> elements under <oor:items>, each
// with one <prop oor:name="..."> (or a node of a set).
class KeptItems : public XmlVisitor {
public:
    bool startElement(const XmlElement& element) override
    {
        if (element.depth() == 0) {
            wellFormed = element.is(XmlNamespace::Registry, "items");
            return wellFormed; // not what LibreOffice writes: nothing is kept
        }
        if (element.depth() == 1 && element.is(XmlNamespace::None, "item")) {
            item_ = element.outerXml();
            path_ = element.attribute(XmlNamespace::Registry, "path").value_or(std::string_view());
            name_.clear();
            firstChild_ = true;
        } else if (element.depth() == 2 && firstChild_) {
            firstChild_ = false;
            if (element.is(XmlNamespace::None, "prop"))
                name_ = element.attribute(XmlNamespace::Registry, "name").value_or(std::string_view());
        }
        return true;
    }

    bool endElement(const XmlElement& element) override
    {
        if (element.depth() == 1 && element.is(XmlNamespace::None, "item") && !isOurSetting(path_, name_))
            kept += item_ + "\n";
        return true;
    }

    bool wellFormed = false;
    std::string kept;

private:
    std::string item_;
    std::string path_;
    std::string name_;
    bool firstChild_ = false;
};

// The items of the settings file to keep; empty when it is missing, or not something
// LibreOffice finished writing (start afresh then).
std::string keptItems(const std::string& file)
{
    const std::optional<std::string> xml = configurationFile(file);
    if (!xml || xml->empty())
        return {};
    KeptItems items;
    try {
        walkXml(*xml, {&items});
    } catch (const MalformedXml&) {
        return {};
    }
    return items.wellFormed ? items.kept : std::string();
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

    const std::string kept = keptItems(file);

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
