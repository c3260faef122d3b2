/*
 * Manages one file for one context. It keeps the working record buffer, the snapshot taken when
 * the record was read, the current row and the reservation, and counts open() and useFile()
 * against close() and releaseUse(). access() takes the shared lock, checks the table and its keys,
 * and every read or write calls it first. Numbered files get their next number inside a
 * transaction. priming books the record at once, and insert() or cancelAutoInc() later settles
 * that booking. Failures are reported through the context's message sink, with the error context
 * filled in first.
 */
#include "file_manager.h"

#include "dictionary/data_context.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "platform/day_date.h"
#include "platform/transaction.h"

#include <QThread>
#include <limits>

namespace corvell {

namespace {
// How many times numberAndAdd is tried before the user is asked whether to go on.
constexpr int kNumberingAttempts = 3;

// The largest number a numbered field can hold; beyond it numbering refuses.
long long largestNumber(const FieldDecl& f)
{
    // For example, Decimal size 7 with 2 places leaves 5 whole digits, so 99999. A CString of size
    // 6 keeps one byte back, also giving 99999. The 18-digit cap keeps 10^18 − 1 inside long long.
    switch (f.type) {
    case FieldType::Byte: return 255;
    case FieldType::Short: return 32767;
    case FieldType::Long:
    case FieldType::Date: return 2147483647LL;
    case FieldType::Decimal: {
        long long m = 1;
        for (int i = 0; i < f.size - f.places && i < 18; ++i)
            m *= 10;
        return m - 1;
    }
    case FieldType::String:
    case FieldType::CString: {
        const int digits = std::min(18, f.type == FieldType::CString ? f.size - 1 : f.size);
        long long m = 1;
        for (int i = 0; i < digits; ++i)
            m *= 10;
        return m - 1;
    }
    default:
        return 9007199254740991LL;  // REAL: integers stay exact up to 2^53
    }
}
}  // namespace

// buffer_ and original_ are built from the member layout_, not from the parameter that has just
// been moved from.
FileManager::FileManager(DataContext& context, LayoutPtr layout)
    : context_(context), layout_(std::move(layout)), buffer_(layout_), original_(layout_)
{
}

FileManager::~FileManager() = default;

StorageConnection* FileManager::connection()
{
    Status s;
    // The status is dropped. Callers get nullptr when the storage cannot be opened.
    return context_.connection(&s);
}

Reply FileManager::report(int message, const Status& status, const QString& parameter)
{
    // The error context is filled before raising, so the message can show the status and this
    // file's label. A null parameter selects the raise overload that takes none.
    fillErrorContext(context_.messages().errorContext(), status, label());
    return parameter.isNull() ? context_.messages().raise(message) : context_.messages().raise(message, parameter);
}

Reply FileManager::report(int message, const Status& status, Buttons buttons, Button defaultButton)
{
    fillErrorContext(context_.messages().errorContext(), status, label());
    return context_.messages().raise(message, buttons, defaultButton);
}

// ---------------------------------------------------------------- opening

Outcome FileManager::open()
{
    // A repeat open only counts. access() runs again only when an earlier open failed to leave the
    // file accessed.
    if (openCount_ > 0 && opened_) {
        ++openCount_;
        return Level::Benign;
    }
    // The count is raised before access(), because access() refuses while both counts are zero. A
    // failure takes the count back.
    ++openCount_;
    const Outcome opened = access();
    if (!opened.ok())
        --openCount_;
    return opened;
}

void FileManager::close()
{
    if (openCount_ == 0)
        return;
    // The lock is given back only when the last open closes and no declared use remains.
    if (--openCount_ == 0 && uses_ == 0)
        closeNow();
}

void FileManager::closeNow()
{
    // Unlocks only a file that access() actually locked.
    if (opened_)
        if (StorageConnection* c = connection())
            c->unlock(*layout_);
    opened_ = false;
    positioned_ = false;
}

void FileManager::closeFully()
{
    // Both counts are zeroed, so closeNow releases the file whatever opens or uses are still
    // outstanding.
    openCount_ = 0;
    uses_ = 0;
    closeNow();
}

void FileManager::useFile()
{
    ++uses_;
    // useFile only counts the use and may create a missing table. It takes no lock; access() does
    // that on the first read or write.
    if (opened_ || !layout_->decl().createIfMissing)
        return;
    Status s;
    StorageConnection* c = context_.connection(&s);
    bool exists = true;
    // Creation is tried only outside any transaction and only when the existence check succeeds
    // and reports the table missing. Otherwise access() creates it later.
    if (c && c->transactionDepth() == 0 && c->tableExists(*layout_, &exists).ok() && !exists) {
        if (Status created = c->createTable(*layout_); !created.ok())
            report(msg::FileCreationError, created);
    }
}

void FileManager::releaseUse()
{
    // Mirrors close(): the last use, with no opens left, gives the lock back.
    if (uses_ > 0 && --uses_ == 0 && openCount_ == 0)
        closeNow();
}

Outcome FileManager::access()
{
    if (opened_)
        return Level::Benign;
    // access() requires an earlier open() or useFile().
    if (openCount_ == 0 && uses_ == 0) {
        const Status notOpen = Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
        report(msg::FileUsageError, notOpen);
        return {Level::Fatal, notOpen};
    }
    Status s;
    StorageConnection* c = context_.connection(&s);
    if (!c) {
        report(msg::FileOpenError, s);
        return {Level::Fatal, s};
    }
    // Shared use; a refusal may be a lock left by a crashed holder, so try once more.
    s = c->lockShared(*layout_);
    if (s.is(Status::Kind::Locked)) {
        // Waits 200 ms before the single retry.
        QThread::msleep(200);
        s = c->lockShared(*layout_);
    }
    if (!s.ok()) {
        report(msg::FileOpenError, s);
        return {Level::Fatal, s};
    }
    // From here a failure gives the lock back before it is reported.
    const auto fail = [&](int message, const Status& status) {
        c->unlock(*layout_);
        report(message, status);
        return Outcome(Level::Fatal, status);
    };
    bool exists = false;
    s = c->tableExists(*layout_, &exists);
    if (s.ok() && !exists) {
        if (!layout_->decl().createIfMissing)
            return fail(msg::FileOpenError, Status::make(Status::Kind::NoFile, 0, QStringLiteral("File not found")));
        s = c->createTable(*layout_);
        if (!s.ok())
            return fail(msg::FileCreationError, s);
    }
    // A read-only connection is reported but not refused; opening goes on.
    if (s.ok() && c->readOnly())
        report(msg::AccessDenied, Status::make(Status::Kind::ReadOnly));
    if (s.ok())
        s = c->checkKeys(*layout_);
    if (s.is(Status::Kind::DamagedKeys)) {
        report(msg::InvalidKey, s);
        // Without a rebuild the file is not used: a list by a damaged key would
        // be wrong or incomplete, and a unique key would no longer refuse duplicates.
        if (!rebuildAllowed_) {
            // Unlocks directly, not through fail(), because InvalidKey has already been reported.
            c->unlock(*layout_);
            return {Level::Fatal, s};
        }
        s = c->rebuildKeys(*layout_);
        if (!s.ok())
            return fail(msg::KeyNotBuilt, s);
    }
    if (!s.ok())
        return fail(msg::FileOpenError, s);
    // Set only after the lock, the existence check and the key check have all passed.
    opened_ = true;
    return Level::Benign;
}

// ---------------------------------------------------------------- priming

void FileManager::applyPrimes()
{
    // Primes are applied in declaration order, so a later prime of the same field overwrites an
    // earlier one.
    for (const PrimeDecl& p : layout_->decl().primes) {
        QVariant value;
        switch (p.source) {
        case PrimeDecl::Source::Literal:
            value = p.value;
            break;
        case PrimeDecl::Source::Today:
            value = qlonglong(daydate::today());
            break;
        case PrimeDecl::Source::Field: {
            // "INV:TOTAL" gives "INV". When no file's prefix and fields match, `value` stays an
            // invalid variant and is set as such.
            const QString fileLabel = p.fromField.section(u':', 0, 0);
            // The source names a field by its prefix; find the file that owns it.
            for (const LayoutPtr& f : context_.catalog().files()) {
                if (f->decl().prefix.compare(fileLabel, Qt::CaseInsensitive) == 0 && f->fieldIndex(p.fromField) >= 0) {
                    value = context_.buffer(f->label()).value(p.fromField);
                    break;
                }
            }
            break;
        }
        }
        (void)buffer_.setValue(p.field, value);
    }
}

Status FileManager::numberAndAdd(RowRef* ref, bool reserve)
{
    StorageConnection* c = connection();
    const int key = layout_->numberedKey();
    const int component = layout_->decl().numberedComponent;
    const int column = layout_->key(key).columns[component];
    const int field = layout_->column(column).field;
    // The maximum is read and the row inserted in one transaction. Any failure returns early
    // without commit.
    Transaction t(*c);
    if (Status s = t.begin(); !s.ok())
        return s;
    long long largest = 0;
    if (Status s = c->maxNumber(*layout_, key, component, buffer_, &largest); !s.ok())
        return s;
    // If the largest stored number is 41, the next is 42, stored as "42" in a text field or as 42
    // otherwise.
    const long long next = largest + 1;
    if (next > largestNumber(layout_->field(field)))
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("The next number %1 does not fit %2").arg(next).arg(layout_->field(field).name));
    const bool text = isText(layout_->field(field).type);
    (void)buffer_.setValue(field, text ? QVariant(QString::number(next)) : QVariant(qlonglong(next)));
    // A failure here returns to addNumbered, whose next attempt reads the maximum afresh.
    if (Status s = c->insert(*layout_, buffer_, ref); !s.ok())
        return s;
    // Booked with the add, so that a record whose form never saves or cancels it
    // (the program was killed) can be given back by maintenance.
    if (reserve)
        if (Status s = c->reserve(*layout_, ref->id); !s.ok())
            return s;
    return t.commit();
}

