#include "framework/browse/background_sort.h"

#include <QMetaObject>

namespace corvell {

BackgroundSort::BackgroundSort(QObject* parent) : QObject(parent) {}

BackgroundSort::~BackgroundSort()
{
    if (worker_.joinable())
        worker_.join();
}

void BackgroundSort::start(std::unique_ptr<StorageConnection> connection, LayoutPtr layout,
                           std::vector<SortTerm> terms, Done done)
{
    Job job{std::move(connection), std::move(layout), std::move(terms), std::move(done)};
    if (running()) {
        done_ = {};
        pending_ = std::move(job);
        return;
    }
    launch(std::move(job));
}

void BackgroundSort::cancel()
{
    done_ = {};
    pending_.reset();
}

void BackgroundSort::launch(Job job)
{
    done_ = std::move(job.done);
    worker_ = std::thread([this, connection = std::shared_ptr<StorageConnection>(std::move(job.connection)),
                           layout = std::move(job.layout), terms = std::move(job.terms)] {
        auto ids = std::make_shared<std::vector<long long>>();
        const Status status = connection->sortedIds(*layout, terms, ids.get());
        // The object outlives the thread (its destructor joins), so the call is safe to queue.
        QMetaObject::invokeMethod(this, [this, status, ids] { finished(status, ids); }, Qt::QueuedConnection);
    });
}

void BackgroundSort::finished(const Status& status, Ids ids)
{
    if (worker_.joinable())
        worker_.join();
    Done done = std::move(done_);
    done_ = {};
    if (pending_) {
        Job next = std::move(*pending_);
        pending_.reset();
        launch(std::move(next));
        return;
    }
    if (done)
        done(status, std::move(ids));
}

}  // namespace corvell
