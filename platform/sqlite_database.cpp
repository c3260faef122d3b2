#include "sqlite_database.h"

#include "platform/sqlite_error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace corvell::sqlite {

namespace {
constexpr int kFirstSleepUs = 100;   // the first sleeps are short: most locks are held for a few ms
constexpr int kLongestSleepUs = 2000;
constexpr int kLongestWaitTimeouts = 10;  // however busy the others, a call waits at most this many timeouts
}  // namespace

struct Database::BusyWait {
    explicit BusyWait(QString walPath) : wal(std::move(walPath)), random(std::random_device{}()) {}

    // What the write-ahead log looks like now: it changes with every commit of any connection.
    struct Mark {
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const Mark&) const = default;
    };
    Mark mark() const
    {
        const QFileInfo info(wal);
        return info.exists() ? Mark{info.size(), info.lastModified().toMSecsSinceEpoch()} : Mark{};
    }

    static int onBusy(void* self, int count)
    {
        auto* w = static_cast<BusyWait*>(self);
        if (count == 0) {
            w->waited.start();
            w->progressAt = 0;
            w->seen = w->mark();
        } else if (const Mark now = w->mark(); !(now == w->seen)) {
            // Another connection committed: the lock changes hands, this waiter's turn comes.
            w->seen = now;
            w->progressAt = w->waited.elapsed();
        }
        const qint64 quiet = w->waited.elapsed() - w->progressAt;
        if (quiet >= w->timeoutMs || w->waited.elapsed() >= qint64(w->timeoutMs) * kLongestWaitTimeouts)
            return 0;
        const int ceiling = std::min(kLongestSleepUs, kFirstSleepUs << std::min(count, 5));
        const int us = std::uniform_int_distribution<int>(kFirstSleepUs / 2, ceiling)(w->random);
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<qint64>(us, (w->timeoutMs - quiet) * 1000)));
        return 1;
    }

    QString wal;
    int timeoutMs = kDefaultBusyTimeoutMs;
    QElapsedTimer waited;   // since the first refusal of this wait
    qint64 progressAt = 0;  // ms into the wait when another connection last committed
    Mark seen;
    std::minstd_rand random;
};

Database::~Database() { (void)close(); }

Database::Database(Database&& other) noexcept : db_(other.db_), wait_(std::move(other.wait_)) { other.db_ = nullptr; }

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        (void)close();
        db_ = other.db_;
        wait_ = std::move(other.wait_);
        other.db_ = nullptr;
    }
    return *this;
}

Database Database::open(const QString& path, Mode mode, Status* status)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    Database d;
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &d.db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        *status = lastFailure(d.db_);
        (void)d.close();
        return d;
    }
    sqlite3_extended_result_codes(d.db_, 1);
    d.wait_ = std::make_unique<BusyWait>(path + QStringLiteral("-wal"));
    sqlite3_busy_handler(d.db_, &BusyWait::onBusy, d.wait_.get());
    *status = Status::good();
    return d;
}

Status Database::close()
{
    if (db_)
        sqlite3_busy_handler(db_, nullptr, nullptr);  // a connection kept open by a statement outlives the wait
    const int rc = db_ ? sqlite3_close_v2(db_) : SQLITE_OK;
    db_ = nullptr;
    wait_.reset();
    return statusOf(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

void Database::setBusyTimeout(int timeoutMs)
{
    if (wait_)
        wait_->timeoutMs = timeoutMs;
}

bool Database::readOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

Status Database::exec(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    return sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? Status::good() : failure();
}

Status Database::failure() const { return lastFailure(db_); }

}  // namespace corvell::sqlite
