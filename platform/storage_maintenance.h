// StorageMaintenance: the maintenance side of a storage connection. The
// maintenance window's work on one file (rebuild every key with progress,
// pack, integrity check, record count, the reservations that sessions which
// ended left behind) and the table work under the file-upgrade service's
// decisions (inspect a file's table, convert it to a declared layout, book
// the layout it holds, copy the database, write the repair utility's example
// file).
//
// Obtained from StorageConnection::maintenance(), never by casting to an
// engine's class; it works through that connection and belongs to it, so it
// is used where the connection is: one thread at a time. Long work (a rebuild
// of a big file) can run on a worker thread over a connection of its own
// (DataContext::openConnection()), reporting through its progress callback.
// Maintenance that needs the file to itself is preceded by the caller's
// lockExclusive() on that connection.
#pragma once

#include "platform/record_layout.h"
#include "platform/status.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corvell {

// Told, during a rebuild, which key is being built (empty while the file's
// records are prepared) and how much of the whole rebuild is done (0 to 100).
// Returning false cancels the rebuild: it stops soon and leaves the keys as
// they were, with the status Cancelled.
using RebuildProgress = std::function<bool(const QString& keyLabel, int percent)>;

// What an integrity check found; empty when the file is sound.
struct IntegrityReport {
    QStringList problems;  // one line per problem, in the storage's words
    bool ok() const { return problems.isEmpty(); }
};

// What the layout book says a table holds (see layout_book.h).
struct StoredLayout {
    int version = 0;  // the layout version the table holds
    FileDecl decl;    // label, prefix, fields and memos it was built from; no keys
};

// A record file's table as the storage has it, against a declared layout.
struct StoredTable {
    bool exists = false;         // the table exists
    bool recordTable = false;    // it is a record file's table (holds the hidden identity and version)
    bool holdsDeclared = false;  // it holds exactly what a table of the declared layout is created with
    std::optional<StoredLayout> booked;  // the book's row, kept only when it describes the table's fields
};

// A file's alternate field names: current name in upper case -> the name the
// stored file knows it by ("INVA:TOTAL" -> "Inv:Total"; a memo's stored name
// may be bare: "INV:NOTES" -> "Notes").
using AlternateNames = QHash<QString, QString>;

// A record whose text a conversion would cut.
struct TextLoss {
    long long id = 0;  // the record's identity
    QString field;     // the declared field (or memo) that is too short for it
    QString text;      // the stored text that would not fit
};

// Marks what has been committed to the database, as far as one connection can
// tell: equal marks mean nothing was committed in between.
struct ChangeMark {
    long long othersCommits = -1;  // changes when another connection commits
    long long ownChanges = -1;     // rows this connection has changed
    bool operator==(const ChangeMark&) const = default;
};

class StorageMaintenance {
public:
    virtual ~StorageMaintenance() = default;

    // --- the maintenance window's work on one file ---

    // Rebuilds every key of the file from its records, in one transaction: a
    // failure or a cancel leaves the keys exactly as they were.
    // requires: no transaction is open on the connection (else it joins it).
    virtual Status rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress) = 0;
    // Gives the file's free space back: the table rewritten compactly in one
    // transaction (records and identities unchanged), then the freed space
    // returned to the file system. Fails for a table that does not hold the
    // declared layout (convert it first). A database made before freed space
    // could be given back is rewritten whole, once, by its first pack.
    // requires: no transaction is open on the connection.
    virtual Status pack(const RecordLayout& layout) = 0;
    // Checks the file's table and keys; a good status with an empty report
    // when sound, DamagedKeys with the problems otherwise.
    virtual Status checkIntegrity(const RecordLayout& layout, IntegrityReport* report) = 0;
    virtual Status count(const RecordLayout& layout, long long* records) = 0;

    // --- reservations left by sessions that ended (StorageConnection::reserve) ---

    // The identities, in ascending order, of the file's records whose booking
    // belongs to a connection that is gone. A live owner's are never listed.
    virtual Status abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids) = 0;
    // Ends the booking of record `id` if, and only if, its owner is gone;
    // `claimed` tells whether the record is the one its owner left: unchanged
    // since that owner last wrote it, or gone. A booking over a record written
    // since (by something that did not end the booking) ends unclaimed: that
    // record is not a reservation. The caller deletes a claimed record in the
    // same transaction, or rolls back to leave it booked, and commits an
    // unclaimed one's ended booking.
    // requires: inside a write transaction.
    virtual Status claimAbandoned(const RecordLayout& layout, long long id, bool* claimed) = 0;
    // Whether this connection still holds the booking of record `id` it made
    // (nobody saved, rewrote or deleted the record since). A connection whose
    // storage could not book it (StorageConnection::reserve) holds it.
    virtual Status holdsReservation(const RecordLayout& layout, long long id, bool* held) = 0;

    // --- the table work of the file-upgrade service ---

    // The data directory, where the service keeps its profile file.
    virtual QString dataDir() const = 0;
    // The database file, which copyDatabase() copies.
    virtual QString databasePath() const = 0;
    virtual ChangeMark changeMark() = 0;
    // What the storage holds for the table of `declared` (its disk name).
    virtual Status inspect(const RecordLayout& declared, StoredTable* table) = 0;
    // Replaces the table by one of the declared layout holding every record
    // (same identities and versions): each declared field from the stored field
    // of its own name or its alternate name, read by the booked layout when
    // given, else by the declared fields' names; a new field blank. A value the
    // new field cannot hold fails the conversion; text it would cut too, and
    // `losses` then lists every such record. `label` names the file in failure
    // texts. requires: inside a transaction the caller rolls back on failure.
    virtual Status convert(const RecordLayout& declared, const AlternateNames& alternates,
                           const StoredLayout* booked, const QString& label, QList<TextLoss>* losses) = 0;
    // Books the layout `decl` at `version` for `table`.
    // requires: inside a transaction.
    virtual Status book(const QString& table, int version, const FileDecl& decl) = 0;
    // A consistent copy of the whole database at `path`, as the last commit
    // left it (a writer's own uncommitted work is not in it).
    // requires: nothing exists at `path`.
    virtual Status copyDatabase(const QString& path) = 0;
    // Writes the repair utility's example file at `path`: a new database
    // holding the file's table, empty, with its declared schema and keys, and a
    // layout book with `version` and `booked`. `created` tells whether the file
    // itself could be made (a failure after that is the schema's).
    virtual Status writeExample(const RecordLayout& layout, int version, const FileDecl& booked,
                                const QString& path, bool* created) = 0;
};

}  // namespace corvell
