/*
 * Holds the program's file declarations and brings each stored table up to the layout version
 * declared for it. Alternate stored field names attach to a declaration by the prefix before the
 * colon, and wait in pending_ until that prefix is declared; declarations sharing one table are
 * reduced to one owner. inspect() turns what the storage holds into a verdict, and decide() turns
 * that verdict into nothing, a book row or a conversion. bringUpToDate() repeats both inside a
 * transaction, copies the database before converting, and names the file under conversion in the
 * profile's bad-file marker.
 */
#include "upgrade_service.h"

#include "platform/layout_book.h"
#include "platform/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvell {

struct UpgradeService::Plan {
    Verdict verdict = Verdict::Missing;
    StoredTable table;  // what the storage holds; its booked row only when it matches the table's fields
};

namespace {

// "ABC:NAME" gives "ABC"; a name with no colon gives an empty prefix, which alternateFieldName()
// refuses.
QString prefixOf(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon);
}

// The declaration as the book keeps it: under the label that declared the file.
FileDecl bookedDecl(const LayoutPtr& layout, const QString& label, const QString& prefix)
{
    // The layout's own declaration is copied, and only its label and prefix are replaced by the
    // declaring file's.
    FileDecl decl = layout->decl();
    decl.label = label;
    decl.prefix = prefix;
    return decl;
}

}  // namespace

UpgradeService::UpgradeService(StorageConnection& connection)
    : connection_(connection), storage_(connection.maintenance()),
      profile_(std::make_unique<SettingsStore>(profilePath()))
{
    // The marker left by an earlier run is remembered; after a conversion bringUpToDate() puts it
    // back rather than erasing it, and only clearBadFile() forgets it.
    inherited_ = badFile();
}

UpgradeService::~UpgradeService() = default;

QString UpgradeService::profilePath() const
{
    return QDir(storage_.dataDir()).filePath(QString::fromLatin1(kProfileFileName));
}

// --- declaring ---

Status UpgradeService::declareFile(LayoutPtr layout, const QString& prefix, const QString& label, int version)
{
    if (!layout)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The file %1 was declared without a layout").arg(label));
    // Labels and prefixes must each be unique, compared without regard to case; a duplicate of
    // either is refused before anything is stored.
    for (const Declared& d : std::as_const(files_))
        if (d.label.compare(label, Qt::CaseInsensitive) == 0 || d.prefix.compare(prefix, Qt::CaseInsensitive) == 0)
            return Status::make(Status::Kind::Io, 0,
                                QStringLiteral("The file %1 (prefix %2) is declared twice").arg(label, prefix));
    Declared file{std::move(layout), prefix, label, version, {}};
    // Alternates named before this declaration move in here, keyed by the upper-cased current
    // name, and leave pending_.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (prefixOf(it->first).compare(prefix, Qt::CaseInsensitive) == 0) {
            file.alternates.insert(it->first.toUpper(), it->second);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    files_.append(std::move(file));
    return Status::good();
}

Status UpgradeService::alternateFieldName(const QString& currentName, const QString& storedName)
{
    const QString prefix = prefixOf(currentName);
    if (prefix.isEmpty() || storedName.isEmpty())
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("The alternate name %1 for %2 names no file").arg(storedName, currentName));
    for (Declared& d : files_)
        if (d.prefix.compare(prefix, Qt::CaseInsensitive) == 0) {
            d.alternates.insert(currentName.toUpper(), storedName);
            return Status::good();
        }
    // A name whose file is not declared yet waits here; upgradeAll() reports every one still
    // waiting as a failure.
    pending_.append({currentName, storedName});
    return Status::good();
}

