/*
 * Supplies a browse's rows a page at a time in the order of one key of a file, or in storage order
 * when the key is -1, keeping only records whose leading key components equal a fixed range. The
 * constructor finds the first key component after the range. prepare reads that component's value
 * at both ends of the order, and fractionOf and seekFraction place values between those two ends.
 * Every read turns a row, a record, a locator value or a fraction into a KeyPosition and hands it
 * to readFrom. readFrom reads through the file manager, or through a storage connection when only
 * some columns are wanted, and stops at the first row outside the range.
 */
#include "framework/browse/keyed_source.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "framework/browse/locator_value.h"
#include "framework/browse/thumb_scale.h"
#include "platform/case_fold.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvell {

namespace {

// Below every stored value of a column: the empty text, or the smallest number.
QVariant lowest(bool text) { return text ? QVariant(QString()) : QVariant(std::numeric_limits<qlonglong>::min()); }
// Above every stored value: the storage orders any text after every number, and
// this character after every other text.
QVariant highest() { return QVariant(QString::fromUtf8("\xF4\x8F\xBF\xBF").repeated(4)); }

}  // namespace

KeyedSource::KeyedSource(FileManager& file, int key, std::vector<QVariant> range, std::vector<int> columns)
    : file_(file), key_(key), range_(std::move(range)), columns_(std::move(columns))
{
    // In storage order there is no key component to free, so freeColumn_ stays -1 and the locator
    // and thumb fall back to reading from the start or using identities.
    if (key_ >= 0) {
        const KeyInfo& info = file_.layout().key(key_);
        // A range that covers every key component leaves none free; for example, a three-column
        // key with a two-cell range makes the third column free.
        if (range_.size() < info.columns.size()) {
            freeColumn_ = info.columns[range_.size()];
            freeNocase_ = info.nocase[range_.size()];
            freeText_ = isText(file_.layout().field(file_.layout().column(freeColumn_).field).type);
        }
    }
}

bool KeyedSource::inRange(const RecordBuffer& record) const
{
    // Only the range's leading cells are compared: text in a nocase component compares without
    // regard to case, and every other cell must be exactly equal.
    if (range_.empty() || key_ < 0)
        return true;
    const KeyInfo& info = file_.layout().key(key_);
    for (size_t i = 0; i < range_.size(); ++i) {
        const QVariant& cell = record.cell(info.columns[i]);
        if (info.nocase[i] && cell.typeId() == QMetaType::QString) {
            if (!equalsIgnoringCase(cell.toString(), range_[i].toString()))
                return false;
        } else if (cell != range_[i]) {
            return false;
        }
    }
    return true;
}

KeyPosition KeyedSource::place(const QVariant* first, bool high) const
{
    KeyPosition p;
    // The identity is the last tie-breaker: 0 sorts before every record of a key value and the
    // largest long long after all of them, so an inclusive read from this position starts at the
    // edge of the stretch.
    p.id = high ? std::numeric_limits<long long>::max() : 0;
    if (key_ < 0) {
        // In storage order the only thing that orders records is the identity, so the given value
        // is taken as one.
        if (first)
            p.id = first->toLongLong();
        return p;
    }
    const KeyInfo& info = file_.layout().key(key_);
    p.values = range_;
    // Fills the components after the range: for range {7}, a three-column key and first "Sm", a
    // forward place is {7, "Sm", lowest of the third column}.
    for (size_t i = range_.size(); i < info.columns.size(); ++i) {
        if (i == range_.size() && first) {
            p.values.push_back(*first);
            continue;
        }
        const bool text = isText(file_.layout().field(file_.layout().column(info.columns[i]).field).type);
        p.values.push_back(high ? highest() : lowest(text));
    }
    return p;
}

Status KeyedSource::readFrom(Direction direction, const KeyPosition* from, bool inclusive, int n,
                             std::vector<ListRow>* rows)
{
    rows->clear();
    std::vector<Row> page;
    Status s;
    // With no columns named, whole records are read. Otherwise a connection reads only the named
    // columns, which needs the file open first.
    if (columns_.empty()) {
        s = file_.readPage(key_, direction, from, inclusive, n, &page);
    } else if (!file_.ensureOpen()) {
        s = Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"));
    } else if (StorageConnection* connection = file_.context().connection(&s)) {
        s = connection->readColumns(file_.layout(), columns_, key_, direction, from, inclusive, n, &page);
    }
    if (!s.ok())
        return s;
    rows->reserve(page.size());
    for (Row& r : page) {
        // Rows come in the direction read, so the first row outside the range closes that side of
        // it.
        if (!inRange(r.record))
            break;  // the range is one stretch of the key order: nothing further belongs
        rows->push_back({std::move(r), -1});
    }
    // Backward pages arrive nearest-first; reversing them hands callers the rows in key order.
    if (direction == Direction::Backward)
        std::reverse(rows->begin(), rows->end());
    return Status::good();
}

