// BackgroundSort: sorts every record identity of a file by any columns on a
// worker thread, so a whole-file header sort never freezes the windows. One
// sort at a time per list: a newer request supersedes an older one, whose
// result is dropped. While a result is awaited the program shows the busy
// cursor (one per list); it goes back when the result arrives, and at once
// when the sort is cancelled or the object destroyed. Neither ever waits for
// the worker: a sort under way ends on its own thread and its result is
// dropped. The result arrives on the GUI thread, by a queued call, or at once
// when the list must have it (wait()).
#pragma once

#include "platform/status.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace corvell {

class BackgroundSort final : public QObject {
    Q_OBJECT
public:
    using Ids = std::shared_ptr<const std::vector<long long>>;
    // The sort itself, run on the worker thread with what it captured (a connection of its own).
    using Work = std::function<Status(std::vector<long long>* ids)>;
    using Done = std::function<void(const Status& status, Ids ids)>;

    explicit BackgroundSort(QObject* parent = nullptr);
    ~BackgroundSort() override;

    // Runs `work` off the GUI thread; `done` runs on this object's thread with its result.
    void start(Work work, Done done);
    // Drops the result of any sort under way or asked for.
    void cancel();
    // True while a result is awaited.
    bool running() const { return done_ != nullptr; }
    // Blocks until the newest sort asked for has ended and delivers its result
    // now: its `done` has run when this returns. Nothing when none is awaited.
    void wait();

private:
    struct Link;
    void launch(Work work);
    // The result `link` carries; nothing when it was delivered already (by wait()).
    void finished(const std::shared_ptr<Link>& link);
    void setBusy(bool busy);

    std::thread worker_;             // the running sort; not joinable when none runs
    std::shared_ptr<Link> link_;     // its way back
    Done done_;                      // of the newest request; empty when none is awaited
    std::optional<Work> pending_;    // asked for while an older sort ran
    bool busy_ = false;              // this object holds one busy cursor
};

}  // namespace corvell
