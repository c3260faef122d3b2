#include "framework/browse/background_sort.h"

#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <thread>

namespace corvell {

// The worker's way back to its BackgroundSort: cut when the object drops the
// worker, so a result that arrives afterwards goes nowhere.
struct BackgroundSort::Link {
    std::mutex mutex;
    BackgroundSort* owner = nullptr;
    std::atomic<bool> ended = false;   // the sort's work is over; the thread is ending
    Status status;                     // the result, once ended
    Ids ids;
};

namespace {

// Workers given up by their lists run to their end by themselves. Those that
// ended are joined whenever another is given up; the program waits for the
// rest once, as it exits, rather than any window waiting for one.
class Abandoned {
public:
    static Abandoned& instance()
    {
        static Abandoned all;
        return all;
    }
    void keep(std::thread worker, std::shared_ptr<const std::atomic<bool>> ended)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(workers_, [](Worker& w) {
            if (!*w.ended)
                return false;
            w.thread.join();
            return true;
        });
        workers_.push_back({std::move(worker), std::move(ended)});
    }
    ~Abandoned()
    {
        for (Worker& w : workers_)
            w.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> ended;
    };
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace

BackgroundSort::BackgroundSort(QObject* parent) : QObject(parent) {}

BackgroundSort::~BackgroundSort()
{
    cancel();
    if (!worker_.joinable())
        return;
    {
        std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;  // a result posted before this goes with the object
    }
    const std::shared_ptr<const std::atomic<bool>> ended(link_, &link_->ended);
    Abandoned::instance().keep(std::move(worker_), ended);
}

void BackgroundSort::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void BackgroundSort::start(Work work, Done done)
{
    done_ = std::move(done);
    setBusy(true);
    if (worker_.joinable()) {
        pending_ = std::move(work);  // runs when the older sort ends; the older result is dropped
        return;
    }
    launch(std::move(work));
}

void BackgroundSort::cancel()
{
    done_ = {};
    pending_.reset();
    setBusy(false);
}

void BackgroundSort::launch(Work work)
{
    link_ = std::make_shared<Link>();
    link_->owner = this;
    worker_ = std::thread([link = link_, work = std::move(work)]() mutable {
        auto ids = std::make_shared<std::vector<long long>>();
        const Status status = work(ids.get());
        work = nullptr;  // what the work holds (its connection) goes on this thread
        std::lock_guard lock(link->mutex);
        link->status = status;
        link->ids = std::move(ids);
        link->ended = true;
        if (BackgroundSort* owner = link->owner)
            QMetaObject::invokeMethod(owner, [owner, link] { owner->finished(link); }, Qt::QueuedConnection);
    });
}

void BackgroundSort::wait()
{
    while (done_ && worker_.joinable()) {
        worker_.join();  // the sort ends; its queued result is then dropped as delivered
        const std::shared_ptr<Link> link = link_;
        finished(link);
    }
}

void BackgroundSort::finished(const std::shared_ptr<Link>& link)
{
    if (link != link_)
        return;  // delivered already
    if (worker_.joinable())
        worker_.join();  // its work is over: the thread is only returning
    link_.reset();
    const Status status = link->status;
    Ids ids = std::move(link->ids);
    if (pending_) {
        Work next = std::move(*pending_);
        pending_.reset();
        launch(std::move(next));
        return;
    }
    Done done = std::move(done_);
    done_ = {};
    setBusy(false);
    if (done)
        done(status, std::move(ids));
}

}  // namespace corvell
