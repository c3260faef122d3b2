#include "pg_connection.h"

#include <cmath>

#include "platform/case_fold.h"
#include "platform/pg_maintenance.h"
#include "platform/pg_reservations.h"
#include "platform/pg_sql.h"
#include "platform/sql_text.h"
#include "platform/transaction.h"

#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace corvell {

namespace {

// Layout column `c` of `record` from result column `rc` of row `i`. With
// `stored` a fresh record is read (every cell unread): a blank number is not
// written, as the cell reads so anyway, and a text that is not blank is added
// to `stored`, for the caller to store as the row's last step.
void readCell(const pg::Result& r, int i, const RecordLayout& layout, int c, int rc, RecordBuffer* record,
              std::vector<RecordBuffer::StoredText>* stored = nullptr)
{
    const FieldType t = layout.field(layout.column(c).field).type;
    if (isText(t)) {
        if (!stored)
            record->setText(c, r.text(i, rc));
        else if (const QByteArrayView text = r.utf8(i, rc); !text.isEmpty())
            stored->emplace_back(c, text);
    } else if (t == FieldType::Real) {
        const double d = r.toDouble(i, rc);
        if (!stored || d != 0 || std::signbit(d))
            record->setCell(c, d);
    } else {
        const long long n = r.toLongLong(i, rc);
        if (!stored || n != 0)
            record->setCell(c, qlonglong(n));
    }
}

// A whole record; with `stored` (emptied first) into a fresh one, as readCell() reads.
void readRow(const pg::Result& r, int i, const RecordLayout& layout, RecordBuffer* record, RowRef* ref,
             std::vector<RecordBuffer::StoredText>* stored = nullptr)
{
    if (ref) {
        ref->id = r.toLongLong(i, 0);
        ref->version = r.toLongLong(i, 1);
    }
    if (!record)
        return;
    if (stored)
        stored->clear();
    for (int c = 0; c < layout.columnCount(); ++c)
        readCell(r, i, layout, c, c + 2, record, stored);
    const int first = layout.columnCount() + 2;
    for (int m = 0; m < layout.memoCount(); ++m)
        if (!stored || r.length(i, first + m) > 0)
            record->setMemo(m, r.text(i, first + m));
    if (stored) {
        [[maybe_unused]] const bool fresh = record->setStoredTexts(*stored);  // a fresh record takes them
        Q_ASSERT(fresh);
    }
}

// The cells of `columns` (each from the next result column after _id and
// _ver) of row `i` into a fresh record; `stored` is room for its texts.
void readCells(const pg::Result& r, int i, const RecordLayout& layout, const std::vector<int>& columns,
               RecordBuffer* record, std::vector<RecordBuffer::StoredText>* stored)
{
    stored->clear();
    int rc = 2;
    for (int c : columns)
        readCell(r, i, layout, c, rc++, record, stored);
    [[maybe_unused]] const bool fresh = record->setStoredTexts(*stored);  // a fresh record takes them
    Q_ASSERT(fresh);
}

Status changedElsewhere(const QString& what)
{
    return Status::make(Status::Kind::ChangedElsewhere, 0, what);
}

Status noRange(const char* what) { return Status::make(Status::Kind::Io, 0, QString::fromLatin1(what)); }

// A whole number from the server's text of a total; nullopt beyond a long long.
std::optional<long long> wholeNumber(const QString& text)
{
    if (text.isEmpty())
        return 0;  // a NULL sum: no record
    QString t = text;
    if (const qsizetype dot = t.indexOf(u'.'); dot >= 0)
        t.truncate(dot);  // "1234.00": the cents' total is whole
    bool ok = false;
    const long long n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

}  // namespace

namespace {

// Our own settings, whatever the server's defaults: waits for locks end Busy
// after 2 s; doubles come back as their shortest exact text; notices stay
// quiet. Prepared statements keep their one generic plan, a seek on the key's
// index whatever the values: a page of a list is planned once per file, key
// and direction, and a small range never turns into a sort.
Status setUpSession(pg::Session& session)
{
    return session.exec(QStringLiteral("SET lock_timeout = '%1'; SET extra_float_digits = 1; "
                                       "SET standard_conforming_strings = on; SET client_min_messages = warning; "
                                       "SET plan_cache_mode = force_generic_plan")
                             .arg(QLatin1String(PgConnection::kLockTimeout)));
}

}  // namespace

// Notices a lost link while the connection is idle and connects again at once,
// without waiting on the server (the connection is made step by step as its
// socket is ready, so the windows never freeze on a server that is away; a
// little later again after a failure), so that the bookings of a workstation
// that is still running never look abandoned for longer than the server is
// away. Made on the thread that books, and only where that thread runs an
// event loop; a step of the owner's own meanwhile connects at once instead.
class PgConnection::LinkWatch {
public:
    explicit LinkWatch(PgConnection& owner) : owner_(owner)
    {
        retry_.setSingleShot(true);
        QObject::connect(&retry_, &QTimer::timeout, [this] { start(); });
        watch();
    }
    ~LinkWatch() { drop(); }

