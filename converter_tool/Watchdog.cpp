/*
 * Runs a callback on its own thread if a time limit passes before the object is destroyed. The
 * destructor sets the disarmed flag under the mutex, wakes the wait and joins, so the thread is
 * gone once it returns.
 */
#include "Watchdog.h"

#include "contract/ProcessContract.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDefaultLimitSeconds = 600;

} // namespace

Watchdog::Watchdog(int seconds, std::function<void()> onExpiry)
{
    thread_ = std::thread([this, seconds, onExpiry = std::move(onExpiry)] {
        std::unique_lock lock(mutex_);
        // The predicate also catches a disarm made before the wait began, and it ignores spurious
        // wakeups.
        if (!wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return disarmed_; }))
            onExpiry();
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

int Watchdog::limitFromEnvironment()
{
    const char* text = std::getenv(ProcessContract::ToolTimeoutVariable);
    if (!text || !*text)
        return kDefaultLimitSeconds;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing text, zero, negatives or more than a week fall back to 600.
    if (*end != '\0' || value <= 0 || value > 7 * 24 * 3600)
        return kDefaultLimitSeconds;
    return static_cast<int>(value);
}