Status FileManager::saveReserved(RowRef* ref)
{
    StorageConnection* c = connection();
    // The update and the end of the booking commit together, so the record is not left saved but
    // still booked.
    Transaction t(*c);
    if (Status s = t.begin(); !s.ok())
        return s;
    if (Status s = c->update(*layout_, buffer_, ref); !s.ok())
        return s;
    if (Status s = c->endReservation(*layout_, ref->id); !s.ok())
        return s;
    return t.commit();
}

Outcome FileManager::addNumbered(RowRef* ref, bool reportOtherClash, bool reserve)
{
    for (;;) {
        Status s;
        // Each round makes up to three attempts. A Yes reply to the question starts another round;
        // any other reply ends with Notify.
        for (int attempt = 0; attempt < kNumberingAttempts; ++attempt) {
            s = numberAndAdd(ref, reserve);
            if (s.ok())
                return Level::Benign;
            // Only insert() asks for this check; priming passes false.
            if (reportOtherClash && s.is(Status::Kind::DuplicateKey)) {
                // Another number will not help when the record clashes on a key of its own values.
                int key = -1;
                (void)connection()->firstClash(*layout_, buffer_, 0, &key);
                if (key >= 0 && key != layout_->numberedKey())
                    return reportDuplicate(s, 0);
            }
        }
        // The key's description is put in the error context before the question is raised.
        context_.messages().errorContext().key = layout_->decl().keys[layout_->numberedKey()].description;
        if (report(msg::AutoIncrementError, s) != Reply::Yes)
            return {Level::Notify, s};
    }
}

