// UpgradeService: the file-upgrade service. Start-up declares every record
// file to it with its layout version and alternate field names; it then
// brings each file's table to the declared layout before the program uses
// it, keeping every record, and remembers what each table holds in its layout
// book (layout_book.h). It keeps the bad-file marker and offers the
// maintenance window its operations: copy a file into a fresh table, make the
// repair utility's example file, and the full-upgrade question.
//
// Before it converts any table it takes a consistent copy of the whole
// database beside it, "Corvell.db.before-upgrade-YYYYMMDD-HHMMSS" (local time;
// "-2", "-3", ... added when that name is taken). On the server engine the
// copy is an embedded database file of the same name in the data directory,
// and each converted table's old self is kept on the server as well. A copy serves the following
// conversions for as long as nothing but those conversions has written to the
// database, so a start-up pass or a batch of Freshens takes one copy. Copies
// are never deleted by the program.
//
// The bad-file marker lives in the service's own profile file
// "CorvellUpgrade.INI" in the data directory (not Corvell.INI), as the entry
// "BadFile" of the section appName(): the label of the file the service was
// converting; empty otherwise. It is written only around a conversion, so a
// start-up that finds every file current writes nothing.
//
// The service decides; the storage does the table work, through the
// connection's maintenance side (storage_maintenance.h), so it serves any
// storage engine. One object per process, made at start-up over the main
// context's connection; requires: used by one context at a time.
#pragma once

#include "platform/record_layout.h"
#include "platform/settings_store.h"
#include "platform/status.h"
#include "platform/storage_connection.h"

#include <QList>
#include <functional>
#include <memory>

namespace corvell {

class UpgradeService {
public:
    static constexpr auto kProfileFileName = "CorvellUpgrade.INI";
    static constexpr auto kAppName = "Corvell";
    static constexpr auto kBadFileEntry = "BadFile";
    static constexpr auto kBackupInfix = ".before-upgrade-";  // after the database's file name
    static constexpr auto kServerCopyName = "Corvell.db";     // the file name a server's copies take
    static constexpr auto kExampleExtension = ".dex";
    // The answers of makeExample() other than the example file's path.
    static constexpr auto kExampleCannotCreate = "1";   // the file could not be created at all
    static constexpr auto kExampleNotRecordFile = "2";  // not a declared file, no table, or not a table of ours
    static constexpr auto kExampleFailed = "3";         // creating it failed; see lastError()

    explicit UpgradeService(StorageConnection& connection);
    ~UpgradeService();
    UpgradeService(const UpgradeService&) = delete;
    UpgradeService& operator=(const UpgradeService&) = delete;

    // The profile section that holds the bad-file marker.
    QString appName() const { return QString::fromLatin1(kAppName); }
    QString profilePath() const;

    // --- declaring (start-up, before any file is used) ---

    // Declares a record file under `label` with field prefix `prefix` and the
    // layout version `version` its table must hold. An alias file passes the
    // version of its base file. Fails for a label or prefix already declared.
    Status declareFile(LayoutPtr layout, const QString& prefix, const QString& label, int version);
    // Says that the field (or memo) `currentName` is called `storedName` in the
    // stored file: a renamed field, an alias file's field with its base file's
    // name ("INVA:Total", "Inv:Total"), a memo with its bare name ("Inv:Notes",
    // "Notes"). The pair belongs to the file whose prefix `currentName` carries;
    // it may come before or after that file's declareFile().
    Status alternateFieldName(const QString& currentName, const QString& storedName);

    // --- bringing files up to date ---

    // Brings every declared file to its declared layout, a shared table once
    // (by its base file's declaration). A table that does not exist yet is left
    // for the file manager to create; its layout is booked as declared. A table
    // whose stored layout is older or differs (or that lacks the hidden columns
    // its case-insensitive keys are indexed by) is converted in one transaction,
    // after a copy of the database. A conversion that would cut any record's
    // text is refused: the table stays as it was (the copy is kept) and
    // lastTextLosses() names the records. A table booked with a newer version
    // than declared is left untouched and reported. Goes on past a failing
    // file; returns the first failure; `failed` gets every failing label.
    // requires: no transaction is open on the connection.
    Status upgradeAll(QStringList* failed = nullptr);

