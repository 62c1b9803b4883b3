#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellumengine {

// Finds a function of LibreOffice's own libraries by its (mangled) C++ name: library is the
// file's name in LibreOffice's program folder. Null when the library or the function is not
// there.
using SymbolLookup = std::function<void*(const std::string& library, const char* symbol)>;

// The lookup in the libraries of the running LibreOffice, from programDir. LibreOffice's
// main library must be loaded already (LibreOfficeKit has started); Writer's library is
// loaded here when it is not yet, as LibreOffice loads it for its first text document.
SymbolLookup lookUpInOffice(const std::string& programDir);

// Internal C++ functions of LibreOffice 7.4 that LibreOfficeKit does not offer, reached by
// their names in the libraries of the LibreOffice running in this process. Another version
// may lack them or have changed them (their names carry their parameter types, so a changed
// signature is a missing name); the engine then prints as before (see LibreOffice.cpp).
class OfficeInternals {
public:
    struct Symbol {
        const char* library;
        const char* name;
    };
    // Every function this class calls.
    static const std::vector<Symbol>& symbols();

    // All of them, or null when any is missing.
    static std::unique_ptr<OfficeInternals> find(const SymbolLookup& lookup);

    // Runs work on LibreOffice's main thread (the one running its event loop, which holds
    // LibreOffice's global lock while it runs work) and waits for it; what work throws is
    // thrown here. Call it from another thread, holding no LibreOffice lock.
    void runOnMainThread(const std::function<void()>& work) const;

    // Switches LibreOfficeKit's mode of the process off (or on again). Off, LibreOffice
    // loads and prints documents as its own converter does, building no view for a client.
    void setKitMode(bool on) const;

    // Empties Writer's list of the authors of tracked changes, which LibreOffice keeps for
    // the whole process and colours each author's changes by: afterwards the next document's
    // authors get the colours a fresh LibreOffice gives them. Call it with no document open,
    // from a thread other than the main thread. False when Writer's module was not what it
    // should be (then nothing was done).
    bool clearChangeAuthors() const;

    // comphelper::getProcessComponentContext and comphelper::JsonToPropertyValues, typed by
    // their users (DesktopRoute.cpp), which see LibreOffice's C++ API.
    void* processContextFunction() const { return processContext_; }
    void* jsonToPropertiesFunction() const { return jsonToProperties_; }

private:
    OfficeInternals() = default;

    void* processContext_ = nullptr;
    void* jsonToProperties_ = nullptr;
    void* postUserEvent_ = nullptr;
    void* setActive_ = nullptr;
    void* getModule_ = nullptr;
    void* acquireSolarMutex_ = nullptr;
    void* releaseSolarMutex_ = nullptr;
    void* clearRedlineAuthors_ = nullptr;
};

} // namespace vellumengine