Outcome FileManager::primeRecord(bool keepBuffer)
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    // keepBuffer keeps the typed values, and primes are applied over them.
    if (!keepBuffer)
        buffer_.clear();
    applyPrimes();
    reserved_ = {};
    if (layout_->numberedKey() < 0)
        return Level::Benign;
    RowRef ref;
    // A numbered file's record is inserted and booked at once. reserved_ then holds its id and the
    // version written, for insert() or cancelAutoInc() to settle.
    const Outcome numbered = addNumbered(&ref, false, true);
    if (numbered.ok()) {
        reserved_ = ref;
        remember(ref);
    }
    return numbered;
}

Outcome FileManager::cancelAutoInc()
{
    // With nothing reserved, there is nothing to give back.
    if (!reserved_.valid())
        return Level::Benign;
    if (Outcome opened = access(); !opened.ok())
        return opened;
    StorageConnection* c = connection();
    // The delete rules act on the record as stored, not as typed; the typed
    // values come back afterwards, for a form that stays open when this fails.
    const int typed = saveBuffer();
    const RowRef typedRef = current_;
    const auto fail = [&](int message, const Status& s, const QString& file) -> Outcome {
        restoreBuffer(typed);
        setCurrent(typedRef);
        fillErrorContext(context_.messages().errorContext(), s, file.isEmpty() ? label() : file);
        context_.messages().raise(message);
        return {Level::Notify, s};
    };
    // Tried again once when the record changes between the look and the delete.
    for (int attempt = 0;; ++attempt) {
        Transaction t(*c);
        if (Status s = t.begin(); !s.ok())
            return fail(msg::TransactionCancelled, s, label());
        RowRef stored;
        // The stored record is read into buffer_, over the typed values, which is why they were
        // saved just before.
        const Status read = c->fetchRow(*layout_, reserved_.id, &buffer_, &stored);
        if (!read.ok() && !read.is(Status::Kind::NotFound))
            return fail(msg::DeleteError, read, label());
        // Only the record this context reserved is given back: still at the
        // version it last wrote, and still booked by it. Saved or rewritten by
        // another station since (or deleted, and its identity taken by another
        // record), it is that station's work: the reservation is let go and
        // nothing is deleted.
        bool held = false;
        // holdsReservation is asked only when the stored version still matches; otherwise held
        // stays false.
        if (read.ok() && stored.version == reserved_.version)
            if (Status s = c->maintenance().holdsReservation(*layout_, reserved_.id, &held); !s.ok())
                return fail(msg::DeleteError, s, label());
        // Not held: nothing is deleted, the typed values return, and both the reservation and
        // current row are cleared.
        if (!held) {
            t.rollback();
            restoreBuffer(typed);
            reserved_ = {};
            current_ = {};
            return Level::Benign;
        }
        remember(stored);
        // The relation manager's delete rules run against the stored record now in buffer_. Commit
        // happens only if they pass.
        RuleFailure failure = context_.relation(label()).deleteWithin();
        if (!failure.failed())
            failure.status = t.commit();
        if (!failure.failed()) {
            restoreBuffer(typed);
            reserved_ = {};
            current_ = {};
            return Level::Benign;
        }
        t.rollback();
        // A changed-elsewhere failure on this file, with no rule message, earns one more look; the
        // second attempt reports it.
        const bool own = failure.file.isEmpty() || failure.file == label();
        if (failure.message == 0 && own && failure.status.is(Status::Kind::ChangedElsewhere) && attempt == 0)
            continue;  // written elsewhere meanwhile: looked at again
        // A rule refused (a payment saved under it) or the storage failed: the
        // reservation and the form stay as they were.
        return fail(failure.message != 0 ? failure.message : msg::DeleteError, failure.status, failure.file);
    }
}

