#include "shell/maintenance/maintenance_job.h"

namespace corvell {

MaintenanceJob::MaintenanceJob(StorageConnection& connection, LayoutPtr layout, Work work, QObject* parent)
    : QObject(parent), connection_(connection), layout_(std::move(layout)), work_(work)
{
}

MaintenanceJob::~MaintenanceJob()
{
    if (thread_) {
        cancel();
        thread_->wait();
    }
}

void MaintenanceJob::start()
{
    Q_ASSERT(!thread_);
    thread_.reset(QThread::create([this] {
        if (work_ == Work::Pack) {
            result_ = connection_.maintenance().pack(*layout_);
            return;
        }
        if (work_ == Work::Repair) {
            IntegrityReport report;
            const Status checked = connection_.maintenance().checkIntegrity(*layout_, &report);
            problems_ = report.problems;
            // Damage is what the rebuild is for; any other failure stops the repair.
            if (!checked.ok() && !checked.is(Status::Kind::DamagedKeys)) {
                result_ = checked;
                return;
            }
        }
        result_ = connection_.maintenance().rebuildKeys(*layout_, [this](const QString& key, int percent) {
            if (cancel_.load())
                return false;
            emit progress(key, percent);  // queued to the GUI thread
            return true;
        });
    }));
    // Emitted on the worker; the job, which lives on the GUI thread, takes it there.
    connect(thread_.get(), &QThread::finished, this, &MaintenanceJob::ended, Qt::QueuedConnection);
    thread_->start();
}

void MaintenanceJob::ended()
{
    if (!thread_)
        return;
    thread_->wait();
    thread_.reset();
    emit finished();
}

}  // namespace corvell
