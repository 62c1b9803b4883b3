#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends the process when the work has not finished within a time limit: a document on
// which LibreOffice hangs must not keep the tool alive for ever. On expiry it runs
// onExpiry (which must end the process); destroying the watchdog in time disarms it.
class Watchdog {
public:
    Watchdog(int seconds, std::function<void()> onExpiry);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};
