// SqliteConnection: the embedded storage engine. One SQLite database
// ("Corvell.db") in the data directory holds one table per record file; keys
// are indexes, ordered reads are keyset pages over them, and every write
// checks the row version it read. Each context opens its own connection; a
// connection may be handed to a worker thread, used by one thread at a time.
// The SQL it runs is written by sql_text.h; its maintenance side is
// SqliteMaintenance.
#pragma once

#include "platform/file_lock.h"
#include "platform/sqlite_database.h"
#include "platform/column_sets.h"
#include "platform/storage_connection.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace corvell {

namespace sqlite {
class Statement;
}
class SqliteMaintenance;
class SqliteReservations;

class SqliteConnection final : public StorageConnection {
public:
    static constexpr auto kDatabaseName = "Corvell.db";
    // How long a call waits for another connection's lock while nobody commits
    // (see sqlite_database.h: a queue of savers that each commit is waited out).
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens (creating when missing) the database in `dataDir`. Falls back to read-only
    // when write access is refused. nullptr with `status` set when it cannot open at all.
    static std::unique_ptr<SqliteConnection> open(const QString& dataDir, Status* status);
    // The lock file of `layout`'s table in `dataDir` that every open of the file holds (file_lock.h).
    static QString lockPathIn(const QString& dataDir, const RecordLayout& layout);
    ~SqliteConnection() override;

    QString dataDir() const { return dataDir_; }
    QString databasePath() const;
    // The CREATE statements of a file's table and indexes.
    static QStringList schema(const RecordLayout& layout);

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
    Status sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                      const std::vector<int>& columns, int limit, std::vector<Row>* rows) override;
    Status locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              const QString& text, Row* row, bool* found) override;
    Status sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
               const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records) override;

    Status updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       const std::vector<std::pair<int, QVariant>>& cells, long long* changed) override;
    Status removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       long long* removed) override;

    // Booked in SqliteReservations; remove() and update() end bookings as the interface says.
    Status reserve(const RecordLayout& layout, long long id) override;
    Status endReservation(const RecordLayout& layout, long long id) override;
    SqliteReservations& reservations() { return *reservations_; }

    Status begin() override;
    Status commit() override;
    void rollback() override;
    int transactionDepth() const override { return depth_; }

    // Runs SQL that returns no rows: the platform's schema work, and tests that
    // set a database up (or damage it) by hand.
    Status exec(const QString& sql);
    // Forgets every prepared statement and every key check: the maintenance
    // side calls it after it changed a table's schema.
    void forgetStatements();
    // Registers the SQL functions our statements call (never part of a schema)
    // on `db`: every connection of ours has them.
    static void addFunctions(const sqlite::Database& db);

private:
    SqliteConnection(sqlite::Database db, QString dataDir);
    // The cached statement of `op` on `layout`'s table, prepared from `sql()` on first use.
    sqlite::Statement* statement(const RecordLayout& layout, const QString& op, const std::function<QString()>& sql,
                                 Status* status);
    sqlite::Statement* statement(const QString& op, const std::function<QString()>& sql, Status* status);
    // The cached page statement of `layout`'s table: key `key`, direction `dir`,
    // key range `range` (-1: from an end), `inclusive`, selecting column set
    // `columns` (-1: whole records; else its number in columnSets_). Looked up on
    // every page, so its key is a few numbers, never formatted text.
    sqlite::Statement* pageStatement(const RecordLayout& layout, int columns, int key, int dir, int range,
                                     bool inclusive, const std::function<QString()>& sql, Status* status);
    QString lockPath(const RecordLayout& layout) const { return lockPathIn(dataDir_, layout); }
    // Ends the bookings of the records of `key`'s range `leading` (updateWhere, removeWhere).
    Status endBookingsInRange(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              bool othersOnly);
    // readPage() of whole records (`columns` null) or of readColumns()' narrow rows,
    // `columns` then being sorted, without repeats, the key's components among them.
    Status pageOf(const RecordLayout& layout, const std::vector<int>* columns, int key, Direction direction,
                  const KeyPosition* from, bool inclusive, int limit, std::vector<Row>* rows);
    // locateIgnoringCase() on a located key: one seek on its fold index.
    Status seekIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                            const QString& text, Row* row, bool* found);

    sqlite::Database db_;
    QString dataDir_;
    bool readOnly_ = false;
    int depth_ = 0;
    bool rollbackOnly_ = false;
    std::unique_ptr<SqliteMaintenance> maintenance_;
    // Prepared statements by layout and operation; the layouts are kept alive so
    // that no other layout can take an address a statement was made for.
    QHash<QString, std::shared_ptr<sqlite::Statement>> statements_;
    QHash<const RecordLayout*, LayoutPtr> layouts_;
    using PageKey = std::tuple<const RecordLayout*, int, int, int, int, bool>;
    std::map<PageKey, std::shared_ptr<sqlite::Statement>> pages_;
    ColumnSets columnSets_;
    QSet<QString> keysChecked_;
    struct HeldLock {
        std::unique_ptr<FileLock> lock;  // null where the data directory has no lock files
        int holders = 0;                 // labels (a file and its aliases) that have the table open
    };
    std::map<QString, HeldLock> locks_;  // table -> lock while open here
    std::unique_ptr<SqliteReservations> reservations_;  // this connection's bookings and owner token
};

}  // namespace corvell