// ---------------------------------------------------------------- writing

namespace {
// "WOR:TYPE" as messages name it: "Wor:Type".
QString displayName(const QString& name)
{
    QStringList parts = name.split(u':');
    for (QString& part : parts)
        part = part.left(1).toUpper() + part.mid(1).toLower();
    return parts.join(u':');
}
}  // namespace

Outcome FileManager::validateRecord()
{
    // Only the first field whose value is not in its list is reported.
    for (int f = 0; f < layout_->fieldCount(); ++f) {
        const FieldDecl& fd = layout_->field(f);
        if (fd.inList.isEmpty())
            continue;
        // Stored text has no trailing blanks; case and leading blanks count.
        const QString value = buffer_.text(f);
        // With a list of "A" and "B", the value "a" fails, and the message parameter is "'A','B'".
        if (fd.inList.contains(value))
            continue;
        QStringList quoted;
        for (const QString& allowed : fd.inList)
            quoted << u'\'' + allowed + u'\'';
        ErrorContext& e = context_.messages().errorContext();
        e.field = displayName(fd.name);
        e.file = label();
        context_.messages().raise(msg::NotInList, quoted.join(u','));
        return Level::Notify;
    }
    return Level::Benign;
}

Outcome FileManager::reportDuplicate(const Status& status, long long ignoreId)
{
    int key = -1;
    (void)connection()->firstClash(*layout_, buffer_, ignoreId, &key);
    const QString description = key >= 0 ? layout_->decl().keys[key].description : status.driverText();
    context_.messages().errorContext().key = description;
    report(msg::DuplicateKey, status, description);
    return {Level::Notify, status};
}