    // Watches the idle session's socket (a new one after each reconnect).
    void watch()
    {
        retry_.stop();
        retry_.setInterval(kFirstRetryMs);
        listen(QSocketNotifier::Read, [this] {
            if (owner_.session_.checkIdleLink()) {
                drop();
                start();
            }
        });
    }

private:
    // A notifier is never deleted while it signals: it goes once control is back in the event loop.
    void drop()
    {
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
    }
    void listen(QSocketNotifier::Type type, const std::function<void()>& ready)
    {
        drop();
        const int fd = owner_.session_.socket();
        if (fd < 0) {
            retry_.start();
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(qintptr(fd), type);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, ready);
    }
    void start()
    {
        pg::Session& session = owner_.session_;
        // Inside a transaction the owner's next step reports the loss; the link is made again after it.
        if (owner_.depth_ > 0 || session.transactionLost()) {
            retry_.start();
            return;
        }
        if (!session.linkLost()) {
            watch();  // connected again meanwhile by a step of the owner's
            return;
        }
        // Each try waits longer after the last (a name lookup may take a moment), up to half a minute.
        retry_.setInterval(std::min(retry_.interval() * 2, kLastRetryMs));
        if (!session.reconnectStart()) {
            retry_.start();
            return;
        }
        advance(pg::Session::Poll::Write);
    }
    void advance(pg::Session::Poll wanted)
    {
        listen(wanted == pg::Session::Poll::Read ? QSocketNotifier::Read : QSocketNotifier::Write, [this] {
            switch (owner_.session_.reconnectPoll()) {
            case pg::Session::Poll::Read: advance(pg::Session::Poll::Read); break;
            case pg::Session::Poll::Write: advance(pg::Session::Poll::Write); break;
            case pg::Session::Poll::Done:
                drop();
                // restore() watches the new socket.
                if (!owner_.session_.reconnectFinish().ok())
                    retry_.start();
                break;
            case pg::Session::Poll::Failed: drop(); retry_.start(); break;
            case pg::Session::Poll::Superseded: watch(); break;
            }
        });
    }

    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLastRetryMs = 30000;

