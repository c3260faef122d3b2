// PgMaintenance: the server engine's maintenance side (see
// storage_maintenance.h), mapped onto the server's own work: a key rebuild
// drops and re-creates every index in one transaction, a pack is the
// server's compaction of the table (VACUUM FULL, which rewrites it in one
// step), an integrity check asks the server's index checker (amcheck) when
// it can be had, else compares each key's count with the table's. Table work
// for the file-upgrade service uses the layout book on the server
// (pg_layout_book.h); a conversion keeps the old table on the server
// (pg_conversion.h); a copy of the database is an embedded database file
// (pg_snapshot.h), and the repair utility's example file is the embedded
// engine's, since that utility works on such files.
//
// Works on the session of the PgConnection that made it and joins that
// session's transaction when one is open; used where its connection is used,
// one thread at a time.
#pragma once

#include "platform/storage_maintenance.h"

#include <functional>

namespace corvell {

namespace pg {
class Session;
}
class PgReservations;

class PgMaintenance final : public StorageMaintenance {
public:
    // The advisory lock class (two-number form, with pgsql::fileLockKey()) that
    // an inspection inside a transaction takes until that transaction ends, so
    // that two workstations upgrading at once convert a table once.
    static constexpr int kUpgradeLockClass = 0x43760006;

    // `dataDir` is the data directory that names the server; `reservations`
    // the connection's bookings (null: none to look at); `forgetStatements`
    // (may be empty) is called after a table's shape changed, so that the
    // connection prepares its statements again.
    PgMaintenance(pg::Session& session, QString dataDir, PgReservations* reservations = nullptr,
                  std::function<void()> forgetStatements = {});

    Status rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress) override;
    Status pack(const RecordLayout& layout) override;
    Status checkIntegrity(const RecordLayout& layout, IntegrityReport* report) override;
    Status count(const RecordLayout& layout, long long* records) override;
    Status abandonedReservations(const RecordLayout& layout, std::vector<long long>* ids) override;
    Status claimAbandoned(const RecordLayout& layout, long long id, bool* claimed) override;
    Status holdsReservation(const RecordLayout& layout, long long id, bool* held) override;

    QString dataDir() const override { return dataDir_; }
    // A description of the server's database ("database shop on /run/x:5433"), not a file.
    QString databasePath() const override;
    ChangeMark changeMark() override;
    Status inspect(const RecordLayout& declared, StoredTable* table) override;
    Status convert(const RecordLayout& declared, const AlternateNames& alternates, const StoredLayout* booked,
                   const QString& label, QList<TextLoss>* losses) override;
    Status book(const QString& table, int version, const FileDecl& decl) override;
    // An embedded database file holding every record file's table and the book (pg_snapshot.h).
    Status copyDatabase(const QString& path) override;
    Status writeExample(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                        bool* created) override;

    // The old table the last conversion kept on the server; empty when none.
    QString lastKeptTable() const { return lastKept_; }

private:
    Status refreshFolds(const RecordLayout& layout, const std::function<bool(long long done)>& onward);
    Status checkIndexes(const QString& table, const QStringList& indexes, IntegrityReport* report);
    void forget();
    // The session's connection string as in use, without a password: for a session of its own.
    QString server() const;

    pg::Session& session_;
    QString dataDir_;
    PgReservations* reservations_;
    std::function<void()> forgetStatements_;
    QString lastKept_;
};

}  // namespace corvell