Outcome FileManager::insert()
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    if (Outcome valid = validateRecord(); !valid.ok())
        return valid;
    StorageConnection* c = connection();
    Status s;
    RowRef ref;
    // There are three ways to write: save the record booked at priming, number it now, or insert
    // it as typed.
    if (reserved_.valid()) {
        ref = reserved_;
        s = saveReserved(&ref);
    } else if (layout_->numberedKey() >= 0) {
        // Numbered now, as priming would have: the same attempts and the same question.
        if (Outcome numbered = addNumbered(&ref, true, false); !numbered.ok())
            return numbered;
    } else {
        s = c->insert(*layout_, buffer_, &ref);
    }
    if (s.is(Status::Kind::DuplicateKey))
        return reportDuplicate(s, ref.valid() ? ref.id : 0);
    if (!s.ok()) {
        report(msg::InsertError, s);
        return {Level::Notify, s};
    }
    // The booking is used up; the record now counts as read.
    reserved_ = {};
    remember(ref);
    return Level::Benign;
}

Status FileManager::rewrite()
{
    if (!current_.valid())
        return Status::make(Status::Kind::NotFound);
    RowRef ref = current_;
    // Only what changed since the record was read is written: unchanged keys stay as they are.
    Status s = connection()->update(*layout_, buffer_, &ref, current_.id == readId_ ? &original_ : nullptr);
    if (s.ok())
        setCurrent(ref);
    return s;
}

Status FileManager::removeCurrent()
{
    if (!current_.valid())
        return Status::make(Status::Kind::NotFound);
    return connection()->remove(*layout_, current_);
}

Status FileManager::rereadCurrent()
{
    RowRef ref;
    Status s = connection()->fetchRow(*layout_, current_.id, &buffer_, &ref);
    if (s.ok())
        remember(ref);
    return s;
}

void FileManager::setCurrent(const RowRef& ref)
{
    current_ = ref;
    // A reserved record written before the insert (a form prints it first) is
    // rewritten by the insert at the version it has now.
    if (reserved_.valid() && ref.id == reserved_.id)
        reserved_.version = ref.version;
}

void FileManager::remember(const RowRef& ref)
{
    // A read: a reserved record keeps the version this context last wrote,
    // whatever another station has written since.
    current_ = ref;
    original_ = buffer_;
    readId_ = ref.id;
}

void FileManager::loadRow(const Row& row)
{
    buffer_ = row.record;
    remember(row.ref);
}

Outcome FileManager::update(bool historyKey)
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    if (Outcome valid = validateRecord(); !valid.ok())
        return valid;
    const Status s = rewrite();
    if (s.is(Status::Kind::ChangedElsewhere)) {
        // After the report, the record is read again, so the buffer holds what the other station
        // stored.
        report(historyKey ? msg::ChangedElsewhereShown : msg::ChangedElsewhere, s);
        (void)rereadCurrent();
        return {Level::Notify, s};
    }
    if (!s.ok()) {
        report(msg::UpdateError, s);
        return {Level::Notify, s};
    }
    markSaved();
    return Level::Benign;
}

// ---------------------------------------------------------------- reading

Outcome FileManager::fetch(int key)
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    RecordBuffer found(layout_);
    RowRef ref;
    // The key values are taken from buffer_, and the match is read into `found`, so buffer_ is
    // left untouched when nothing is found.
    const Status s = connection()->fetchByKey(*layout_, key, buffer_, &found, &ref);
    if (s.is(Status::Kind::NotFound))
        return {Level::NoRecord, s};
    if (!s.ok()) {
        report(msg::RetrievalError, s);
        return {Level::Notify, s};
    }
    buffer_ = found;
    remember(ref);
    return Level::Benign;
}

