#include "OfficeInternals.h"

#include "engine/VellumEngine.h"

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <mutex>
#include <typeinfo>

namespace vellumengine {

namespace {

constexpr const char* kMain = "libmergedlo.so";
constexpr const char* kWriter = "libswlo.so";

// The functions, by name. Each name states the function's parameter types.
constexpr const char* kProcessContext = "_ZN10comphelper26getProcessComponentContextEv";
constexpr const char* kJsonToProperties = "_ZN10comphelper20JsonToPropertyValuesERKN3rtl7OStringE";
constexpr const char* kPostUserEvent = "_ZN11Application13PostUserEventERK4LinkIPvvES1_b";
constexpr const char* kSetActive = "_ZN10comphelper14LibreOfficeKit9setActiveEb";
constexpr const char* kGetModule = "_ZN14SfxApplication9GetModuleE14SfxToolsModule";
constexpr const char* kAcquireSolarMutex = "_ZN11Application17AcquireSolarMutexEj";
constexpr const char* kReleaseSolarMutex = "_ZN11Application17ReleaseSolarMutexEv";
constexpr const char* kClearRedlineAuthors = "_ZN8SwModule19ClearRedlineAuthorsEv";

// SfxToolsModule::Writer, and the name of the type its module has.
constexpr int kWriterModule = 3;
constexpr const char* kWriterModuleType = "8SwModule";

// A Link<void*, void> of LibreOffice (a release build): the function it calls with the
// instance and the event's argument, then the instance.
struct Link {
    void (*function)(void* instance, void* argument);
    void* instance;
};

using PostUserEvent = void* (*)(const Link&, void* argument, bool referenceLink);
using SetActive = void (*)(bool);
using GetModule = void* (*)(int);
using AcquireSolarMutex = void (*)(unsigned);
using ReleaseSolarMutex = unsigned (*)();
using ClearRedlineAuthors = void (*)(void*);

// One piece of work handed to the main thread, and its end.
struct MainThreadWork {
    const std::function<void()>* work;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    static void run(void* instance, void*)
    {
        auto* self = static_cast<MainThreadWork*>(instance);
        try {
            (*self->work)();
        } catch (...) {
            self->failure = std::current_exception();
        }
        std::lock_guard lock(self->mutex);
        self->done = true;
        self->ended.notify_all();
    }
};

} // namespace

SymbolLookup lookUpInOffice(const std::string& programDir)
{
    return [programDir](const std::string& library, const char* symbol) -> void* {
        const std::string path = programDir + "/" + library;
        // The library LibreOffice loaded, never another copy of it; Writer's is loaded as
        // LibreOffice would load it. The handle stays open for the rest of the process.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle && library == kWriter)
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle ? ::dlsym(handle, symbol) : nullptr;
    };
}

const std::vector<OfficeInternals::Symbol>& OfficeInternals::symbols()
{
    static const std::vector<Symbol> all = {
        {kMain, kProcessContext},    {kMain, kJsonToProperties},  {kMain, kPostUserEvent},
        {kMain, kSetActive},         {kMain, kGetModule},         {kMain, kAcquireSolarMutex},
        {kMain, kReleaseSolarMutex}, {kWriter, kClearRedlineAuthors},
    };
    return all;
}

std::unique_ptr<OfficeInternals> OfficeInternals::find(const SymbolLookup& lookup)
{
    std::unique_ptr<OfficeInternals> internals(new OfficeInternals);
    void** slots[] = {&internals->processContext_,    &internals->jsonToProperties_, &internals->postUserEvent_,
                      &internals->setActive_,         &internals->getModule_,        &internals->acquireSolarMutex_,
                      &internals->releaseSolarMutex_, &internals->clearRedlineAuthors_};
    static_assert(sizeof(slots) / sizeof(slots[0]) == 8);
    for (std::size_t i = 0; i < symbols().size(); ++i) {
        *slots[i] = lookup(symbols()[i].library, symbols()[i].name);
        if (!*slots[i])
            return nullptr;
    }
    return internals;
}

void OfficeInternals::runOnMainThread(const std::function<void()>& work) const
{
    MainThreadWork handed;
    handed.work = &work;
    const Link link{&MainThreadWork::run, &handed};
    if (!reinterpret_cast<PostUserEvent>(postUserEvent_)(link, nullptr, false))
        throw Error(Error::Kind::Engine, "LibreOffice takes no more work");
    {
        std::unique_lock lock(handed.mutex);
        handed.ended.wait(lock, [&handed] { return handed.done; });
    }
    if (handed.failure)
        std::rethrow_exception(handed.failure);
}

void OfficeInternals::setKitMode(bool on) const
{
    reinterpret_cast<SetActive>(setActive_)(on);
}

bool OfficeInternals::clearChangeAuthors() const
{
    reinterpret_cast<AcquireSolarMutex>(acquireSolarMutex_)(1);
    bool cleared = false;
    // No module before the first text document: then there is no list either.
    if (void* module = reinterpret_cast<GetModule>(getModule_)(kWriterModule)) {
        // Only Writer's own module, known by its dynamic type (read from its virtual table,
        // as typeid would): a changed layout of LibreOffice's classes is not called into.
        const std::type_info* type = (*static_cast<const std::type_info* const* const*>(module))[-1];
        if (type && std::strcmp(type->name(), kWriterModuleType) == 0) {
            reinterpret_cast<ClearRedlineAuthors>(clearRedlineAuthors_)(module);
            cleared = true;
        }
    } else {
        cleared = true;
    }
    reinterpret_cast<ReleaseSolarMutex>(releaseSolarMutex_)();
    return cleared;
}

} // namespace vellumengine