    PgConnection& owner_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

std::unique_ptr<PgConnection> PgConnection::open(const QString& connection, const QString& dataDir, Status* status)
{
    pg::Session session = pg::Session::connect(connection, status);
    if (!session.isOpen())
        return nullptr;
    if (Status s = setUpSession(session); !s.ok()) {
        *status = s;
        return nullptr;
    }
    std::unique_ptr<PgConnection> c(new PgConnection(std::move(session), dataDir, pg::Session::placeOf(connection)));
    pg::Result r;
    if (Status s = c->session_.exec(QStringLiteral("SELECT current_setting('transaction_read_only'), "
                                                   "to_regclass('\"_reservations\"') IS NOT NULL "
                                                   "AND to_regclass('\"_reservation_owners\"') IS NOT NULL "
                                                   "AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = "
                                                   "to_regclass('\"_reservations\"') AND attname = 'version' "
                                                   "AND NOT attisdropped)"),
                                    {}, &r);
        !s.ok()) {
        *status = s;
        return nullptr;
    }
    c->readOnly_ = r.text(0, 0) == QLatin1String("on");
    // The bookings' table is made once, by the first workstation on a new
    // database (or brought to the versioned bookings of this release), one at
    // a time; every later connection only looks.
    if (!c->readOnly_ && r.text(0, 1) != QLatin1String("t")) {
        if (Status s = c->makeBookingTables(); !s.ok()) {
            // Without the right to create tables the database may still be read and written.
            if (!s.is(Status::Kind::ReadOnly) && !s.driverText().contains(QLatin1String("42501"))) {
                *status = s;
                return nullptr;
            }
        }
    }
    *status = Status::good();
    return c;
}

PgConnection::PgConnection(pg::Session session, QString dataDir, QString place)
    : session_(std::move(session)), dataDir_(std::move(dataDir)), place_(std::move(place)),
      reservations_(std::make_unique<PgReservations>(session_))
{
    maintenance_ = std::make_unique<PgMaintenance>(session_, dataDir_, reservations_.get(), [this] { forgetStatements(); });
    session_.setRestore([this] { return restore(); });
}

Status PgConnection::makeBookingTables()
{
    if (Status s = session_.exec(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(%1, %2)")
                                     .arg(pgsql::kCreateLockClass)
                                     .arg(pgsql::fileLockKey(QStringLiteral("_reservations"))));
        !s.ok()) {
        (void)session_.rollback();
        return s;
    }
    Status s = reservations_->prepare();
    if (s.ok())
        s = session_.exec(QStringLiteral("COMMIT"));
    if (!s.ok())
        (void)session_.exec(QStringLiteral("ROLLBACK"));
    return s;
}

Status PgConnection::letGo()
{
    // Inside a failed transaction nothing runs: the locks go once it has ended.
    while (!pendingUnlocks_.empty() && !session_.transactionFailed() && !session_.transactionLost()) {
        const PendingUnlock u = pendingUnlocks_.front();  // a reconnect on the way empties the list
        const Status s = session_.exec(u.exclusive ? QStringLiteral("SELECT pg_advisory_unlock($1, $2)")
                                                   : QStringLiteral("SELECT pg_advisory_unlock_shared($1, $2)"),
                                       {pgsql::kFileLockClass, pgsql::fileLockKey(u.table)});
        if (!s.ok()) {
            if (session_.linkLost()) {
                // The server let go of every lock with the session.
                pendingUnlocks_.clear();
                return Status::good();
            }
            return Status::make(s.kind(), 0,
                                QStringLiteral("The file %1 could not be let go on the server: %2")
                                    .arg(u.table, s.driverText()));
        }
        if (!pendingUnlocks_.empty())
            pendingUnlocks_.erase(pendingUnlocks_.begin());
    }
    return Status::good();
}

Status PgConnection::restore()
{
    pendingUnlocks_.clear();  // the old session's locks went with it
    if (Status s = setUpSession(session_); !s.ok())
        return s;
    // The files this connection has open, as it had them.
    for (const auto& [table, lock] : locks_) {
        bool taken = false;
        if (Status s = tryFileLock(lock.exclusive, table, &taken); !s.ok())
            return s;
        if (!taken)
            return Status::make(Status::Kind::Locked, 0,
                                QStringLiteral("The connection to the database server was lost, and meanwhile another "
                                               "workstation opened %1 for maintenance")
                                    .arg(table));
    }
    // The bookings this connection made are its own again.
    if (Status s = reservations_->resume(); !s.ok())
        return s;
    if (watch_)
        watch_->watch();
    return Status::good();
}

PgConnection::~PgConnection()
{
    watch_.reset();
    if (depth_ > 0)
        (void)session_.rollback();
    maintenance_.reset();
    reservations_.reset();
}

StorageMaintenance& PgConnection::maintenance() { return *maintenance_; }

void PgConnection::forgetStatements()
{
    (void)session_.dropPrepared();
    statementNames_.clear();
    pageNames_.clear();
    layouts_.clear();
    keysChecked_.clear();
}

Status PgConnection::run(const RecordLayout& layout, const QString& op, const std::function<QString()>& sql,
                         const pg::Params& params, pg::Result* result)
{
    const QString key = QString::number(quintptr(&layout), 16) + u':' + op;
    auto it = statementNames_.constFind(key);
    if (it == statementNames_.cend()) {
        // Names are never reused: the session may still hold a statement of a forgotten name.
        it = statementNames_.insert(key, "c" + QByteArray::number(++statementsMade_));
        if (!layouts_.contains(&layout))
            layouts_.insert(&layout, layout.shared_from_this());
    }
    // The text is made only for the first use: the session keeps the statement prepared.
    return session_.execPrepared(*it, sql, params, result);
}

Status PgConnection::runPage(const RecordLayout& layout, int columns, int key, int dir, int range, bool inclusive,
                             const std::function<QString()>& sql, const pg::Params& params, pg::Result* result)
{
    const PageKey k{&layout, columns, key, dir, range, inclusive};
    auto it = pageNames_.find(k);
    if (it == pageNames_.end()) {
        it = pageNames_.emplace(k, "c" + QByteArray::number(++statementsMade_)).first;
        if (!layouts_.contains(&layout))
            layouts_.insert(&layout, layout.shared_from_this());
    }
    return session_.execPrepared(it->second, sql, params, result);
}


Status PgConnection::atomically(const std::function<Status()>& work)
{
    if (depth_ == 0)
        return work();
    // The savepoint travels with the work's first statement and its release
    // with the next one after it: no round trip of their own.
    session_.defer(QStringLiteral("SAVEPOINT corvell_write"));
    const Status s = work();
    if (!s.ok()) {
        (void)session_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT corvell_write; RELEASE SAVEPOINT corvell_write"));
        return s;
    }
    session_.defer(QStringLiteral("RELEASE SAVEPOINT corvell_write"));
    return s;
}

// ---------------------------------------------------------------- files

Status PgConnection::tableExists(const RecordLayout& layout, bool* exists)
{
    pg::Result r;
    if (Status s = session_.execPrepared("table_exists", pgsql::tableExists(), {layout.tableName()}, &r); !s.ok())
        return s;
    *exists = r.rows() > 0;
    return Status::good();
}

Status PgConnection::createTable(const RecordLayout& layout)
{
    if (readOnly_)
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("The database server gives read access only"));
    Transaction t(*this);
    if (Status s = t.begin(); !s.ok())
        return s;
    // Another workstation creating the same table waits here for this one, then finds it.
    if (Status s = session_.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1, $2)"),
                                 {pgsql::kCreateLockClass, pgsql::fileLockKey(layout.tableName())});
        !s.ok())
        return s;
    bool exists = false;
    if (Status s = tableExists(layout, &exists); !s.ok())
        return s;
    if (!exists)
        for (const QString& sql : pgsql::schema(layout))
            if (Status s = session_.exec(sql); !s.ok())
                return s;
    return t.commit();
}

