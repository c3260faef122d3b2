// FaultyConnection: a StorageConnection wrapped around any other, for tests
// that need the storage to fail: before each call it asks the test's injector,
// and a failure the injector returns is what the call reports, with nothing
// done (a failed commit rolls the transaction back, as a real one does).
// Without an injector, or when it answers good, every call goes through to the
// connection inside. Install it through DataContext's connection factory.
#pragma once

#include "platform/storage_connection.h"

#include <functional>
#include <memory>

namespace corvell::test {

class FaultyConnection final : public StorageConnection, private StorageMaintenance {
public:
    // What a call does, as the injector is told.
    enum class Op {
        Begin,        // the outermost begin()
        Commit,       // the outermost commit()
        Insert,
        Update,
        Remove,
        Read,         // fetches, pages, counts, sums, sorts, numbering and clash lookups
        CreateTable,
        Maintenance,  // every call of maintenance() that changes a file (rebuild, pack, convert, book)
    };
    // The failure `op` on `table` (empty for transactions) reports; good to let it through.
    using Injector = std::function<Status(Op op, const QString& table)>;

    explicit FaultyConnection(std::unique_ptr<StorageConnection> inner);  // owns `inner`
    explicit FaultyConnection(StorageConnection& inner);                  // `inner` outlives this
    ~FaultyConnection() override;

    void setInjector(Injector injector) { injector_ = std::move(injector); }
    StorageConnection& inner() { return inner_; }

    bool readOnly() const override { return inner_.readOnly(); }
    StorageMaintenance& maintenance() override { return *this; }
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
    Status firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId, int* key) override;
    Status count(const RecordLayout& layout, long long* records) override;
    Status sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                     std::vector<long long>* ids) override;
    Status sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                      const std::vector<int>& columns, int limit, std::vector<Row>* rows) override;
    Status locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                              const QString& text, Row* row, bool* found) override;
    Status sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
               const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records) override;

    // Set writes fail as Update and Remove do.
    Status updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       const std::vector<std::pair<int, QVariant>>& cells, long long* changed) override;
    Status removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                       long long* removed) override;

    Status reserve(const RecordLayout& layout, long long id) override;
    Status endReservation(const RecordLayout& layout, long long id) override;

    Status begin() override;
    Status commit() override;
    void rollback() override;
    int transactionDepth() const override { return inner_.transactionDepth(); }

private:
    // --- the maintenance side, faults first ---
    Status rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress) override;
    Status pack(const RecordLayout& layout) override;
    Status checkIntegrity(const RecordLayout& layout, IntegrityReport* report) override;
    Status abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids) override;
    Status claimAbandoned(const RecordLayout& layout, long long id, bool* claimed) override;
    Status holdsReservation(const RecordLayout& layout, long long id, bool* held) override;
    QString dataDir() const override;
    QString databasePath() const override;
    ChangeMark changeMark() override;
    Status inspect(const RecordLayout& declared, StoredTable* table) override;
    Status convert(const RecordLayout& declared, const AlternateNames& alternates, const StoredLayout* booked,
                   const QString& label, QList<TextLoss>* losses) override;
    Status book(const QString& table, int version, const FileDecl& decl) override;
    Status copyDatabase(const QString& path) override;
    Status writeExample(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                        bool* created) override;

    Status fault(Op op, const QString& table) const { return injector_ ? injector_(op, table) : Status::good(); }

    std::unique_ptr<StorageConnection> owned_;
    StorageConnection& inner_;
    Injector injector_;
};

}  // namespace corvell::test
