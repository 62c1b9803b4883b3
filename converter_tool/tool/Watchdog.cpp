#include "Watchdog.h"

#include <chrono>

Watchdog::Watchdog(int seconds, std::function<void()> onExpiry)
{
    thread_ = std::thread([this, seconds, onExpiry = std::move(onExpiry)] {
        std::unique_lock lock(mutex_);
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