Status PgConnection::checkKeys(const RecordLayout& layout)
{
    if (keysChecked_.contains(layout.tableName()))
        return Status::good();
    pg::Result r;
    if (Status s = session_.execPrepared("indexes_of", pgsql::indexesOf(), {layout.tableName()}, &r); !s.ok())
        return s;
    std::vector<pgsql::IndexShape> found;
    for (int i = 0; i < r.rows(); ++i)
        found.push_back({r.text(i, 0), r.text(i, 1) == QLatin1String("t"),
                         r.text(i, 2).split(QChar(0x1f), Qt::SkipEmptyParts)});
    std::vector<pgsql::IndexShape> expected = pgsql::indexShapes(layout);
    auto byName = [](const pgsql::IndexShape& a, const pgsql::IndexShape& b) { return a.name < b.name; };
    std::sort(found.begin(), found.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    if (found != expected)
        return Status::make(Status::Kind::DamagedKeys, 0, QStringLiteral("The keys differ from the file's declaration"));
    keysChecked_.insert(layout.tableName());
    return Status::good();
}

Status PgConnection::rebuildKeys(const RecordLayout& layout)
{
    Transaction t(*this);
    if (Status s = t.begin(); !s.ok())
        return s;
    pg::Result r;
    if (Status s = session_.exec(pgsql::indexesOf(), {layout.tableName()}, &r); !s.ok())
        return s;
    for (int i = 0; i < r.rows(); ++i)
        if (Status s = session_.exec(QStringLiteral("DROP INDEX %1").arg(sql::quotedName(r.text(i, 0)))); !s.ok())
            return s;
    const QStringList schema = pgsql::schema(layout);
    for (qsizetype i = 1; i < schema.size(); ++i)
        if (Status s = session_.exec(schema[i]); !s.ok())
            return s;
    if (Status s = t.commit(); !s.ok())
        return s;
    keysChecked_.remove(layout.tableName());
    return Status::good();
}

Status PgConnection::tryFileLock(bool exclusive, const QString& table, bool* taken)
{
    const QByteArray name = exclusive ? "lock_exclusive" : "lock_shared";
    const QString sql = exclusive ? QStringLiteral("SELECT pg_try_advisory_lock($1, $2)")
                                  : QStringLiteral("SELECT pg_try_advisory_lock_shared($1, $2)");
    pg::Result r;
    if (Status s = session_.execPrepared(name, sql, {pgsql::kFileLockClass, pgsql::fileLockKey(table)}, &r); !s.ok())
        return s;
    *taken = r.text(0, 0) == QLatin1String("t");
    return Status::good();
}

Status PgConnection::lockShared(const RecordLayout& layout)
{
    // A file and its alias files share one table and so one lock: count the holders.
    auto it = locks_.find(layout.tableName());
    if (it != locks_.end()) {
        ++it->second.holders;
        return Status::good();
    }
    if (Status s = letGo(); !s.ok())
        return s;
    bool taken = false;
    if (Status s = tryFileLock(false, layout.tableName(), &taken); !s.ok())
        return s;
    if (!taken)
        return Status::make(Status::Kind::Locked, 0, QStringLiteral("The file is open for maintenance elsewhere"));
    locks_[layout.tableName()] = {false, 1};
    return Status::good();
}

Status PgConnection::lockExclusive(const RecordLayout& layout)
{
    // Locks of one session never conflict on the server: this connection's own
    // open of the file refuses the exclusive use here, as any other holder would.
    if (locks_.count(layout.tableName()))
        return Status::make(Status::Kind::Locked, 0, QStringLiteral("The file is open"));
    if (Status s = letGo(); !s.ok())
        return s;
    bool taken = false;
    if (Status s = tryFileLock(true, layout.tableName(), &taken); !s.ok())
        return s;
    if (!taken)
        return Status::make(Status::Kind::Locked, 0, QStringLiteral("The file is open elsewhere"));
    locks_[layout.tableName()] = {true, 1};
    return Status::good();
}

void PgConnection::unlock(const RecordLayout& layout)
{
    auto it = locks_.find(layout.tableName());
    if (it == locks_.end() || --it->second.holders > 0)
        return;
    pendingUnlocks_.push_back({layout.tableName(), it->second.exclusive});
    locks_.erase(it);
    // A lock that cannot be let go now (inside a failed transaction, say) is
    // tried again on the next step and after the transaction ends; a failure
    // then is that step's failure.
    (void)letGo();
}

// ---------------------------------------------------------------- records

Status PgConnection::insert(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref)
{
    pg::Params params;
    for (const sql::Slot& slot : sql::insertSlots(layout))
        params.push_back(sql::slotValue(slot, record));
    pg::Result r;
    if (Status s = atomically([&] { return run(layout, QStringLiteral("insert"), [&] { return pgsql::insertRecord(layout); }, params, &r); });
        !s.ok())
        return s;
    ref->id = r.toLongLong(0, 0);
    ref->version = 1;
    return Status::good();
}

Status PgConnection::update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                            const RecordBuffer* asRead)
{
    const int total = layout.columnCount() + layout.memoCount();
    std::vector<bool> written(size_t(total), true);
    QString mask(total, u'1');
    if (asRead) {
        for (int c = 0; c < layout.columnCount(); ++c)
            written[size_t(c)] = record.cell(c) != asRead->cell(c);
        for (int m = 0; m < layout.memoCount(); ++m)
            written[size_t(layout.columnCount() + m)] = record.memo(m) != asRead->memo(m);
        for (int i = 0; i < total; ++i)
            mask[i] = written[size_t(i)] ? u'1' : u'0';
    }
    pg::Params params;
    for (const sql::Slot& slot : sql::updateSlots(layout, written))
        params.push_back(sql::slotValue(slot, record));
    params.push_back(ref->id);
    params.push_back(ref->version);
    pg::Result r;
    const Status s = atomically([&]() -> Status {
        // Ended before the rewrite, in the same transaction (see SqliteConnection::update()).
        if (Status ended = reservations_->endOthers(layout.tableName(), ref->id, PgReservations::Send::WithNext);
            !ended.ok())
            return ended;
        return run(layout, QStringLiteral("update:") + mask,
                   [&] { return pgsql::dollars(sql::updateRecord(layout, written).sql); }, params, &r);
    });
    if (!s.ok())
        return s;
    if (r.affected() == 0)
        return changedElsewhere(QStringLiteral("The record was changed by another station"));
    ++ref->version;
    return Status::good();
}