    // Freshen: copies every record of the file's table into a fresh table with
    // the declared layout (converting it when it is behind), after a copy of
    // the database. NoFile when the table does not exist.
    // requires: no transaction is open on the connection.
    Status upgradeFile(const QString& label);

    // The full-upgrade question: the number of declared files (a shared table
    // counted once) whose table exists but is behind its declaration (booked
    // with an older version, or holding other fields), which is what a start-up
    // pass could not convert; a file that cannot even be inspected counts too.
    // Zero: nothing to do. The maintenance window's two numbers (0 and 1, then
    // 0 and 0) carry nothing the answer depends on: it asks fullUpgrade() for both.
    int fullUpgrade();

    // The repair utility's example file for the file `label`: a new SQLite
    // database named as the data file with ".dex" ("InvItem.dat" -> "InvItem.dex")
    // beside Corvell.db, holding the file's table, empty, with its declared
    // schema and indexes, and a layout book with the file's declared version
    // and layout. Returns its path, or kExampleCannotCreate,
    // kExampleNotRecordFile or kExampleFailed (then lastError() says why).
    QString makeExample(const QString& label);
    // The failure behind the last answer 1 or 3 of makeExample().
    const Status& lastError() const { return lastError_; }

    // --- the bad-file marker ---

    // The label of the file a run was opening or converting when it stopped; empty otherwise.
    QString badFile() const;
    Status clearBadFile();

    // The copy taken before the last conversion of this object; empty when none.
    QString lastBackupPath() const { return lastBackup_; }
    // The records whose text the last refused conversion would have cut.
    const QList<TextLoss>& lastTextLosses() const { return lastLosses_; }

    // A seam for tests: called with the file's label when the service has set
    // the marker and is about to convert the file (Opening), and when a
    // conversion has copied every record and is about to commit (Copied).
    enum class Stage { Opening, Copied };
    using StageHook = std::function<void(Stage stage, const QString& label)>;
    void setStageHook(StageHook hook) { hook_ = std::move(hook); }

private:
    struct Declared {
        LayoutPtr layout;
        QString prefix;
        QString label;
        int version = 0;
        AlternateNames alternates;
    };
    enum class Verdict {
        Missing,   // no table yet
        Current,   // booked with the declared version and layout, and holding every column it needs
        Unbooked,  // not in the book, but holds exactly the declared columns
        Behind,    // older version, other fields, or hidden key columns missing: to be converted
        Newer,     // booked with a newer version than declared: left alone
    };
    enum class Action { None, Book, Convert };
    struct Plan;

    const Declared* find(const QString& label) const;
    QList<const Declared*> owners() const;  // one declaration per table, base files first
    const Declared* ownerOf(const Declared& file) const;
    Status inspect(const Declared& file, Plan* plan) const;
    Status decide(const Declared& file, const Plan& plan, bool force, Action* action) const;
    Status bringUpToDate(const Declared& file, bool force);
    Status backup();
    Status setBadFile(const QString& label);
    void stage(Stage s, const QString& label) const;

    StorageConnection& connection_;
    StorageMaintenance& storage_;
    std::unique_ptr<SettingsStore> profile_;
    // The marker a run that died left behind: it stays until clearBadFile(), so
    // the service's own marking and unmarking of files never hides it.
    QString inherited_;
    QList<Declared> files_;
    QList<std::pair<QString, QString>> pending_;  // alternate names whose file is not declared yet
    QString lastBackup_;
    ChangeMark backupMark_;  // the database as lastBackup_ holds it, plus our own conversions since
    Status lastError_;
    QList<TextLoss> lastLosses_;
    StageHook hook_;
};

}  // namespace corvell
