// MaintenanceJob: a key rebuild, a pack or (on the server engine, where the
// repair utility does not apply) a repair of one file, run on a worker thread
// over a connection of its own, so the windows stay responsive while a big
// file is rebuilt. The caller owns the connection (and the exclusive lock it
// holds) and keeps both until finished() has been emitted. Progress reaches
// the GUI thread as queued signals; cancel() makes the rebuild's next
// progress report stop it, which leaves the keys as they were. A pack cannot
// be stopped half-way: it is one transaction and ends by itself. Made and
// used on the GUI thread.
#pragma once

#include "platform/record_layout.h"
#include "platform/status.h"
#include "platform/storage_connection.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace corvell {

class MaintenanceJob final : public QObject {
    Q_OBJECT
public:
    // Repair: the storage's integrity check, then every key rebuilt (the check's
    // findings in problems()).
    enum class Work { RebuildKeys, Pack, Repair };

    // requires: `connection` is used by nobody else and outlives the job.
    MaintenanceJob(StorageConnection& connection, LayoutPtr layout, Work work, QObject* parent = nullptr);
    // Cancels and waits for the worker: nothing runs on the connection afterwards.
    ~MaintenanceJob() override;

    void start();
    // Asks a rebuild to stop at its next progress report (its first, when asked
    // before start()).
    void cancel() { cancel_.store(true); }
    bool running() const { return thread_ != nullptr; }
    // What the work ended with; valid once finished() was emitted.
    const Status& result() const { return result_; }
    // What a repair's integrity check found; empty when it found the file sound.
    const QStringList& problems() const { return problems_; }

signals:
    // A rebuild's report: the key being built (empty while the records are
    // prepared) and the part of the whole rebuild done, 0 to 100.
    void progress(const QString& key, int percent);
    void finished();

private:
    void ended();

    StorageConnection& connection_;
    LayoutPtr layout_;
    Work work_;
    std::atomic<bool> cancel_{false};
    std::unique_ptr<QThread> thread_;
    Status result_;         // written by the worker, read after it has been joined
    QStringList problems_;  // likewise
};

}  // namespace corvell