Status PgConnection::remove(const RecordLayout& layout, const RowRef& ref)
{
    pg::Result r;
    const Status s = atomically([&]() -> Status {
        // A booking must never outlive its record.
        if (Status ended = reservations_->end(layout.tableName(), ref.id, PgReservations::Send::WithNext); !ended.ok())
            return ended;
        return run(layout, QStringLiteral("delete"), [&] { return pgsql::dollars(sql::deleteRecord(layout)); },
                   {ref.id, ref.version}, &r);
    });
    if (!s.ok())
        return s;
    if (r.affected() == 0)
        return changedElsewhere(QStringLiteral("The record was changed or deleted by another station"));
    return Status::good();
}

Status PgConnection::fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref)
{
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("row"), [&] { return pgsql::dollars(sql::selectRow(layout)); }, {id}, &r);
        !s.ok())
        return s;
    if (r.rows() == 0)
        return Status::make(Status::Kind::NotFound);
    readRow(r, 0, layout, record, ref);
    return Status::good();
}

Status PgConnection::fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues,
                                RecordBuffer* record, RowRef* ref)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    pg::Params params;
    for (size_t i = 0; i + 1 < terms.size(); ++i)
        params.push_back(sql::termValue(terms[i], keyValues.cell(terms[i].column)));
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("fetch:%1").arg(key), [&] { return pgsql::fetchByKey(layout, key); },
                       params, &r);
        !s.ok())
        return s;
    if (r.rows() == 0)
        return Status::make(Status::Kind::NotFound);
    readRow(r, 0, layout, record, ref);
    return Status::good();
}

Status PgConnection::readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                              bool inclusive, int limit, std::vector<Row>* rows)
{
    return pageOf(layout, nullptr, key, direction, from, inclusive, limit, rows);
}

Status PgConnection::readColumns(const RecordLayout& layout, const std::vector<int>& columns, int key,
                                 Direction direction, const KeyPosition* from, bool inclusive, int limit,
                                 std::vector<Row>* rows)
{
    const std::vector<int> read = narrowColumns(layout, columns, key);
    return pageOf(layout, &read, key, direction, from, inclusive, limit, rows);
}

Status PgConnection::pageOf(const RecordLayout& layout, const std::vector<int>* columns, int key,
                            Direction direction, const KeyPosition* from, bool inclusive, int limit,
                            std::vector<Row>* rows)
{
    rows->clear();
    if (limit <= 0)
        return Status::good();
    rows->reserve(size_t(std::min(limit, 256)));  // a screen or a page, without regrowing
    const LayoutPtr shared = layout.shared_from_this();
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    const RecordBuffer::CellMapPtr cellMap = columns ? RecordBuffer::cellMapFor(layout, *columns) : nullptr;
    const int dir = direction == Direction::Forward ? 0 : 1;
    const int set = columns ? columnSets_.numberOf(*columns) : -1;
    std::vector<RecordBuffer::StoredText> stored;
    auto collect = [&](const pg::Result& r) {
        for (int i = 0; i < r.rows(); ++i) {
            // Every cell of a whole record is read; a narrow row's others stay unread (blank).
            rows->push_back(Row{RecordBuffer::unread(shared, cellMap), {r.toLongLong(i, 0), r.toLongLong(i, 1)}});
            if (columns)
                readCells(r, i, layout, *columns, &rows->back().record, &stored);
            else
                readRow(r, i, layout, &rows->back().record, nullptr, &stored);
        }
    };
    if (!from) {
        pg::Result r;
        if (Status s = runPage(layout, set, key, dir, -1, false,
                               [&] { return pgsql::edgePage(layout, key, direction, columns); }, {limit}, &r);
            !s.ok())
            return s;
        collect(r);
        return Status::good();
    }
    // From the most specific range to the widest, each a range seek on the
    // index (see SqliteConnection::pageOf()).
    const bool everyId = inclusive && terms.size() > 1
                         && (direction == Direction::Forward ? from->id <= 0
                                                             : from->id == std::numeric_limits<long long>::max());
    const int first = int(terms.size()) - (everyId ? 2 : 1);
    for (int j = first; j >= 0 && int(rows->size()) < limit; --j) {
        const bool inc = inclusive && j == first;
        pg::Params params;
        params.reserve(size_t(j) + 2);
        for (int i = 0; i <= j; ++i) {
            if (terms[size_t(i)].column < 0)
                params.push_back(from->id);
            else
                params.push_back(sql::termValue(terms[size_t(i)], from->values[size_t(i)]));
        }
        params.push_back(limit - int(rows->size()));
        pg::Result r;
        if (Status s = runPage(layout, set, key, dir, j, inc,
                               [&] { return pgsql::page(layout, key, size_t(j), direction, inc, columns); }, params,
                               &r);
            !s.ok())
            return s;
        collect(r);
    }
    return Status::good();
}

