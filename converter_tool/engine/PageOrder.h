#pragma once

#include <condition_variable>
#include <mutex>

namespace vellumengine {

// Lets pages rendered in parallel appear in page order: a page's file is put in place only
// after every page before it, and never after a page before it has failed. Workers take
// pages in increasing order, so the earliest page not yet done is always being worked on
// and no turn waits for ever.
class PageOrder {
public:
    // Waits until every page before `page` is in place or one of them has failed. True
    // when `page` may be put in place now (and must then be reported by placed()).
    bool waitTurn(int page)
    {
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [&] { return next_ == page || failedAt_ < page; });
        return failedAt_ > page;
    }

    void placed(int page)
    {
        {
            std::lock_guard lock(mutex_);
            next_ = page + 1;
        }
        turn_.notify_all();
    }

    void failed(int page)
    {
        {
            std::lock_guard lock(mutex_);
            if (page < failedAt_)
                failedAt_ = page;
        }
        turn_.notify_all();
    }

    // Whether a page may still be started: no page before it has failed.
    bool worthStarting(int page)
    {
        std::lock_guard lock(mutex_);
        return page < failedAt_;
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    int next_ = 0;
    int failedAt_ = 1 << 30;
};

} // namespace vellumengine
