#pragma once

#include "PrivateFolder.h"

#include <memory>
#include <string>
#include <string_view>

namespace vellumengine {

// The private LibreOffice user profile of this process.
//
// A persistent profile under the user's cache folder ($XDG_CACHE_HOME/vellumcast, else
// ~/.cache/vellumcast) keeps LibreOffice's start-up warm from the second document on. One
// process at a time holds it, by a non-blocking lock on a file beside it; a process that
// finds it taken (or cannot make it) uses a fresh profile in a private temporary folder
// instead, which goes with the process. A persistent profile that was not closed cleanly
// last time is thrown away and made anew, so a crash can never leave it broken.
//
// Every profile carries the settings the engine relies on: no macros run, no linked
// picture is fetched, no spelling runs.
class OfficeProfile {
public:
    // Throws Error (Kind::Engine) when not even a fresh profile can be written.
    OfficeProfile();
    ~OfficeProfile();
    OfficeProfile(const OfficeProfile&) = delete;
    OfficeProfile& operator=(const OfficeProfile&) = delete;

    // A profile of this process alone, in a fresh private temporary folder, holding a copy
    // of this one (so that it starts warm) or, when the copy fails, only the settings.
    // For LibreOffice's converter in a child process: LibreOffice names the pipe through
    // which its instances find each other after the profile's path, so a child on a
    // path nobody else can know is found by nobody else.
    std::unique_ptr<OfficeProfile> privateCopy() const;

    // The profile folder as a file:// URL, for LibreOffice.
    std::string url() const;
    const std::string& folder() const { return folder_; }
    bool isPersistent() const { return !fresh_; }

    // Records that LibreOffice closed the profile cleanly.
    void markClean();

    // The settings document written into every profile.
    static std::string settingsItems();

private:
    struct CopyOf {
        const std::string& folder;
    };
    explicit OfficeProfile(CopyOf source);
    bool tryPersistent();
    // Merges the engine's settings into the profile; false when they cannot be written.
    bool writeSettings() const;

    std::string folder_;
    std::string cleanMark_;
    int lockFd_ = -1;
    std::unique_ptr<PrivateFolder> fresh_;
};

// The version of LibreOffice ("7.4") that an installation's configuration (its main.xcd)
// states, as the value of ooSetupVersion in the Setup component's Product node; empty when
// it states none or is not well-formed XML.
std::string officeVersionIn(std::string_view xcd);

// The version of the LibreOffice installation the engine starts; empty when its
// configuration cannot be read.
std::string installedOfficeVersion();

// The file:// URL of an absolute path, every byte outside the unreserved set escaped.
std::string fileUrl(const std::string& absolutePath);

} // namespace vellumengine