Status PgConnection::maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                               long long* number)
{
    // Inside a transaction the largest number is read to number a record: one
    // numbering transaction per file at a time, so that the next reads the
    // number this one commits (as the embedded engine's write lock gives)
    // instead of clashing with it again and again. A wait past the lock
    // timeout ends Busy.
    // (The lock travels with the read; a timeout waiting for it is the read's failure.)
    if (depth_ > 0)
        session_.deferPrepared("numbering_lock", QStringLiteral("SELECT pg_advisory_xact_lock($1, $2)"),
                               {pgsql::kNumberingLockClass, pgsql::fileLockKey(layout.tableName())});
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    pg::Params params;
    for (int i = 0; i < component; ++i)
        params.push_back(sql::termValue(terms[size_t(i)], group.cell(terms[size_t(i)].column)));
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("max:%1:%2").arg(key).arg(component),
                       [&] { return pgsql::maxNumber(layout, key, component); }, params, &r);
        !s.ok())
        return s;
    *number = r.rows() > 0 ? r.toLongLong(0, 0) : 0;
    return Status::good();
}

Status PgConnection::firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId, int* key)
{
    *key = -1;
    for (int k = 0; k < layout.keyCount(); ++k) {
        if (!layout.decl().keys[k].unique)
            continue;
        const std::vector<sql::Term> terms = sql::keyTerms(layout, k);
        pg::Params params;
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            params.push_back(sql::termValue(terms[i], record.cell(terms[i].column)));
        params.push_back(ignoreId);
        pg::Result r;
        if (Status s = run(layout, QStringLiteral("clash:%1").arg(k), [&] { return pgsql::dollars(sql::clash(layout, k)); },
                           params, &r);
            !s.ok())
            return s;
        if (r.rows() > 0) {
            *key = k;
            return Status::good();
        }
    }
    return Status::good();
}

Status PgConnection::count(const RecordLayout& layout, long long* records)
{
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("count"), [&] { return sql::count(layout); }, {}, &r); !s.ok())
        return s;
    *records = r.toLongLong(0, 0);
    return Status::good();
}

Status PgConnection::sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                               std::vector<long long>* ids)
{
    ids->clear();
    // Columns and directions come from the layout and flags only, never from user text.
    if (const QString sql = pgsql::sortedIds(layout, terms); !sql.isEmpty()) {
        pg::Result r;
        if (Status s = run(layout, QStringLiteral("sorted:") + sql, [&] { return sql; }, {}, &r); !s.ok())
            return s;
        ids->reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            ids->push_back(r.toLongLong(i, 0));
        return Status::good();
    }
    // A text column compared without regard to case that has no fold column:
    // the server cannot fold as we do, so the values are folded and sorted here,
    // text by its UTF-8 bytes as the server's "C" order and the embedded engine compare.
    QStringList cols{QStringLiteral("_id")};
    for (const SortTerm& t : terms)
        cols << sql::quotedName(layout.column(t.column).sqlName);
    pg::Result r;
    if (Status s = session_.exec(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(u','), sql::quotedName(layout.tableName())),
                                 {}, &r);
        !s.ok())
        return s;
    struct Entry {
        long long id;
        std::vector<QVariant> keys;
    };
    std::vector<Entry> entries(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
        entries[size_t(i)].id = r.toLongLong(i, 0);
        for (size_t k = 0; k < terms.size(); ++k) {
            const FieldType type = layout.field(layout.column(terms[k].column).field).type;
            QVariant v;
            if (isText(type))
                v = (terms[k].nocase ? foldCase(r.text(i, int(k) + 1)) : r.text(i, int(k) + 1)).toUtf8();
            else if (type == FieldType::Real)
                v = r.toDouble(i, int(k) + 1);
            else
                v = qlonglong(r.toLongLong(i, int(k) + 1));
            entries[size_t(i)].keys.push_back(std::move(v));
        }
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        for (size_t k = 0; k < terms.size(); ++k) {
            const QPartialOrdering order = QVariant::compare(a.keys[k], b.keys[k]);
            if (order == QPartialOrdering::Equivalent)
                continue;
            const bool less = order == QPartialOrdering::Less;
            return terms[k].descending ? !less : less;
        }
        return a.id < b.id;
    });
    ids->reserve(entries.size());
    for (const Entry& e : entries)
        ids->push_back(e.id);
    return Status::good();
}