const UpgradeService::Declared* UpgradeService::find(const QString& label) const
{
    for (const Declared& d : files_)
        if (d.label.compare(label, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

const UpgradeService::Declared* UpgradeService::ownerOf(const Declared& file) const
{
    // Files over one table share it: the base file's declaration speaks for it,
    // else the first one declared.
    const Declared* first = nullptr;
    // Tables are matched by name without regard to case; a declaration with an empty aliasOf wins
    // at once, otherwise the first alias in declaration order does.
    for (const Declared& d : files_) {
        if (d.layout->tableName().compare(file.layout->tableName(), Qt::CaseInsensitive) != 0)
            continue;
        if (d.layout->decl().aliasOf.isEmpty())
            return &d;
        if (!first)
            first = &d;
    }
    return first;
}

QList<const UpgradeService::Declared*> UpgradeService::owners() const
{
    QList<const Declared*> out;
    // Each table appears once, in the order of its first declaration, so upgradeAll() handles a
    // shared table only once.
    for (const Declared& d : files_)
        if (const Declared* owner = ownerOf(d); !out.contains(owner))
            out.append(owner);
    return out;
}

// --- bringing files up to date ---

Status UpgradeService::inspect(const Declared& file, Plan* plan) const
{
    *plan = Plan{};
    if (Status s = storage_.inspect(*file.layout, &plan->table); !s.ok())
        return s;
    const StoredTable& t = plan->table;
    if (!t.exists) {
        plan->verdict = Verdict::Missing;
        return Status::good();
    }
    if (!t.recordTable)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The table %1 is not a record file").arg(file.layout->tableName()));
    // With no book row, a table that already holds the declared fields only needs booking; any
    // other table must be converted.
    if (!t.booked) {
        plan->verdict = t.holdsDeclared ? Verdict::Unbooked : Verdict::Behind;
        return Status::good();
    }
    // A book newer than the program is refused later by decide(); an equal version still counts as
    // Behind when the booked shape differs or declared fields are missing.
    if (t.booked->version > file.version)
        plan->verdict = Verdict::Newer;
    else if (t.booked->version == file.version && sameShape(t.booked->decl, file.layout->decl()) && t.holdsDeclared)
        plan->verdict = Verdict::Current;
    else
        plan->verdict = Verdict::Behind;
    return Status::good();
}

Status UpgradeService::decide(const Declared& file, const Plan& plan, bool force, Action* action) const
{
    *action = Action::None;
    switch (plan.verdict) {
    case Verdict::Newer:
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("The file %1 holds layout version %2, newer than this program's %3")
                                .arg(file.label)
                                .arg(plan.table.booked->version)
                                .arg(file.version));
    case Verdict::Missing:
        // Forcing a file that does not exist is an error; unforced, the table is only booked, and
        // not even that when the book already has this version and shape.
        if (force)
            return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(file.label));
        // Book the layout the file manager will create it with, so that the
        // next declaration change converts it from what it really holds.
        if (!plan.table.booked || plan.table.booked->version != file.version
            || !sameShape(plan.table.booked->decl, file.layout->decl()))
            *action = Action::Book;
        return Status::good();
    case Verdict::Current:
        *action = force ? Action::Convert : Action::None;
        return Status::good();
    case Verdict::Unbooked:
        *action = force ? Action::Convert : Action::Book;
        return Status::good();
    case Verdict::Behind:
        *action = Action::Convert;
        return Status::good();
    }
    return Status::good();
}

Status UpgradeService::bringUpToDate(const Declared& file, bool force)
{
    Plan plan;
    if (Status s = inspect(file, &plan); !s.ok())
        return s;
    Action action;
    if (Status s = decide(file, plan, force, &action); !s.ok())
        return s;
    if (action == Action::None)
        return Status::good();
    // On read-only data a Book action is skipped and reported as good, while a conversion becomes
    // ReadOnly.
    if (connection_.readOnly())  // the book can wait; a conversion cannot
        return action == Action::Book ? Status::good()
                                      : Status::make(Status::Kind::ReadOnly, 0,
                                                     QStringLiteral("The file %1 must be converted, but the data is read-only").arg(file.label));

    bool marked = false;
    Status marking;
    Status done = [&]() -> Status {
        // Any return before the commit leaves the transaction active, so its destructor rolls
        // every write back.
        Transaction t(connection_);
        if (Status s = t.begin(); !s.ok())
            return s;
        const ChangeMark now = storage_.changeMark();
        // The last copy can stand in for a new backup only when one exists, othersCommits is
        // non-negative, and the mark equals the one recorded after that copy or after the last
        // commit.
        const bool copyCurrent = !lastBackup_.isEmpty() && now.othersCommits >= 0 && now == backupMark_;
        // Another station may have converted the file before the write lock was ours.
        if (Status s = inspect(file, &plan); !s.ok())
            return s;
        if (Status s = decide(file, plan, force, &action); !s.ok())
            return s;
        const QString table = file.layout->tableName();
        if (action == Action::Convert) {
            // The marker names the file while it is being converted, so that a
            // run that dies meanwhile offers the repair at the next start.
            marking = setBadFile(file.label);
            // marked is set even when writing the marker failed, so the restore at the end is
            // still tried.
            marked = true;
            stage(Stage::Opening, file.label);
            // Copied under the write lock, before the first write: the copy is
            // exactly what the conversion starts from (another reader sees it in WAL mode).
            if (!copyCurrent)
                if (Status s = backup(); !s.ok())
                    return s;
            const StoredLayout* booked = plan.table.booked ? &*plan.table.booked : nullptr;
            QList<TextLoss> losses;
            if (Status s = storage_.convert(*file.layout, file.alternates, booked, file.label, &losses); !s.ok()) {
                // Losses from a failed conversion are kept in lastLosses_; an empty list leaves
                // the previous ones in place.
                if (!losses.isEmpty())
                    lastLosses_ = losses;
                return s;
            }
        }
        // Book and Convert both write the book row, in the same transaction as the conversion.
        if (action != Action::None)
            if (Status s = storage_.book(table, file.version, bookedDecl(file.layout, file.label, file.prefix)); !s.ok())
                return s;
        if (action == Action::Convert)
            stage(Stage::Copied, file.label);
        if (Status s = t.commit(); !s.ok())
            return s;
        // Our own commit keeps every record, so it leaves the copy as good as it was.
        if (copyCurrent || action == Action::Convert)
            backupMark_ = storage_.changeMark();
        return Status::good();
    }();
    // The marker goes back to what the run inherited, not to empty, so a marker from an earlier
    // run survives a later conversion.
    const Status cleared = marked ? setBadFile(inherited_) : Status::good();
    // The work's own failure is reported first, then a failure to set the marker, then a failure
    // to restore it.
    return !done.ok() ? done : !marking.ok() ? marking : cleared;
}

Status UpgradeService::backup()
{
    // A server's copy is an embedded database (copyDatabase()), named as the embedded engine's file would be.
    const QString database = QFileInfo(storage_.databasePath()).isFile()
                                 ? storage_.databasePath()
                                 : QDir(storage_.dataDir()).filePath(QString::fromLatin1(kServerCopyName));
    const QString stem = database + QString::fromLatin1(kBackupInfix)
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem;
    // Two backups made in the same second get "-2", "-3" and so on after the timestamp.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1").arg(n);
    if (Status s = storage_.copyDatabase(path); !s.ok())
        return s;
    lastBackup_ = path;
    backupMark_ = storage_.changeMark();
    return Status::good();
}

Status UpgradeService::upgradeAll(QStringList* failed)
{
    Status first;
    auto note = [&](const QString& label, const Status& s) {
        if (s.ok())
            return;
        if (first.ok())
            first = s;
        if (failed)
            failed->append(label);
    };
    // Each owner is brought up to date without force; a failure is noted and the loop goes on, so
    // the result is the first failure, and failed lists every label that failed.
    for (const Declared* file : owners())
        note(file->label, bringUpToDate(*file, false));
    // Alternates still pending here match no declared prefix, and each one is reported as a
    // failure under its current name.
    for (const auto& [current, stored] : std::as_const(pending_))
        note(current, Status::make(Status::Kind::Io, 0,
                                   QStringLiteral("The alternate name %1 for %2 names no declared file").arg(stored, current)));
    return first;
}

Status UpgradeService::upgradeFile(const QString& label)
{
    const Declared* file = find(label);
    if (!file)
        return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 is not declared").arg(label));
    // The owner is forced, so even a current table is converted, and a missing one gives NoFile.
    return bringUpToDate(*ownerOf(*file), true);
}

int UpgradeService::fullUpgrade()
{
    int behind = 0;
    for (const Declared* file : owners()) {
        Plan plan;
        // Nothing is written: a table counts only when inspect() fails or finds it Behind, while
        // Missing, Unbooked and Newer tables do not count.
        if (!inspect(*file, &plan).ok() || plan.verdict == Verdict::Behind)
            ++behind;
    }
    return behind;
}

// --- the example file ---

QString UpgradeService::makeExample(const QString& label)
{
    // The result is either the example file's path or one of the kExample constants; lastError_
    // holds the status behind a failure, otherwise good.
    lastError_ = Status::good();
    const Declared* file = find(label);
    if (!file)
        return QString::fromLatin1(kExampleNotRecordFile);
    file = ownerOf(*file);
    const QString table = file->layout->tableName();
    StoredTable stored;
    if (Status s = storage_.inspect(*file->layout, &stored); !s.ok()) {
        lastError_ = s;
        return QString::fromLatin1(kExampleFailed);
    }
    if (!stored.exists || !stored.recordTable)
        return QString::fromLatin1(kExampleNotRecordFile);

    const qsizetype dot = table.lastIndexOf(u'.');
    // The table name loses its last dot suffix, so "orders.dat" becomes "orders" plus
    // kExampleExtension in the data directory.
    const QString path = QDir(storage_.dataDir())
                             .filePath((dot < 0 ? table : table.left(dot)) + QString::fromLatin1(kExampleExtension));
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        lastError_ = Status::make(Status::Kind::Io, 0, QStringLiteral("%1 could not be replaced").arg(path));
        return QString::fromLatin1(kExampleCannotCreate);
    }
    bool created = false;
    const Status s = storage_.writeExample(*file->layout, file->version, bookedDecl(file->layout, file->label, file->prefix),
                                           path, &created);
    if (!s.ok()) {
        lastError_ = s;
        // A failure before the file exists gives CannotCreate; a partly written file is removed
        // and the result is Failed.
        if (!created)
            return QString::fromLatin1(kExampleCannotCreate);
        QFile::remove(path);
        return QString::fromLatin1(kExampleFailed);
    }
    return path;
}

// --- the bad-file marker ---

QString UpgradeService::badFile() const
{
    // The marker is one profile entry under the application name; clearBadFile() sets it to empty.
    return profile_->value(appName(), QString::fromLatin1(kBadFileEntry));
}

Status UpgradeService::clearBadFile()
{
    inherited_.clear();
    return setBadFile(QString());
}

Status UpgradeService::setBadFile(const QString& label)
{
    if (profile_->setValue(appName(), QString::fromLatin1(kBadFileEntry), label))
        return Status::good();
    return Status::make(Status::Kind::Io, 0, QStringLiteral("The bad-file marker could not be written to %1").arg(profilePath()));
}

void UpgradeService::stage(Stage s, const QString& label) const
{
    if (hook_)
        hook_(s, label);
}

}  // namespace corvell
