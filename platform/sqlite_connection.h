// SqliteConnection: the embedded storage engine. One SQLite database
// ("Corvell.db") in the data directory holds one table per record file; keys
// are indexes, ordered reads are keyset pages over them, and every write
// checks the row version it read. Each context opens its own connection.
#pragma once

#include "platform/file_lock.h"
#include "platform/storage_connection.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace corvell {

class SqliteConnection final : public StorageConnection {
public:
    static constexpr auto kDatabaseName = "Corvell.db";
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens (creating when missing) the database in `dataDir`. Falls back to read-only
    // when write access is refused. nullptr with `status` set when it cannot open at all.
    static std::unique_ptr<SqliteConnection> open(const QString& dataDir, Status* status);
    ~SqliteConnection() override;

    QString dataDir() const { return dataDir_; }
    sqlite3* handle() const { return db_; }

    // A seam for tests: called before each storage operation; a failed status
    // returned here is what the operation reports, and nothing is done.
    enum class Op { Begin, Commit, Insert, Update, Remove, Read, CreateTable };
    using FaultInjector = std::function<Status(Op op, const QString& table)>;
    void setFaultInjector(FaultInjector injector) { faults_ = std::move(injector); }

    // The SQL of every page query of a key, for plan checks.
    QStringList pageQueries(const RecordLayout& layout, int key) const;
    // The CREATE statements of a file's table and indexes.
    static QStringList schema(const RecordLayout& layout);

    bool readOnly() const override { return readOnly_; }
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
    Status maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                     long long* number) override;
    Status firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId,
                      int* key) override;
    Status count(const RecordLayout& layout, long long* records) override;
    Status sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                     std::vector<long long>* ids) override;
    Status locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              const QString& text, Row* row, bool* found) override;

    Status begin() override;
    Status commit() override;
    void rollback() override;
    int transactionDepth() const override { return depth_; }

    // Runs SQL that returns no rows (schema work); for the platform layer only.
    Status exec(const QString& sql);

private:
    SqliteConnection(sqlite3* db, QString dataDir, bool readOnly);
    Status error(int rc) const;
    Status fault(Op op, const RecordLayout& layout) const;
    sqlite3_stmt* statement(const QString& cacheKey, const std::function<QString()>& sql, Status* status);
    Status step(sqlite3_stmt* stmt) const;
    QString lockPath(const RecordLayout& layout) const;

    sqlite3* db_ = nullptr;
    QString dataDir_;
    bool readOnly_ = false;
    int depth_ = 0;
    bool rollbackOnly_ = false;
    FaultInjector faults_;
    QHash<QString, sqlite3_stmt*> statements_;
    QSet<QString> keysChecked_;
    struct HeldLock {
        std::unique_ptr<FileLock> lock;  // null where the data directory has no lock files
        int holders = 0;                 // labels (a file and its aliases) that have the table open
    };
    std::map<QString, HeldLock> locks_;  // table -> lock while open here
};

}  // namespace corvell