Status PgConnection::sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                const std::vector<int>& columns, int limit, std::vector<Row>* rows)
{
    rows->clear();
    if (limit <= 0)
        return Status::good();
    const std::vector<int> read = narrowColumns(layout, columns);
    const LayoutPtr shared = layout.shared_from_this();
    const RecordBuffer::CellMapPtr cellMap = RecordBuffer::cellMapFor(layout, read);
    std::vector<RecordBuffer::StoredText> stored;
    auto collect = [&](const pg::Result& r, int i) {
        Row row{RecordBuffer::unread(shared, cellMap), {r.toLongLong(i, 0), r.toLongLong(i, 1)}};
        readCells(r, i, layout, read, &row.record, &stored);
        return row;
    };
    // Columns and directions come from the layout and flags only, never from user text.
    if (const QString sql = pgsql::sortedPage(layout, terms, read); !sql.isEmpty()) {
        pg::Result r;
        if (Status s = run(layout, QStringLiteral("sortedPage:") + sql, [&] { return sql; }, {limit}, &r); !s.ok())
            return s;
        rows->reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            rows->push_back(collect(r, i));
        return Status::good();
    }
    // Text compared without case on a column without a fold column is folded
    // here, not by the server: the same client-side sort as sortedIds(), then
    // the first screen's rows read by identity.
    std::vector<long long> ids;
    if (Status s = sortedIds(layout, terms, &ids); !s.ok())
        return s;
    if (ids.size() > size_t(limit))
        ids.resize(size_t(limit));
    if (ids.empty())
        return Status::good();
    QStringList list;
    for (long long id : ids)
        list << QString::number(id);
    const QString sql = pgsql::rowsById(layout, read);
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("rowsById:") + sql, [&] { return sql; },
                       {QStringLiteral("{%1}").arg(list.join(u','))}, &r);
        !s.ok())
        return s;
    QHash<long long, int> at;
    for (int i = 0; i < r.rows(); ++i)
        at.insert(r.toLongLong(i, 0), i);
    for (long long id : ids)
        if (const auto it = at.constFind(id); it != at.constEnd())
            rows->push_back(collect(r, *it));
    return Status::good();
}

// ---------------------------------------------------------------- set writes

Status PgConnection::endBookingsInRange(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                        bool othersOnly)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    pg::Params params;
    for (size_t i = 0; i < leading.size(); ++i)
        params.push_back(sql::termValue(terms[i], leading[i]));
    return reservations_->endSelected(layout.tableName(), pgsql::dollars(sql::idsInRange(layout, key, leading.size(), 3)),
                                      othersOnly, params);
}

Status PgConnection::updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                 const std::vector<std::pair<int, QVariant>>& cells, long long* changed)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size() || cells.empty())
        return noRange("No key range to write");
    std::vector<int> columns;
    QStringList op{QStringLiteral("update-range:%1:%2").arg(key).arg(leading.size())};
    for (const auto& [column, cell] : cells) {
        columns.push_back(column);
        op << QString::number(column);
    }
    pg::Params params;
    for (size_t n = 0; n < leading.size(); ++n)
        params.push_back(sql::termValue(terms[n], leading[n]));
    std::vector<bool> written(size_t(layout.columnCount() + layout.memoCount()), false);
    for (int c : columns)
        written[size_t(c)] = true;
    for (const sql::Slot& slot : sql::updateSlots(layout, written)) {
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == slot.index; });
        params.push_back(slot.kind == sql::Slot::Kind::Fold ? sql::foldedValue(it->second) : it->second);
    }
    pg::Result r;
    const Status s = atomically([&]() -> Status {
        // As in update(): the bookings end first, while the range still selects the records.
        if (Status ended = endBookingsInRange(layout, key, leading, true); !ended.ok())
            return ended;
        return run(layout, op.join(u','),
                   [&] { return pgsql::dollars(sql::updateRange(layout, key, leading.size(), columns).sql); }, params, &r);
    });
    if (!s.ok())
        return s;
    if (changed)
        *changed = r.affected();
    return Status::good();
}

Status PgConnection::removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                 long long* removed)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size())
        return noRange("No key range to write");
    pg::Params params;
    for (size_t i = 0; i < leading.size(); ++i)
        params.push_back(sql::termValue(terms[i], leading[i]));
    pg::Result r;
    const Status s = atomically([&]() -> Status {
        if (Status ended = endBookingsInRange(layout, key, leading, false); !ended.ok())
            return ended;
        return run(layout, QStringLiteral("delete-range:%1:%2").arg(key).arg(leading.size()),
                   [&] { return pgsql::dollars(sql::deleteRange(layout, key, leading.size())); }, params, &r);
    });
    if (!s.ok())
        return s;
    if (removed)
        *removed = r.affected();
    return Status::good();
}

// ---------------------------------------------------------------- locating without regard to case