Outcome FileManager::fetch(QStringView keyName)
{
    const int key = layout_->keyIndex(keyName);
    Q_ASSERT_X(key >= 0, "FileManager::fetch", qPrintable(keyName.toString()));
    return fetch(key);
}

Outcome FileManager::reget()
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    const Status s = rereadCurrent();
    if (!s.ok()) {
        report(s.is(Status::Kind::NotFound) ? msg::ChangedOrDeleted : msg::RetrievalError, s);
        return {Level::Notify, s};
    }
    return Level::Benign;
}

void FileManager::setOrder(int key, bool fromBuffer)
{
    // With fromBuffer, the position is the buffer's key values with id 0, inclusive. Otherwise the
    // next read starts at an end of the order.
    order_ = key;
    positioned_ = fromBuffer;
    positionInclusive_ = fromBuffer;
    if (fromBuffer)
        position_ = keyPosition(buffer_, key, 0);
}

Outcome FileManager::readStep(Direction direction)
{
    if (Outcome opened = access(); !opened.ok())
        return opened;
    std::vector<Row> rows;
    KeyPosition from = position_;
    // Placed at a key value, reading backward includes the records equal to it.
    if (positionInclusive_ && direction == Direction::Backward)
        from.id = std::numeric_limits<long long>::max();
    const Status s = connection()->readPage(*layout_, order_, direction, positioned_ ? &from : nullptr,
                                            positionInclusive_, 1, &rows);
    if (!s.ok()) {
        report(msg::RetrievalError, s);
        return {Level::Notify, s};
    }
    if (rows.empty())
        return {Level::NoRecord, Status::Kind::NotFound};
    buffer_ = std::move(rows.front().record);
    remember(rows.front().ref);
    // After a read, the position is the record's key values plus its id, not inclusive, so the
    // next step passes it even among equal key values.
    position_ = keyPosition(buffer_, order_, current_.id);
    positioned_ = true;
    positionInclusive_ = false;
    return Level::Benign;
}

Outcome FileManager::next() { return readStep(Direction::Forward); }

Outcome FileManager::previous() { return readStep(Direction::Backward); }

Status FileManager::readPage(int key, Direction direction, const KeyPosition* from, bool inclusive, int limit,
                             std::vector<Row>* rows)
{
    // These page, row and sum reads go through ensureOpen() rather than access(), and report no
    // message; the caller gets only the status.
    if (!ensureOpen())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
    return connection()->readPage(*layout_, key, direction, from, inclusive, limit, rows);
}

Status FileManager::readRow(long long id, Row* row)
{
    if (!ensureOpen())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
    return connection()->fetchRow(*layout_, id, &row->record, &row->ref);
}

Status FileManager::sum(int key, const std::vector<QVariant>& leading, const std::vector<int>& fields,
                        std::vector<Decimal>* totals, long long* records)
{
    if (!ensureOpen())
        return Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
    return connection()->sum(*layout_, key, leading, fields, totals, records);
}

// ---------------------------------------------------------------- saved buffers

void FileManager::giveBack(const Held& held)
{
    // Puts back the whole read state, the reservation included, not just the buffer.
    buffer_ = held.buffer;
    original_ = held.original;
    current_ = held.current;
    readId_ = held.readId;
    reserved_ = held.reserved;
}

int FileManager::saveBuffer()
{
    // Ids keep increasing for the life of the manager. Only buffer_ is copied; current_, original_
    // and the reservation are not.
    const int id = nextSaveId_++;
    saved_.emplace(id, buffer_);
    return id;
}

void FileManager::restoreBuffer(int id)
{
    auto it = saved_.find(id);
    // An unknown id is ignored. A restore consumes its copy, so each id restores at most once.
    if (it == saved_.end())
        return;
    buffer_ = std::move(it->second);
    saved_.erase(it);
}

// Discards a saved copy without restoring it; an unknown id is ignored.
void FileManager::dropBuffer(int id) { saved_.erase(id); }

}  // namespace corvell
