// PgConnection: the server engine, for several workstations sharing one
// database on a database server. One table per record file, named, shaped and
// indexed as the embedded engine's (pg_sql.h), with the same semantics: keyset
// pages that seek on the key's index, row-version change detection, a
// transaction whose locks cannot be had within 2 seconds Busy, a failed write
// inside a transaction undone alone (as the embedded engine's statements are),
// shared and exclusive use of a file by advisory locks, and bookings owned by
// a session-level advisory lock (pg_reservations.h). A lost link is
// reported by the step that finds it (a transaction then fails whole); the
// next step connects again and takes back the connection's file locks and
// bookings. Each context opens its own connection; used by one thread at a time.
#pragma once

#include "platform/pg_session.h"
#include "platform/column_sets.h"
#include "platform/storage_connection.h"

#include <QHash>
#include <QSet>
#include <map>
#include <tuple>
#include <memory>

namespace corvell {

class PgReservations;

class PgConnection final : public StorageConnection {
public:
    // How long a statement waits for another connection's lock.
    static constexpr auto kLockTimeout = "2s";

    // Connects to the server named by `connection` (a keyword/value string,
    // never shown: failures name the host and port) for the data directory
    // `dataDir`. nullptr with `status` set when it cannot connect.
    static std::unique_ptr<PgConnection> open(const QString& connection, const QString& dataDir, Status* status);
    ~PgConnection() override;

    QString dataDir() const { return dataDir_; }
    // "host:port" of the server, for messages.
    QString place() const { return place_; }
    pg::Session& session() { return session_; }
    PgReservations& reservations() { return *reservations_; }
    // Forgets every prepared statement and key check (after a table's schema changed).
    void forgetStatements();

    bool readOnly() const override { return readOnly_; }
    StorageMaintenance& maintenance() override;
    Status tableExists(const RecordLayout& layout, bool* exists) override;
    Status createTable(const RecordLayout& layout) override;
    Status checkKeys(const RecordLayout& layout) override;
    Status rebuildKeys(const RecordLayout& layout) override;
    Status lockShared(const RecordLayout& layout) override;
    Status lockExclusive(const RecordLayout& layout) override;
    void unlock(const RecordLayout& layout) override;

    Status insert(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref) override;
    Status update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                  const RecordBuffer* asRead = nullptr) override;
    Status remove(const RecordLayout& layout, const RowRef& ref) override;
    Status fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref) override;
    Status fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues, RecordBuffer* record,
                      RowRef* ref) override;
    Status readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                    bool inclusive, int limit, std::vector<Row>* rows) override;
    Status readColumns(const RecordLayout& layout, const std::vector<int>& columns, int key, Direction direction,
                       const KeyPosition* from, bool inclusive, int limit, std::vector<Row>* rows) override;
    Status maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                     long long* number) override;
    Status firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId,
                      int* key) override;
    Status count(const RecordLayout& layout, long long* records) override;
    Status sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                     std::vector<long long>* ids) override;
    Status sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms, const std::vector<int>& columns,
                      int limit, std::vector<Row>* rows) override;
    Status locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              const QString& text, Row* row, bool* found) override;
    Status sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
               const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records) override;

    Status updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       const std::vector<std::pair<int, QVariant>>& cells, long long* changed) override;
    Status removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       long long* removed) override;

    Status reserve(const RecordLayout& layout, long long id) override;
    Status endReservation(const RecordLayout& layout, long long id) override;

    Status begin() override;
    Status commit() override;
    void rollback() override;
    int transactionDepth() const override { return depth_; }

private:
    class LinkWatch;
    PgConnection(pg::Session session, QString dataDir, QString place);
    // After the session connected again: its settings, its open files' locks and its bookings' owner.
    Status restore();
    // Makes the bookings' table and token sequence, under the creation lock (a new database).
    Status makeBookingTables();
    // Lets go of the file locks unlock() could not let go of yet; the failure to report when one still cannot go.
    Status letGo();
    // Asks the server, without waiting, for the file lock of `table`; `taken` tells whether it gave it.
    Status tryFileLock(bool exclusive, const QString& table, bool* taken);
    // Runs the statement cached as `op` on `layout`'s table, prepared from `sql()` on first use.
    Status run(const RecordLayout& layout, const QString& op, const std::function<QString()>& sql,
               const pg::Params& params, pg::Result* result);
    // Runs `work` so that, inside a transaction, its failure undoes only its own
    // changes and the transaction goes on (as a failed statement does in the
    // embedded engine); outside one it runs as it is.
    Status atomically(const std::function<Status()>& work);
    // Runs the cached page statement of `layout`'s table: key `key`, direction
    // `dir`, key range `range` (-1: from an end), `inclusive`, selecting column
    // set `columns` (-1: whole records; else its number in columnSets_). Run for
    // every page, so its cache key is a few numbers, never formatted text.
    Status runPage(const RecordLayout& layout, int columns, int key, int dir, int range, bool inclusive,
                   const std::function<QString()>& sql, const pg::Params& params, pg::Result* result);
    Status pageOf(const RecordLayout& layout, const std::vector<int>* columns, int key, Direction direction,
                  const KeyPosition* from, bool inclusive, int limit, std::vector<Row>* rows);
    Status seekIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                            const QString& text, Row* row, bool* found);
    Status endBookingsInRange(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              bool othersOnly);

    pg::Session session_;
    QString dataDir_;
    QString place_;
    bool readOnly_ = false;
    int depth_ = 0;
    bool rollbackOnly_ = false;
    std::unique_ptr<StorageMaintenance> maintenance_;
    std::unique_ptr<PgReservations> reservations_;
    QHash<QString, QByteArray> statementNames_;     // layout:op -> prepared statement name
    long long statementsMade_ = 0;                  // for the next statement's name
    QHash<const RecordLayout*, LayoutPtr> layouts_;  // kept alive while their statements are cached
    using PageKey = std::tuple<const RecordLayout*, int, int, int, int, bool>;
    std::map<PageKey, QByteArray> pageNames_;        // page statement -> prepared statement name
    ColumnSets columnSets_;
    QSet<QString> keysChecked_;
    struct HeldLock {
        bool exclusive = false;
        int holders = 0;  // labels (a file and its aliases) that have the table open
    };
    std::map<QString, HeldLock> locks_;  // table -> lock while open here
    std::unique_ptr<LinkWatch> watch_;   // from the first booking, on a thread with an event loop
    struct PendingUnlock {
        QString table;
        bool exclusive = false;
    };
    std::vector<PendingUnlock> pendingUnlocks_;  // closed here, not yet let go on the server
};

}  // namespace corvell
