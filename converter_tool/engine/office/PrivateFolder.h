#pragma once

#include <string>

namespace vellumengine {

// A folder only this user can enter (mode 0700), made fresh under the temporary folder
// ($TMPDIR, else /tmp) and removed with everything in it when the object goes.
// Every live folder is also known to removeAllTemporaries(), for a process that has to
// end at once.
class PrivateFolder {
public:
    // Throws Error (Kind::Engine) when no folder can be made.
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Remembers a temporary path (folder or file) until forgetTemporary(); removeAllTemporaries()
// deletes whatever is still remembered.
void rememberTemporary(const std::string& path);
void forgetTemporary(const std::string& path);

// For a process that ends at once: deletes everything remembered. (The pages on their way
// into the output folder are DocumentPages', which has its own end at once.)
void removeAllTemporaries();

} // namespace vellumengine
