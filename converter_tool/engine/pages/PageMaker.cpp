#include "PageMaker.h"

#include "GifFile.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <sched.h>
#include <system_error>
#include <thread>

namespace vellumengine {

namespace {

// How many pages may wait made ahead of the one due, per thread at work: enough that no
// thread waits while the caller hands a page over, few enough that a long document's pages
// are not all held in memory.
constexpr int kAheadPerThread = 2;

// The processor cores this process may run on.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// What a thread keeps from page to page. Never freed: a thread's workspace lasts as long as
// the thread, and the pool's threads as long as the process.
struct Workspace {
    PageCanvas canvas;
    GifEncoder encoder;
};

Workspace& workspace()
{
    thread_local Workspace* own = new Workspace;
    return *own;
}

// The threads that help the calling thread, started when first needed and kept. One
// document's pages at a time: a second caller meanwhile gets no help.
class HelperPool {
public:
    static HelperPool& instance()
    {
        static HelperPool* pool = new HelperPool; // its threads never end
        return *pool;
    }

    // Has up to `helpers` threads run task (each once); how many it asked.
    int begin(const std::function<void()>& task, int helpers)
    {
        std::lock_guard lock(mutex_);
        if (busy_ || helpers <= 0)
            return 0;
        while (static_cast<int>(started_) < helpers) {
            try {
                std::thread([this] { serve(); }).detach();
                ++started_;
            } catch (const std::system_error&) {
                break; // fewer helpers
            }
        }
        busy_ = true;
        task_ = &task;
        toStart_ = std::min(helpers, started_);
        wake_.notify_all();
        return toStart_;
    }

    // Waits until every helper that took the task is done with it.
    void end()
    {
        std::unique_lock lock(mutex_);
        toStart_ = 0;
        idle_.wait(lock, [this] { return running_ == 0; });
        task_ = nullptr;
        busy_ = false;
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return toStart_ > 0; });
            --toStart_;
            ++running_;
            const std::function<void()>& task = *task_;
            lock.unlock();
            task();
            lock.lock();
            if (--running_ == 0)
                idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void()>* task_ = nullptr;
    int started_ = 0;
    int toStart_ = 0;
    int running_ = 0;
    bool busy_ = false;
};

} // namespace

PageMaker::PageMaker(const std::string& pdfPath, const PrintedPages& pages, double resolution)
    : pdfPath_(pdfPath)
    , pages_(pages)
    , resolution_(resolution)
{
}

void PageMaker::make(int count, const std::function<pagemark::PageMark(int)>& markOf,
                     const std::function<bool(int, const std::vector<unsigned char>&)>& take, int threads) const
{
    if (count <= 0)
        return;
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0; // the next page to make
    int due = 0;  // the next page to hand over
    bool stop = false;
    int failedPage = INT_MAX;
    std::string failure;
    std::vector<std::optional<std::vector<unsigned char>>> made(static_cast<std::size_t>(count));
    std::vector<std::vector<unsigned char>> spare;
    int ahead = kAheadPerThread;

    // A page that may be made now, claimed; nothing when none may (yet). Under the lock.
    const auto claim = [&]() -> std::optional<int> {
        if (stop || next >= count || next >= failedPage || next >= due + ahead)
            return std::nullopt;
        return next++;
    };
    // Makes page i on this thread from `pages`, and files it. Without the lock.
    const auto makePage = [&](const PrintedPages& pages, int i) {
        std::vector<unsigned char> gif;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                gif = std::move(spare.back());
                spare.pop_back();
            }
        }
        std::string cause;
        try {
            Workspace& w = workspace();
            const BgraPicture picture = pages.draw(i, resolution_, w.canvas);
            if (!picture.pixels)
                cause = "page " + std::to_string(i + 1) + " cannot be rasterised";
            else {
                const pagemark::PageMark mark = markOf(i);
                w.encoder.encode(picture, &mark, gif);
            }
        } catch (const std::exception& e) {
            cause = e.what();
            if (cause.empty())
                cause = "page " + std::to_string(i + 1) + " cannot be made";
        }
        std::lock_guard lock(mutex);
        if (!cause.empty()) {
            if (i < failedPage) {
                failedPage = i;
                failure = cause;
            }
        } else {
            made[static_cast<std::size_t>(i)] = std::move(gif);
        }
        changed.notify_all();
    };

    const std::function<void()> help = [&] {
        std::optional<PrintedPages> own;
        try {
            own.emplace(pdfPath_);
        } catch (const std::exception&) {
            return; // the other threads make its pages
        }
        std::unique_lock lock(mutex);
        for (;;) {
            std::optional<int> page;
            changed.wait(lock, [&] { return (page = claim()) || stop || next >= count || next >= failedPage; });
            if (!page)
                return;
            lock.unlock();
            makePage(*own, *page);
            lock.lock();
        }
    };

    HelperPool& pool = HelperPool::instance();
    const int helpers = pool.begin(help, std::min(count, threads > 0 ? threads : usableCores()) - 1);
    ahead = kAheadPerThread * (helpers + 1);
    std::exception_ptr thrown;
    {
        std::unique_lock lock(mutex);
        while (due < count) {
            if (std::optional<std::vector<unsigned char>>& gif = made[static_cast<std::size_t>(due)]) {
                std::vector<unsigned char> page = std::move(*gif);
                gif.reset();
                lock.unlock();
                bool more = false;
                try {
                    more = take(due, page);
                } catch (...) {
                    thrown = std::current_exception();
                }
                lock.lock();
                spare.push_back(std::move(page));
                ++due;
                changed.notify_all();
                if (!more)
                    break;
                continue;
            }
            if (failedPage == due)
                break;
            if (const std::optional<int> page = claim()) {
                lock.unlock();
                makePage(pages_, *page);
                lock.lock();
                continue;
            }
            changed.wait(lock);
        }
        stop = true;
        changed.notify_all();
    }
    pool.end();
    if (thrown)
        std::rethrow_exception(thrown);
    if (failedPage == due && due < count)
        throw Failure(failedPage, failure);
}

} // namespace vellumengine