Status PgConnection::locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                        const QString& text, Row* row, bool* found)
{
    *found = false;
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    const size_t component = leading.size();
    if (component + 1 >= terms.size())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("No key component to locate on"));
    if (sql::locatedComponent(layout, key) == int(component))
        return seekIgnoringCase(layout, key, leading, text, row, found);
    // Any other key's index orders the component case by case: the range is
    // walked in key order, reading only the identity and the component.
    pg::Params params;
    for (size_t i = 0; i < component; ++i)
        params.push_back(sql::termValue(terms[i], leading[i]));
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("locate:%1:%2").arg(key).arg(component), [&] {
            QStringList where;
            for (size_t i = 0; i < component; ++i)
                where << QStringLiteral("%1 = $%2").arg(terms[i].expr).arg(i + 1);
            QStringList order;
            for (const sql::Term& t : pgsql::orderTerms(layout, key))
                order << t.expr + QStringLiteral(" ASC");
            return QStringLiteral("SELECT _id, %1 FROM %2%3 ORDER BY %4")
                .arg(sql::quotedName(layout.column(terms[component].column).sqlName), sql::quotedName(layout.tableName()),
                     where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                     order.join(u','));
        }, params, &r);
        !s.ok())
        return s;
    const QString wanted = foldCase(text);
    QString best;
    long long bestId = 0;
    for (int i = 0; i < r.rows(); ++i) {
        const QString value = foldCase(r.text(i, 1));
        if (value >= wanted && (bestId == 0 || value < best)) {
            best = value;
            bestId = r.toLongLong(i, 0);
        }
    }
    if (bestId == 0)
        return Status::good();
    if (Status s = fetchRow(layout, bestId, &row->record, &row->ref); !s.ok())
        return s;
    *found = true;
    return Status::good();
}

Status PgConnection::seekIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                      const QString& text, Row* row, bool* found)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    pg::Params params;
    for (size_t i = 0; i < leading.size(); ++i)
        params.push_back(sql::termValue(terms[i], leading[i]));
    params.push_back(sql::foldedValue(text));
    pg::Result r;
    if (Status s = run(layout, QStringLiteral("seek-nocase:%1").arg(key), [&] { return pgsql::locate(layout, key); },
                       params, &r);
        !s.ok())
        return s;
    if (r.rows() == 0)
        return Status::good();
    readRow(r, 0, layout, &row->record, &row->ref);
    *found = true;
    return Status::good();
}

// ---------------------------------------------------------------- sums

Status PgConnection::sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                         const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records)
{
    const std::vector<sql::Term> terms = sql::keyTerms(layout, key);
    if (key < 0 || leading.empty() || leading.size() + 1 > terms.size())
        return noRange("No key range to sum over");
    QStringList op{QStringLiteral("sum:%1:%2").arg(key).arg(leading.size())};
    for (int f : fields)
        op << QString::number(f);
    pg::Params params;
    for (size_t i = 0; i < leading.size(); ++i)
        params.push_back(sql::termValue(terms[i], leading[i]));
    pg::Result r;
    if (Status s = run(layout, op.join(u','), [&] { return pgsql::sum(layout, key, leading.size(), fields); }, params, &r);
        !s.ok())
        return s;
    int flag = int(fields.size()) + 1;
    std::vector<Decimal> out;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDecl& f = layout.field(fields[i]);
        const int places = f.type == FieldType::Decimal ? f.places : f.type == FieldType::Real ? 2 : 0;
        if (f.type == FieldType::Real && r.text(0, flag++) == QLatin1String("t"))
            return Status::make(Status::Kind::Io, 0, QStringLiteral("a money amount that is not a number or too large"));
        const std::optional<long long> units = wholeNumber(r.text(0, int(i) + 1));
        if (!units)
            return Status::make(Status::Kind::Io, 0, QStringLiteral("integer overflow"));
        out.push_back(Decimal::fromUnits(*units, places));
    }
    if (records)
        *records = r.toLongLong(0, 0);
    *totals = std::move(out);
    return Status::good();
}

// ---------------------------------------------------------------- reservations

// Inside a transaction a booking's statement goes with the next statement or
// the commit: its callers give the whole transaction up when it fails, so it
// needs neither a round trip nor a savepoint of its own.
Status PgConnection::reserve(const RecordLayout& layout, long long id)
{
    // A workstation with bookings notices a lost link at once (LinkWatch).
    if (!watch_ && QThread::currentThread()->eventDispatcher())
        watch_ = std::make_unique<LinkWatch>(*this);
    return reservations_->reserve(layout.tableName(), id,
                                  depth_ > 0 ? PgReservations::Send::WithNext : PgReservations::Send::Now);
}

Status PgConnection::endReservation(const RecordLayout& layout, long long id)
{
    return reservations_->end(layout.tableName(), id,
                              depth_ > 0 ? PgReservations::Send::WithNext : PgReservations::Send::Now);
}

// ---------------------------------------------------------------- transactions

Status PgConnection::begin()
{
    if (depth_ > 0) {
        ++depth_;
        return Status::good();
    }
    if (Status s = letGo(); !s.ok())
        return s;
    if (Status s = session_.begin(); !s.ok())
        return s;
    depth_ = 1;
    rollbackOnly_ = false;
    return Status::good();
}

Status PgConnection::commit()
{
    if (depth_ == 0)
        return Status::good();
    if (--depth_ > 0)
        return Status::good();
    if (rollbackOnly_ || session_.transactionFailed()) {
        (void)session_.rollback();
        rollbackOnly_ = false;
        (void)letGo();
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The transaction was rolled back"));
    }
    const Status s = session_.commit();
    if (!s.ok() && session_.inTransaction())
        (void)session_.rollback();
    // The save's outcome stands; a lock that still cannot go is the next step's failure.
    (void)letGo();
    return s;
}

void PgConnection::rollback()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        rollbackOnly_ = true;  // the outer transaction must not commit half the work
        return;
    }
    (void)session_.rollback();
    rollbackOnly_ = false;
    (void)letGo();  // a failure stays pending, for the next step to report
}

}  // namespace corvell