Status KeyedSource::read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows)
{
    // Continuing from a shown row leaves that row out (not inclusive), so no row is repeated.
    if (from) {
        const KeyPosition p = keyPosition(from->row.record, key_, from->id());
        return readFrom(direction, &p, false, n, rows);
    }
    // Without a range, the storage's own ends start the read. With one, a position at the range's
    // low or high edge, read inclusively, starts inside it.
    if (range_.empty())
        return readFrom(direction, nullptr, false, n, rows);
    const KeyPosition p = place(nullptr, direction == Direction::Backward);
    return readFrom(direction, &p, true, n, rows);
}

Status KeyedSource::seekText(const QString& text, int n, std::vector<ListRow>* rows)
{
    if (freeColumn_ < 0) {
        // Storage order (or nothing after the range): the locator has nothing to compare.
        return read(Direction::Forward, nullptr, n, rows);
    }
    if (freeText_ && !freeNocase_) {
        // The key orders case by case, yet the locator compares without regard to case.
        Status s;
        StorageConnection* connection = file_.context().connection(&s);
        if (!connection)
            return s;
        // Filled by the case-blind lookup; any is false when no record of the range is at or after
        // the text.
        Row found{RecordBuffer(file_.layout().shared_from_this()), {}};
        bool any = false;
        s = connection->locateIgnoringCase(file_.layout(), key_, range_, text, &found, &any);
        if (!s.ok())
            return s;
        if (!any) {
            rows->clear();
            return Status::good();
        }
        // The record found is the first of its key value in the key's order, so
        // the page starts before every identity of that value (one range read).
        const KeyPosition p = keyPosition(found.record, key_, 0);
        return readFrom(Direction::Forward, &p, true, n, rows);
    }
    // Here the key's order already ignores case, or the column is not text, so the typed text
    // becomes a cell in the column's stored units and leads the free part of the position.
    const QVariant v = locatorCell(file_.layout(), freeColumn_, text);
    const KeyPosition p = place(&v, false);
    return readFrom(Direction::Forward, &p, true, n, rows);
}

Status KeyedSource::seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows)
{
    const KeyPosition p = keyPosition(record, key_, id);
    return readFrom(Direction::Forward, &p, true, n, rows);
}

Status KeyedSource::prepare()
{
    std::vector<ListRow> edge;
    // Two one-row reads give the first and last rows. An empty source leaves both ends at 0, and a
    // failed read returns before they are set.
    if (Status s = read(Direction::Forward, nullptr, 1, &edge); !s.ok())
        return s;
    low_ = edge.empty() ? 0 : freeValueOf(edge.front());
    if (Status s = read(Direction::Backward, nullptr, 1, &edge); !s.ok())
        return s;
    high_ = edge.empty() ? 0 : freeValueOf(edge.front());
    return Status::good();
}

double KeyedSource::freeValueOf(const ListRow& row) const
{
    // In storage order the thumb follows identities; in a key with nothing free after the range
    // every row counts as 0.
    if (freeColumn_ < 0)
        return double(key_ < 0 ? row.id() : 0);
    return thumb::valueOf(row.row.record.cell(freeColumn_), freeNocase_);
}

double KeyedSource::fractionOf(const ListRow& row) { return thumb::fraction(low_, high_, freeValueOf(row)); }

Status KeyedSource::seekFraction(double fraction, int n, std::vector<ListRow>* rows)
{
    if (fraction <= 0)
        return read(Direction::Forward, nullptr, n, rows);
    // A key with no free component has nothing to interpolate, so any fraction strictly between 0
    // and 1 shows the last screenful.
    if (fraction >= 1 || (freeColumn_ < 0 && key_ >= 0))
        return read(Direction::Backward, nullptr, n, rows);
    // Linear estimate: with low 100 and high 300, fraction 0.25 gives 150. That value becomes text
    // through thumb::textAt, stays a double for a Real column, or is rounded to a whole number
    // otherwise.
    const double target = low_ + fraction * (high_ - low_);
    QVariant v;
    if (freeText_)
        v = thumb::textAt(target);
    else if (freeColumn_ >= 0 && file_.layout().field(file_.layout().column(freeColumn_).field).type == FieldType::Real)
        v = target;
    else
        v = qlonglong(std::llround(target));
    const KeyPosition p = place(&v, false);
    return readFrom(Direction::Forward, &p, true, n, rows);
}

}  // namespace corvell
