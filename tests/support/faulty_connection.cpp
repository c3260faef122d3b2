/*
 * Wraps another StorageConnection and, before most calls, asks fault() for the operation kind and
 * table name. When fault() answers with a failure, that Status is returned as it is and the inner
 * connection is never called; otherwise the call goes straight through with its arguments
 * unchanged. Maintenance calls reach the inner connection through its maintenance() object, and
 * this class serves as its own maintenance side. Locks, tableExists, checkKeys, reservations,
 * rollback and the path, copy and example calls never consult the injector, so tests cannot make
 * them fail here.
 */
#include "faulty_connection.h"

namespace corvell::test {

// owned_ is declared before inner_, so it already holds the moved pointer when inner_ binds to
// *owned_; the reference then lives exactly as long as this object.
FaultyConnection::FaultyConnection(std::unique_ptr<StorageConnection> inner) : owned_(std::move(inner)), inner_(*owned_) {}

// owned_ stays empty here, so destruction leaves `inner` alone and the caller must keep it alive.
FaultyConnection::FaultyConnection(StorageConnection& inner) : inner_(inner) {}

FaultyConnection::~FaultyConnection() = default;

// No fault is asked, so a test can always learn whether a table exists even while its other calls
// are failing.
Status FaultyConnection::tableExists(const RecordLayout& layout, bool* exists) { return inner_.tableExists(layout, exists); }

Status FaultyConnection::createTable(const RecordLayout& layout)
{
    if (Status f = fault(Op::CreateTable, layout.tableName()); !f.ok())
        return f;
    return inner_.createTable(layout);
}

Status FaultyConnection::checkKeys(const RecordLayout& layout) { return inner_.checkKeys(layout); }

// The one-argument form hands an empty progress to the maintenance overload, so it meets the same
// Maintenance fault instead of going straight to the inner connection.
Status FaultyConnection::rebuildKeys(const RecordLayout& layout) { return rebuildKeys(layout, {}); }

// Shared and exclusive locks, and unlock below, are never faulted, so a test cannot leave a lock
// held by an injected failure.
Status FaultyConnection::lockShared(const RecordLayout& layout) { return inner_.lockShared(layout); }

Status FaultyConnection::lockExclusive(const RecordLayout& layout) { return inner_.lockExclusive(layout); }

void FaultyConnection::unlock(const RecordLayout& layout) { inner_.unlock(layout); }

// The fault is checked before anything reaches the inner connection, so a failed insert writes no
// row and leaves `ref` as the caller passed it.
Status FaultyConnection::insert(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref)
{
    if (Status f = fault(Op::Insert, layout.tableName()); !f.ok())
        return f;
    return inner_.insert(layout, record, ref);
}

Status FaultyConnection::update(const RecordLayout& layout, const RecordBuffer& record, RowRef* ref,
                                const RecordBuffer* asRead)
{
    if (Status f = fault(Op::Update, layout.tableName()); !f.ok())
        return f;
    return inner_.update(layout, record, ref, asRead);
}

Status FaultyConnection::remove(const RecordLayout& layout, const RowRef& ref)
{
    if (Status f = fault(Op::Remove, layout.tableName()); !f.ok())
        return f;
    return inner_.remove(layout, ref);
}

// Every read-shaped call, whether a single row, a page, a count, a sum or a sort, reports as
// Op::Read with the layout's table, so one injector rule fails all reads of one table.
Status FaultyConnection::fetchRow(const RecordLayout& layout, long long id, RecordBuffer* record, RowRef* ref)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.fetchRow(layout, id, record, ref);
}

Status FaultyConnection::fetchByKey(const RecordLayout& layout, int key, const RecordBuffer& keyValues,
                                    RecordBuffer* record, RowRef* ref)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.fetchByKey(layout, key, keyValues, record, ref);
}

Status FaultyConnection::readPage(const RecordLayout& layout, int key, Direction direction, const KeyPosition* from,
                                  bool inclusive, int limit, std::vector<Row>* rows)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.readPage(layout, key, direction, from, inclusive, limit, rows);
}

Status FaultyConnection::readColumns(const RecordLayout& layout, const std::vector<int>& columns, int key,
                                     Direction direction, const KeyPosition* from, bool inclusive, int limit,
                                     std::vector<Row>* rows)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.readColumns(layout, columns, key, direction, from, inclusive, limit, rows);
}

// Numbering is treated as a read: a Read fault on the table stops new numbers from being taken.
Status FaultyConnection::maxNumber(const RecordLayout& layout, int key, int component, const RecordBuffer& group,
                                   long long* number)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.maxNumber(layout, key, component, group, number);
}

// A clash lookup is also a Read, so a save that checks keys first fails at this step before its
// write is tried.
Status FaultyConnection::firstClash(const RecordLayout& layout, const RecordBuffer& record, long long ignoreId, int* key)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.firstClash(layout, record, ignoreId, key);
}

Status FaultyConnection::count(const RecordLayout& layout, long long* records)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.count(layout, records);
}

Status FaultyConnection::sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                   std::vector<long long>* ids)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.sortedIds(layout, terms, ids);
}

Status FaultyConnection::sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms,
                                    const std::vector<int>& columns, int limit, std::vector<Row>* rows)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.sortedPage(layout, terms, columns, limit, rows);
}

Status FaultyConnection::locateIgnoringCase(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                            const QString& text, Row* row, bool* found)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.locateIgnoringCase(layout, key, leading, text, row, found);
}

