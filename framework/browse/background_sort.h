// BackgroundSort: sorts every record identity of a file by any columns on a
// worker thread with a connection of its own, so a whole-file header sort never
// freezes the windows. One sort at a time per list; a newer request supersedes
// an older one, whose result is dropped. The result arrives on the GUI thread.
#pragma once

#include "platform/record_layout.h"
#include "platform/status.h"
#include "platform/storage_connection.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace corvell {

class BackgroundSort final : public QObject {
    Q_OBJECT
public:
    using Ids = std::shared_ptr<const std::vector<long long>>;
    using Done = std::function<void(const Status& status, Ids ids)>;

    explicit BackgroundSort(QObject* parent = nullptr);
    ~BackgroundSort() override;  // waits for a running sort

    // Sorts on `connection` (owned from now on); `done` runs on this object's thread.
    void start(std::unique_ptr<StorageConnection> connection, LayoutPtr layout, std::vector<SortTerm> terms,
               Done done);
    // Drops the result of any sort under way.
    void cancel();
    bool running() const { return worker_.joinable(); }

private:
    struct Job {
        std::unique_ptr<StorageConnection> connection;
        LayoutPtr layout;
        std::vector<SortTerm> terms;
        Done done;
    };
    void launch(Job job);
    void finished(const Status& status, Ids ids);

    std::thread worker_;
    Done done_;                  // of the running job; empty when cancelled
    std::optional<Job> pending_; // asked for while another ran
};

}  // namespace corvell
