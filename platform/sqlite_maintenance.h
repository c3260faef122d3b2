// SqliteMaintenance: the embedded engine's maintenance side (see
// storage_maintenance.h): key rebuilds with progress, pack, integrity checks,
// and the table work under the file-upgrade service, all on the database of
// the one SqliteConnection that made it and through that connection's
// transactions. Used where its connection is used, one thread at a time.
#pragma once

#include "platform/storage_maintenance.h"

namespace corvell {

namespace sqlite {
class Database;
}
class SqliteConnection;

// Writes the repair utility's example file at `path`: a new embedded database
// holding the file's table, empty, with its declared schema and keys, and a
// layout book with `version` and `booked` (StorageMaintenance::writeExample,
// which both engines answer with this file).
Status writeExampleFile(const RecordLayout& layout, int version, const FileDecl& booked, const QString& path,
                        bool* created);

class SqliteMaintenance final : public StorageMaintenance {
public:
    SqliteMaintenance(const sqlite::Database& db, SqliteConnection& connection) : db_(db), connection_(connection) {}

    Status rebuildKeys(const RecordLayout& layout, const RebuildProgress& progress) override;
    Status pack(const RecordLayout& layout) override;
    Status checkIntegrity(const RecordLayout& layout, IntegrityReport* report) override;
    Status count(const RecordLayout& layout, long long* records) override;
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

private:
    Status refreshFolds(const RecordLayout& layout, const std::function<bool(long long done)>& onward);

    const sqlite::Database& db_;
    SqliteConnection& connection_;
};

}  // namespace corvell