// A write over a key range reports as Update, the same kind as a single-row update.
Status FaultyConnection::updateWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                     const std::vector<std::pair<int, QVariant>>& cells, long long* changed)
{
    if (Status f = fault(Op::Update, layout.tableName()); !f.ok())
        return f;
    return inner_.updateWhere(layout, key, leading, cells, changed);
}

// A removal over a key range reports as Remove.
Status FaultyConnection::removeWhere(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                                     long long* removed)
{
    if (Status f = fault(Op::Remove, layout.tableName()); !f.ok())
        return f;
    return inner_.removeWhere(layout, key, leading, removed);
}

// Bookings are written with the record they book, so they fail as its insert or update does.
Status FaultyConnection::reserve(const RecordLayout& layout, long long id) { return inner_.reserve(layout, id); }

// Ending a booking is never faulted, so a booking made before an injected failure can still be
// closed.
Status FaultyConnection::endReservation(const RecordLayout& layout, long long id)
{
    return inner_.endReservation(layout, id);
}

Status FaultyConnection::sum(const RecordLayout& layout, int key, const std::vector<QVariant>& leading,
                             const std::vector<int>& fields, std::vector<Decimal>* totals, long long* records)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.sum(layout, key, leading, fields, totals, records);
}

// Only the outermost begin is offered to the injector: at depth 0 Begin is asked, while a nested
// begin at depth 1 or more passes straight through.
Status FaultyConnection::begin()
{
    if (inner_.transactionDepth() == 0)
        if (Status f = fault(Op::Begin, QString()); !f.ok())
            return f;
    return inner_.begin();
}

// Depth 1 marks the outermost commit; an inner commit at depth 2 is never faulted, and only the
// last one can be made to fail.
Status FaultyConnection::commit()
{
    if (inner_.transactionDepth() == 1)
        if (Status f = fault(Op::Commit, QString()); !f.ok()) {
            inner_.rollback();  // a commit that fails leaves nothing written
            return f;
        }
    return inner_.commit();
}

// Rollback is never faulted, so the cleanup after any injected failure still reaches the inner
// connection.
void FaultyConnection::rollback() { inner_.rollback(); }

// --- the maintenance side ---

Status FaultyConnection::rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress)
{
    // Key rebuilds and packs report as Maintenance, kept apart from Update so a test can fail
    // upkeep without failing ordinary saves.
    if (Status f = fault(Op::Maintenance, layout.tableName()); !f.ok())
        return f;
    return inner_.maintenance().rebuildKeys(layout, progress);
}

Status FaultyConnection::pack(const RecordLayout& layout)
{
    if (Status f = fault(Op::Maintenance, layout.tableName()); !f.ok())
        return f;
    return inner_.maintenance().pack(layout);
}

// The three reservation queries are passed through unasked, so recovery code can always look at
// bookings.
Status FaultyConnection::abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids)
{
    return inner_.maintenance().abandonedReservations(layout, ids);
}

Status FaultyConnection::claimAbandoned(const RecordLayout& layout, long long id, bool* claimed)
{
    return inner_.maintenance().claimAbandoned(layout, id, claimed);
}

Status FaultyConnection::holdsReservation(const RecordLayout& layout, long long id, bool* held)
{
    return inner_.maintenance().holdsReservation(layout, id, held);
}

// An integrity check changes nothing, so it is faulted as a Read rather than as Maintenance.
Status FaultyConnection::checkIntegrity(const RecordLayout& layout, IntegrityReport* report)
{
    if (Status f = fault(Op::Read, layout.tableName()); !f.ok())
        return f;
    return inner_.maintenance().checkIntegrity(layout, report);
}

// Paths and the change mark come straight from the inner maintenance side and cannot fail here.
QString FaultyConnection::dataDir() const { return inner_.maintenance().dataDir(); }

QString FaultyConnection::databasePath() const { return inner_.maintenance().databasePath(); }

ChangeMark FaultyConnection::changeMark() { return inner_.maintenance().changeMark(); }

// Inspecting a stored table is a Read on the declared layout's table name.
Status FaultyConnection::inspect(const RecordLayout& declared, StoredTable* table)
{
    if (Status f = fault(Op::Read, declared.tableName()); !f.ok())
        return f;
    return inner_.maintenance().inspect(declared, table);
}

// Converting a table changes its file, so it reports as Maintenance on the declared table's name.
Status FaultyConnection::convert(const RecordLayout& declared, const AlternateNames& alternates,
                                 const StoredLayout* booked, const QString& label, QList<TextLoss>* losses)
{
    if (Status f = fault(Op::Maintenance, declared.tableName()); !f.ok())
        return f;
    return inner_.maintenance().convert(declared, alternates, booked, label, losses);
}

// Booking takes a bare table name, which is handed to the injector as given.
Status FaultyConnection::book(const QString& table, int version, const FileDecl& decl)
{
    if (Status f = fault(Op::Maintenance, table); !f.ok())
        return f;
    return inner_.maintenance().book(table, version, decl);
}

// Copying the database and writing an example, below, are never faulted.
Status FaultyConnection::copyDatabase(const QString& path) { return inner_.maintenance().copyDatabase(path); }

Status FaultyConnection::writeExample(const RecordLayout& layout, int version, const FileDecl& booked,
                                      const QString& path, bool* created)
{
    return inner_.maintenance().writeExample(layout, version, booked, path, created);
}

}  // namespace corvell::test
