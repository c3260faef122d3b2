#include "file_manager.h"

#include "dictionary/data_context.h"
#include "platform/day_date.h"
#include "platform/transaction.h"

#include <QThread>
#include <limits>

namespace corvell {

namespace {
constexpr int kNumberingAttempts = 3;

// The largest number a numbered field can hold; beyond it numbering refuses.
long long largestNumber(const FieldDecl& f)
{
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

FileManager::FileManager(DataContext& context, LayoutPtr layout)
    : context_(context), layout_(std::move(layout)), buffer_(layout_), original_(layout_)
{
}

FileManager::~FileManager() = default;

StorageConnection* FileManager::connection()
{
    Status s;
    return context_.connection(&s);
}

void FileManager::setErrorContext(const Status& status)
{
    ErrorContext& e = context_.messages().errorContext();
    e.errorCode = status.code();
    e.errorText = status.text();
    e.fileErrorCode = QString::number(status.driverCode());
    e.fileError = status.driverText();
    e.file = label();
}

Reply FileManager::report(int message, const Status& status, const QString& parameter)
{
    setErrorContext(status);
    return parameter.isNull() ? context_.messages().raise(message) : context_.messages().raise(message, parameter);
}

Reply FileManager::report(int message, const Status& status, Buttons buttons, Button defaultButton)
{
    setErrorContext(status);
    return context_.messages().raise(message, buttons, defaultButton);
}

// ---------------------------------------------------------------- opening

Level FileManager::open()
{
    if (openCount_ > 0 && opened_) {
        ++openCount_;
        return Level::Benign;
    }
    ++openCount_;
    if (!ensureOpen()) {
        --openCount_;
        return Level::Fatal;
    }
    return Level::Benign;
}

void FileManager::close()
{
    if (openCount_ == 0)
        return;
    if (--openCount_ == 0) {
        if (opened_)
            if (StorageConnection* c = connection())
                c->unlock(*layout_);
        opened_ = false;
        pendingUse_ = false;
        positioned_ = false;
    }
}

void FileManager::useFile()
{
    pendingUse_ = true;
    if (opened_ || !layout_->decl().createIfMissing)
        return;
    Status s;
    StorageConnection* c = context_.connection(&s);
    bool exists = true;
    if (c && c->transactionDepth() == 0 && c->tableExists(*layout_, &exists).ok() && !exists) {
        if (Status created = c->createTable(*layout_); !created.ok())
            report(12, created);
    }
}

bool FileManager::ensureOpen()
{
    if (opened_)
        return true;
    if (openCount_ == 0 && !pendingUse_) {
        report(42, Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open")));
        return false;
    }
    Status s;
    StorageConnection* c = context_.connection(&s);
    if (!c) {
        report(26, s);
        return false;
    }
    // Shared use; a refusal may be a lock left by a crashed holder, so try once more.
    s = c->lockShared(*layout_);
    if (s.is(Status::Kind::Locked)) {
        QThread::msleep(200);
        s = c->lockShared(*layout_);
    }
    if (!s.ok()) {
        report(26, s);
        return false;
    }
    bool exists = false;
    s = c->tableExists(*layout_, &exists);
    if (s.ok() && !exists) {
        if (!layout_->decl().createIfMissing) {
            c->unlock(*layout_);
            report(26, Status::make(Status::Kind::NoFile, 0, QStringLiteral("File not found")));
            return false;
        }
        s = c->createTable(*layout_);
        if (!s.ok()) {
            c->unlock(*layout_);
            report(12, s);
            return false;
        }
    }
    if (s.ok() && c->readOnly())
        report(2, Status::make(Status::Kind::ReadOnly));
    if (s.ok())
        s = c->checkKeys(*layout_);
    if (s.is(Status::Kind::DamagedKeys)) {
        report(30, s);
        if (rebuildAllowed_) {
            s = c->rebuildKeys(*layout_);
            if (!s.ok()) {
                c->unlock(*layout_);
                report(29, s);
                return false;
            }
        } else {
            s = Status::good();  // used as it is: lists by that key may be slow or incomplete
        }
    }
    if (!s.ok()) {
        c->unlock(*layout_);
        report(26, s);
        return false;
    }
    opened_ = true;
    return true;
}

// ---------------------------------------------------------------- priming

void FileManager::applyPrimes()
{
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

Status FileManager::numberAndAdd(RowRef* ref)
{
    StorageConnection* c = connection();
    const int key = layout_->numberedKey();
    const int component = layout_->decl().numberedComponent;
    const int column = layout_->key(key).columns[component];
    const int field = layout_->column(column).field;
    Transaction t(*c);
    if (Status s = t.begin(); !s.ok())
        return s;
    long long largest = 0;
    if (Status s = c->maxNumber(*layout_, key, component, buffer_, &largest); !s.ok())
        return s;
    const long long next = largest + 1;
    if (next > largestNumber(layout_->field(field)))
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("The next number %1 does not fit %2").arg(next).arg(layout_->field(field).name));
    const bool text = isText(layout_->field(field).type);
    (void)buffer_.setValue(field, text ? QVariant(QString::number(next)) : QVariant(qlonglong(next)));
    if (Status s = c->insert(*layout_, buffer_, ref); !s.ok())
        return s;
    return t.commit();
}

Level FileManager::primeRecord(bool keepBuffer)
{
    if (!ensureOpen())
        return Level::Fatal;
    if (!keepBuffer)
        buffer_.clear();
    applyPrimes();
    reserved_ = {};
    if (layout_->numberedKey() < 0)
        return Level::Benign;
    for (;;) {
        Status s;
        for (int attempt = 0; attempt < kNumberingAttempts; ++attempt) {
            RowRef ref;
            s = numberAndAdd(&ref);
            if (s.ok()) {
                reserved_ = ref;
                remember(ref);
                return Level::Benign;
            }
        }
        context_.messages().errorContext().key = layout_->decl().keys[layout_->numberedKey()].description;
        if (report(35, s) != Reply::Yes)
            return Level::Notify;
    }
}

Level FileManager::cancelAutoInc()
{
    if (!reserved_.valid())
        return Level::Benign;
    StorageConnection* c = connection();
    const Status s = c ? c->remove(*layout_, reserved_) : Status::make(Status::Kind::Io);
    reserved_ = {};
    if (!s.ok() && !s.is(Status::Kind::ChangedElsewhere)) {
        report(13, s);
        return Level::Notify;
    }
    return Level::Benign;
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

Level FileManager::validateRecord()
{
    for (int f = 0; f < layout_->fieldCount(); ++f) {
        const FieldDecl& fd = layout_->field(f);
        if (fd.inList.isEmpty())
            continue;
        // Stored text has no trailing blanks; case and leading blanks count.
        const QString value = buffer_.text(f);
        if (fd.inList.contains(value))
            continue;
        QStringList quoted;
        for (const QString& allowed : fd.inList)
            quoted << u'\'' + allowed + u'\'';
        ErrorContext& e = context_.messages().errorContext();
        e.field = displayName(fd.name);
        e.file = label();
        context_.messages().raise(17, quoted.join(u','));
        return Level::Notify;
    }
    return Level::Benign;
}

Level FileManager::insert()
{
    if (!ensureOpen())
        return Level::Fatal;
    if (validateRecord() != Level::Benign)
        return Level::Notify;
    StorageConnection* c = connection();
    Status s;
    RowRef ref;
    if (reserved_.valid()) {
        ref = reserved_;
        s = c->update(*layout_, buffer_, &ref);
    } else if (layout_->numberedKey() >= 0) {
        s = numberAndAdd(&ref);
    } else {
        s = c->insert(*layout_, buffer_, &ref);
    }
    if (s.is(Status::Kind::DuplicateKey)) {
        int key = -1;
        (void)c->firstClash(*layout_, buffer_, ref.valid() ? ref.id : 0, &key);
        const QString description = key >= 0 ? layout_->decl().keys[key].description : s.driverText();
        context_.messages().errorContext().key = description;
        report(15, s, description);
        return Level::Notify;
    }
    if (!s.ok()) {
        report(4, s);
        return Level::Notify;
    }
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
        current_ = ref;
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

void FileManager::remember(const RowRef& ref)
{
    current_ = ref;
    original_ = buffer_;
    readId_ = ref.id;
}

void FileManager::loadRow(const Row& row)
{
    buffer_ = row.record;
    remember(row.ref);
}

Level FileManager::update(bool historyKey)
{
    if (!ensureOpen())
        return Level::Fatal;
    if (validateRecord() != Level::Benign)
        return Level::Notify;
    const Status s = rewrite();
    if (s.is(Status::Kind::ChangedElsewhere)) {
        report(historyKey ? 8 : 7, s);
        (void)rereadCurrent();
        return Level::Notify;
    }
    if (!s.ok()) {
        report(28, s);
        return Level::Notify;
    }
    markSaved();
    return Level::Benign;
}

// ---------------------------------------------------------------- reading

Level FileManager::fetch(int key)
{
    if (!ensureOpen())
        return Level::Fatal;
    RecordBuffer found(layout_);
    RowRef ref;
    const Status s = connection()->fetchByKey(*layout_, key, buffer_, &found, &ref);
    if (s.is(Status::Kind::NotFound))
        return Level::Notify;
    if (!s.ok()) {
        report(1, s);
        return Level::Notify;
    }
    buffer_ = found;
    remember(ref);
    return Level::Benign;
}

Level FileManager::fetch(QStringView keyName)
{
    const int key = layout_->keyIndex(keyName);
    Q_ASSERT_X(key >= 0, "FileManager::fetch", qPrintable(keyName.toString()));
    return fetch(key);
}

Level FileManager::reget()
{
    if (!ensureOpen())
        return Level::Fatal;
    const Status s = rereadCurrent();
    if (!s.ok()) {
        report(s.is(Status::Kind::NotFound) ? 9 : 1, s);
        return Level::Notify;
    }
    return Level::Benign;
}

void FileManager::setOrder(int key, bool fromBuffer)
{
    order_ = key;
    positioned_ = fromBuffer;
    positionInclusive_ = fromBuffer;
    if (fromBuffer)
        position_ = keyPosition(buffer_, key, 0);
}

Level FileManager::readStep(Direction direction)
{
    if (!ensureOpen())
        return Level::Fatal;
    std::vector<Row> rows;
    KeyPosition from = position_;
    // Placed at a key value, reading backward includes the records equal to it.
    if (positionInclusive_ && direction == Direction::Backward)
        from.id = std::numeric_limits<long long>::max();
    const Status s = connection()->readPage(*layout_, order_, direction, positioned_ ? &from : nullptr,
                                            positionInclusive_, 1, &rows);
    if (!s.ok()) {
        report(1, s);
        return Level::Notify;
    }
    if (rows.empty())
        return Level::Notify;
    buffer_ = std::move(rows.front().record);
    remember(rows.front().ref);
    position_ = keyPosition(buffer_, order_, current_.id);
    positioned_ = true;
    positionInclusive_ = false;
    return Level::Benign;
}

Level FileManager::next() { return readStep(Direction::Forward); }

Level FileManager::previous() { return readStep(Direction::Backward); }

Status FileManager::readPage(int key, Direction direction, const KeyPosition* from, bool inclusive, int limit,
                             std::vector<Row>* rows)
{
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

// ---------------------------------------------------------------- saved buffers

int FileManager::saveBuffer()
{
    const int id = nextSaveId_++;
    saved_.emplace(id, buffer_);
    return id;
}

void FileManager::restoreBuffer(int id)
{
    auto it = saved_.find(id);
    if (it == saved_.end())
        return;
    buffer_ = std::move(it->second);
    saved_.erase(it);
}

void FileManager::dropBuffer(int id) { saved_.erase(id); }

}  // namespace corvell
