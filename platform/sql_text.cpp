/*
 * Builds the SQLite statement text for storing records described by a RecordLayout: table and
 * index schema, inserts, updates and deletes guarded by a row version, range writes, key-ordered
 * page reads, locate, sums and header sorts. Every table has _id as row identity and _ver as a
 * version counter, then the layout's columns, its memos and, for text compared without case, extra
 * "_FOLD_" columns that hold the folded text. Key orders come from keyTerms, which ends every key
 * with _id so that ties are broken by identity. The Slot lists returned with writes give the order
 * in which values bind to the numbered parameters. Folded terms need their bound values passed
 * through termValue or foldedValue so that they compare with the stored folds.
 */
#include "sql_text.h"

#include "platform/case_fold.h"

#include <algorithm>

namespace corvell::sql {

namespace {

// Fold columns are named by this prefix followed by the column's SQL name; isFoldColumn matches
// the prefix without regard to case.
const QString kFoldPrefix = QStringLiteral("_FOLD_");

QString table(const RecordLayout& layout) { return quotedName(layout.tableName()); }

// Every column is NOT NULL with a default, so a row inserted without a cell reads back as empty
// text or zero. Only Real maps to REAL; any other non-text type is stored as INTEGER.
QString columnType(FieldType t)
{
    return isText(t) ? QStringLiteral("TEXT NOT NULL DEFAULT ''")
           : t == FieldType::Real ? QStringLiteral("REAL NOT NULL DEFAULT 0")
                                  : QStringLiteral("INTEGER NOT NULL DEFAULT 0");
}

// Equality on the first n terms, with parameters ?1..?n in term order; n of 0 gives an empty
// string. Example: terms "A", "B" and n 2 give "A" = ?1 AND "B" = ?2.
QString whereEqual(const std::vector<Term>& terms, size_t n)
{
    QStringList where;
    for (size_t i = 0; i < n; ++i)
        where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(i + 1);
    return where.join(QStringLiteral(" AND "));
}

}  // namespace

// Double quotes inside the name are doubled, so a"b becomes "a""b" and SQLite reads it as one
// identifier.
QString quotedName(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString foldColumn(const QString& sqlName) { return kFoldPrefix + sqlName; }

bool isFoldColumn(const QString& name) { return name.startsWith(kFoldPrefix, Qt::CaseInsensitive); }

// A column gets a fold column when it is a no-case component of any key or the located component
// of a located key. A column used by several keys is marked once, and the result is in ascending
// column order, which fixes where fold columns sit in the table and in the insert binds.
std::vector<int> foldedColumns(const RecordLayout& layout)
{
    std::vector<bool> folded(size_t(layout.columnCount()), false);
    for (int k = 0; k < layout.keyCount(); ++k) {
        const KeyInfo& info = layout.key(k);
        for (size_t i = 0; i < info.columns.size(); ++i)
            if (info.nocase[i])
                folded[size_t(info.columns[i])] = true;
        if (const int located = locatedComponent(layout, k); located >= 0)
            folded[size_t(info.columns[size_t(located)])] = true;
    }
    std::vector<int> out;
    for (int c = 0; c < layout.columnCount(); ++c)
        if (folded[size_t(c)])
            out.push_back(c);
    return out;
}

QVariant foldedValue(const QVariant& cell) { return foldCase(cell.toString()); }

// One term per key component, naming the fold column for no-case components so the index sorts
// without case. _id, with column -1, is always appended, so a negative key gives only _id.
std::vector<Term> keyTerms(const RecordLayout& layout, int key)
{
    std::vector<Term> terms;
    if (key >= 0) {
        const KeyInfo& info = layout.key(key);
        for (size_t i = 0; i < info.columns.size(); ++i) {
            const QString& name = layout.column(info.columns[i]).sqlName;
            terms.push_back({quotedName(info.nocase[i] ? foldColumn(name) : name), info.columns[i], bool(info.nocase[i])});
        }
    }
    terms.push_back({QStringLiteral("_id"), -1, false});
    return terms;
}

// A folded term compares against a stored fold, so its bound value is folded the same way.
QVariant termValue(const Term& term, const QVariant& cell) { return term.folded ? foldedValue(cell) : cell; }

// --- schema ---

QString tableExists() { return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"); }

// SQLite stores no SQL text for its automatic indexes, such as those made for UNIQUE constraints,
// so "sql IS NOT NULL" leaves them out.
QString indexesOf()
{
    return QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL");
}

// The table name, '$', and the key's bare name in upper case. The result is unquoted; callers
// quote it.
QString indexName(const RecordLayout& layout, int key)
{
    return layout.tableName() + u'$' + bareName(layout.decl().keys[key].name).toUpper();
}

// Same column order as createTable, with fold columns last.
QStringList allColumns(const RecordLayout& layout)
{
    QStringList cols{QStringLiteral("_id"), QStringLiteral("_ver")};
    for (int c = 0; c < layout.columnCount(); ++c)
        cols << quotedName(layout.column(c).sqlName);
    for (int m = 0; m < layout.memoCount(); ++m)
        cols << quotedName(layout.memoSqlName(m));
    for (int c : foldedColumns(layout))
        cols << quotedName(foldColumn(layout.column(c).sqlName));
    return cols;
}

// The table name is passed separately, while the columns come from the layout. Declaring _id
// INTEGER PRIMARY KEY makes it SQLite's rowid, which SQLite assigns on insert when no value is
// given.
QString createTable(const RecordLayout& layout, const QString& tableName)
{
    QStringList cols{QStringLiteral("_id INTEGER PRIMARY KEY"), QStringLiteral("_ver INTEGER NOT NULL DEFAULT 0")};
    for (int c = 0; c < layout.columnCount(); ++c)
        cols << quotedName(layout.column(c).sqlName) + u' ' + columnType(layout.field(layout.column(c).field).type);
    for (int m = 0; m < layout.memoCount(); ++m)
        cols << quotedName(layout.memoSqlName(m)) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    for (int c : foldedColumns(layout))
        cols << quotedName(foldColumn(layout.column(c).sqlName)) + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(tableName), cols.join(QStringLiteral(", ")));
}

// The trailing _id term (column -1) is left out of the index, and no-case components index their
// fold column.
QString createIndex(const RecordLayout& layout, int key)
{
    QStringList parts;
    for (const Term& t : keyTerms(layout, key))
        if (t.column >= 0)
            parts << t.expr;
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(layout.decl().keys[key].unique ? QStringLiteral("UNIQUE ") : QString(),
             quotedName(indexName(layout, key)), table(layout), parts.join(QStringLiteral(", ")));
}

// The table comes first, so every CREATE INDEX that follows finds its table.
QStringList schema(const RecordLayout& layout)
{
    QStringList sql{createTable(layout, layout.tableName())};
    for (const IndexSql& index : indexes(layout))
        sql << index.sql;
    return sql;
}

// Plain key indexes come first in key order, then one extra fold index per located key. Each entry
// carries its key number.
std::vector<IndexSql> indexes(const RecordLayout& layout)
{
    std::vector<IndexSql> out;
    for (int k = 0; k < layout.keyCount(); ++k)
        out.push_back({k, createIndex(layout, k)});
    for (int k = 0; k < layout.keyCount(); ++k)
        if (locatedComponent(layout, k) >= 0)
            out.push_back({k, createLocateIndex(layout, k)});
    return out;
}

// --- writing records ---

QVariant slotValue(const Slot& slot, const RecordBuffer& record)
{
    // Cell and Fold read the same cell, with the fold passed through foldedValue; Memo reads the
    // memo at that index.
    switch (slot.kind) {
    case Slot::Kind::Cell: return record.cell(slot.index);
    case Slot::Kind::Fold: return foldedValue(record.cell(slot.index));
    case Slot::Kind::Memo: return record.memo(slot.index);
    }
    return {};
}

// Cells, then memos, then folds: the same order allColumns uses after _id and _ver, which
// insertRecord's parameter numbers follow.
std::vector<Slot> insertSlots(const RecordLayout& layout)
{
    std::vector<Slot> binds;
    for (int c = 0; c < layout.columnCount(); ++c)
        binds.push_back({Slot::Kind::Cell, c});
    for (int m = 0; m < layout.memoCount(); ++m)
        binds.push_back({Slot::Kind::Memo, m});
    for (int c : foldedColumns(layout))
        binds.push_back({Slot::Kind::Fold, c});
    return binds;
}

// written holds one flag per column followed by one per memo (columnCount + memoCount flags). A
// written folded column is followed at once by its fold slot, so cell and fold stay in step;
// unwritten ones are left out of the SET.
std::vector<Slot> updateSlots(const RecordLayout& layout, const std::vector<bool>& written)
{
    std::vector<Slot> binds;
    const std::vector<int> folded = foldedColumns(layout);
    for (int c = 0; c < layout.columnCount(); ++c) {
        if (!written[size_t(c)])
            continue;
        binds.push_back({Slot::Kind::Cell, c});
        if (std::find(folded.begin(), folded.end(), c) != folded.end())
            binds.push_back({Slot::Kind::Fold, c});
    }
    for (int m = 0; m < layout.memoCount(); ++m)
        if (written[size_t(layout.columnCount() + m)])
            binds.push_back({Slot::Kind::Memo, m});
    return binds;
}

namespace {
QString slotColumn(const RecordLayout& layout, const Slot& slot)
{
    switch (slot.kind) {
    case Slot::Kind::Cell: return quotedName(layout.column(slot.index).sqlName);
    case Slot::Kind::Fold: return quotedName(foldColumn(layout.column(slot.index).sqlName));
    case Slot::Kind::Memo: return quotedName(layout.memoSqlName(slot.index));
    }
    return {};
}
}  // namespace

// With identity, the caller binds _id as ?1 and _ver as ?2, and slots start at ?3. Without it,
// _ver is the literal 1, SQLite assigns _id, and slots start at ?1. Example: two cells, one memo
// and one fold without identity give (_ver,c0,c1,m0,fold) VALUES (1,?1,?2,?3,?4).
Write insertRecord(const RecordLayout& layout, const QString& tableName, bool identity)
{
    Write w{{}, insertSlots(layout)};
    QStringList cols, params;
    if (identity) {
        cols << QStringLiteral("_id") << QStringLiteral("_ver");
        params << QStringLiteral("?1") << QStringLiteral("?2");
    } else {
        cols << QStringLiteral("_ver");
        params << QStringLiteral("1");
    }
    const int first = identity ? 3 : 1;
    for (size_t i = 0; i < w.binds.size(); ++i) {
        cols << slotColumn(layout, w.binds[i]);
        params << QStringLiteral("?%1").arg(first + int(i));
    }
    w.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quotedName(tableName), cols.join(u','), params.join(u','));
    return w;
}

// The row matches only while its _ver still equals the bound one, so a row changed since it was
// read is left alone and zero rows change. Example: three slots give SET ?1..?3 and WHERE _id=?4
// AND _ver=?5. With no written slots, only _ver is raised.
Write updateRecord(const RecordLayout& layout, const std::vector<bool>& written)
{
    Write w{{}, updateSlots(layout, written)};
    QStringList sets;
    for (size_t i = 0; i < w.binds.size(); ++i)
        sets << QStringLiteral("%1=?%2").arg(slotColumn(layout, w.binds[i])).arg(i + 1);
    sets << QStringLiteral("_ver=_ver+1");
    const int n = int(w.binds.size());
    w.sql = QStringLiteral("UPDATE %1 SET %2 WHERE _id=?%3 AND _ver=?%4").arg(table(layout), sets.join(u',')).arg(n + 1).arg(n + 2);
    return w;
}

// Same version check as updateRecord: ?1 is _id and ?2 is the _ver that was read.
QString deleteRecord(const RecordLayout& layout)
{
    return QStringLiteral("DELETE FROM %1 WHERE _id=?1 AND _ver=?2").arg(table(layout));
}

// --- set writes ---

QString keyRange(const RecordLayout& layout, int key, size_t leading, int first)
{
    // Equality on the leading key terms, numbered from first. updateRange passes 1 and binds its
    // SET values after these.
    const std::vector<Term> terms = keyTerms(layout, key);
    QStringList where;
    for (size_t i = 0; i < leading; ++i)
        where << QStringLiteral("%1 = ?%2").arg(terms[i].expr).arg(first + int(i));
    return where.join(QStringLiteral(" AND "));
}

QString idsInRange(const RecordLayout& layout, int key, size_t leading, int first)
{
    return QStringLiteral("SELECT _id FROM %1 WHERE %2").arg(table(layout), keyRange(layout, key, leading, first));
}

// Each entry in columns indexes the written flags, so numbers at or past columnCount select memos.
// Key values take ?1..?leading and SET values follow; leading 2 with three slots gives SET
// ?3,?4,?5. There is no _ver check: every row in the range is changed and its _ver raised.
Write updateRange(const RecordLayout& layout, int key, size_t leading, const std::vector<int>& columns)
{
    std::vector<bool> written(size_t(layout.columnCount() + layout.memoCount()), false);
    for (int c : columns)
        written[size_t(c)] = true;
    Write w{{}, updateSlots(layout, written)};
    QStringList sets;
    for (size_t i = 0; i < w.binds.size(); ++i)
        sets << QStringLiteral("%1=?%2").arg(slotColumn(layout, w.binds[i])).arg(leading + i + 1);
    sets << QStringLiteral("_ver=_ver+1");
    w.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(table(layout), sets.join(u','), keyRange(layout, key, leading, 1));
    return w;
}

// Deletes every row whose leading key terms equal ?1..?leading, with no version check.
QString deleteRange(const RecordLayout& layout, int key, size_t leading)
{
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table(layout), keyRange(layout, key, leading, 1));
}

// --- reading records ---

QString selectList(const RecordLayout& layout)
{
    // Fold columns are never read back; they serve only ordering and matching. selectColumns
    // leaves out memos as well.
    QStringList cols{QStringLiteral("_id"), QStringLiteral("_ver")};
    for (int c = 0; c < layout.columnCount(); ++c)
        cols << quotedName(layout.column(c).sqlName);
    for (int m = 0; m < layout.memoCount(); ++m)
        cols << quotedName(layout.memoSqlName(m));
    return cols.join(u',');
}

QString selectColumns(const RecordLayout& layout, const std::vector<int>& columns)
{
    QStringList cols{QStringLiteral("_id"), QStringLiteral("_ver")};
    for (int c : columns)
        cols << quotedName(layout.column(c).sqlName);
    return cols.join(u',');
}

QString selectRow(const RecordLayout& layout)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE _id=?1").arg(selectList(layout), table(layout));
}

// All terms take the same direction, so a backward read is the exact reverse of the forward key
// order.
QString orderBy(const std::vector<Term>& terms, Direction direction)
{
    QStringList parts;
    for (const Term& t : terms)
        parts << t.expr + (direction == Direction::Forward ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return parts.join(u',');
}

// Equality on every term except the trailing _id, ordered by the full key, so among rows with
// equal key values the lowest _id is returned. Parameters are ?1..?(terms-1).
QString fetchByKey(const RecordLayout& layout, int key)
{
    const std::vector<Term> terms = keyTerms(layout, key);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
        .arg(selectList(layout), table(layout), whereEqual(terms, terms.size() - 1), orderBy(terms, Direction::Forward));
}

// ?1 is the row limit. When columns is given, the selection narrows to _id, _ver and those
// columns.
QString edgePage(const RecordLayout& layout, int key, Direction direction, const std::vector<int>* columns)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?1")
        .arg(columns ? selectColumns(layout, *columns) : selectList(layout), table(layout), orderBy(keyTerms(layout, key), direction));
}

QString page(const RecordLayout& layout, int key, size_t j, Direction direction, bool inclusive,
             const std::vector<int>* columns)
{
    // Each is a plain range seek on the key's index: equal leading terms, one range.
    const std::vector<Term> terms = keyTerms(layout, key);
    // The first j terms equal ?1..?j, term j is compared with ?(j+1), and the limit is always
    // ?(terms+1) whatever j is, so numbers in between go unused. Example: a one-column key has
    // terms (Code,_id), and j 1 forward exclusive gives "Code" = ?1 AND _id > ?2 ... LIMIT ?3.
    QStringList where;
    if (j > 0)
        where << whereEqual(terms, j);
    const bool forward = direction == Direction::Forward;
    const bool atOrPast = inclusive;
    const QString op = forward ? (atOrPast ? QStringLiteral(">=") : QStringLiteral(">"))
                               : (atOrPast ? QStringLiteral("<=") : QStringLiteral("<"));
    where << QStringLiteral("%1 %2 ?%3").arg(terms[j].expr, op).arg(j + 1);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ?%5")
        .arg(columns ? selectColumns(layout, *columns) : selectList(layout), table(layout),
             where.join(QStringLiteral(" AND ")), orderBy(terms, direction))
        .arg(terms.size() + 1);
}

// For a key of n terms (counting _id), each direction gets the edge page plus an inclusive and an
// exclusive page for every j: at most 2(1+2n) statements. Repeats are dropped, keeping the first
// occurrence.
QStringList pageQueries(const RecordLayout& layout, int key, const std::vector<int>* columns)
{
    QStringList out;
    const size_t n = keyTerms(layout, key).size();
    for (Direction d : {Direction::Forward, Direction::Backward}) {
        out << edgePage(layout, key, d, columns);
        for (size_t j = 0; j < n; ++j)
            out << page(layout, key, j, d, true, columns) << page(layout, key, j, d, false, columns);
    }
    out.removeDuplicates();
    return out;
}

// component indexes the key terms, with equality on the terms before it as ?1..?component. For
// text, only trimmed all-digit values count and anything else counts as 0; "9", "10" and "A1" give
// 10. An empty range gives NULL from MAX.
QString maxNumber(const RecordLayout& layout, int key, int component)
{
    const std::vector<Term> terms = keyTerms(layout, key);
    const int column = terms[size_t(component)].column;
    const QString where = component > 0 ? QStringLiteral(" WHERE ") + whereEqual(terms, size_t(component)) : QString();
    const QString col = quotedName(layout.column(column).sqlName);
    if (isText(layout.field(layout.column(column).field).type)) {
        // Text numbers sort "9" after "10": take the largest numeric value instead.
        return QStringLiteral("SELECT MAX(CASE WHEN trim(%1) <> '' AND trim(%1) NOT GLOB '*[^0-9]*' "
                              "THEN CAST(trim(%1) AS INTEGER) ELSE 0 END) FROM %2%3")
            .arg(col, table(layout), where);
    }
    // Non-text components: the highest value in the term's own order, or no row when the range is
    // empty.
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 DESC LIMIT 1")
        .arg(col, table(layout), where, terms[size_t(component)].expr);
}

// Equality on every key component as ?1..?(terms-1), excluding the row whose _id is bound last. A
// row back means another record already holds these key values. Example: a two-column key gives
// "A" = ?1 AND "B" = ?2 AND _id <> ?3.
QString clash(const RecordLayout& layout, int key)
{
    const std::vector<Term> terms = keyTerms(layout, key);
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND _id <> ?%3 LIMIT 1")
        .arg(table(layout), whereEqual(terms, terms.size() - 1))
        .arg(terms.size());
}

QString count(const RecordLayout& layout) { return QStringLiteral("SELECT COUNT(*) FROM %1").arg(table(layout)); }

namespace {

// ORDER BY of a header sort: each term in its direction, a text term without
// case by its fold column where it has one (else folded by our function), ties by identity.
QString sortOrder(const RecordLayout& layout, const std::vector<SortTerm>& terms)
{
    const std::vector<int> folded = foldedColumns(layout);
    QStringList order;
    for (const SortTerm& t : terms) {
        const QString& name = layout.column(t.column).sqlName;
        const bool text = isText(layout.field(layout.column(t.column).field).type);
        QString expr = quotedName(name);
        // A no-case sort on a text column uses its fold column where foldedColumns made one, and
        // otherwise applies kFoldFunction per row. The no-case flag is ignored on non-text
        // columns.
        if (t.nocase && text)
            expr = std::find(folded.begin(), folded.end(), t.column) != folded.end()
                       ? quotedName(foldColumn(name))
                       : QStringLiteral("%1(%2)").arg(QString::fromLatin1(kFoldFunction), expr);
        order << expr + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    // Ending with _id makes the order total, so rows with equal sort values keep the same relative
    // order from one query to the next.
    order << QStringLiteral("_id ASC");
    return order.join(u',');
}

}  // namespace

QString sortedIds(const RecordLayout& layout, const std::vector<SortTerm>& terms)
{
    return QStringLiteral("SELECT _id FROM %1 ORDER BY %2").arg(table(layout), sortOrder(layout, terms));
}

// The first page only: no position is bound, and ?1 is the limit.
QString sortedPage(const RecordLayout& layout, const std::vector<SortTerm>& terms, const std::vector<int>& columns)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?1")
        .arg(selectColumns(layout, columns), table(layout), sortOrder(layout, terms));
}

// --- locating without regard to case on a case-sensitive key ---

int locatedComponent(const RecordLayout& layout, int key)
{
    // -1 when the key is negative or not declared located.
    if (key < 0 || !layout.decl().keys[key].located)
        return -1;
    const KeyInfo& info = layout.key(key);
    // Only the first text component counts. If it is no-case, the key order already compares folds
    // and -1 is returned; a key with no text component also gives -1.
    for (size_t i = 0; i < info.columns.size(); ++i)
        if (isText(layout.field(layout.column(info.columns[i]).field).type))
            return info.nocase[i] ? -1 : int(i);
    return -1;
}

namespace {

// The located key's order with the fold of the located component put before
// it: the leading terms, the fold, the component itself, the later terms and
// the identity. Read in this order, the first row at or past a folded text is
// the one a locator wants, and among equal folds the first in the key's order.
std::vector<Term> locateTerms(const RecordLayout& layout, int key)
{
    // The key must have a located component. Example: for a key of (Branch integer, Name
    // case-sensitive text), the located component is 1 and the terms become Branch, the fold of
    // Name, Name, _id.
    std::vector<Term> terms = keyTerms(layout, key);
    const size_t at = size_t(locatedComponent(layout, key));
    const int column = terms[at].column;
    terms.insert(terms.begin() + qsizetype(at), Term{quotedName(foldColumn(layout.column(column).sqlName)), column, true});
    return terms;
}

}  // namespace

QString locateIndexName(const RecordLayout& layout, int key) { return indexName(layout, key) + QStringLiteral("$FOLD"); }

// The index is not unique even for a unique key, since names differing only in case share a fold.
// _id is left out, as in createIndex.
QString createLocateIndex(const RecordLayout& layout, int key)
{
    QStringList parts;
    for (const Term& t : locateTerms(layout, key))
        if (t.column >= 0)
            parts << t.expr;
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quotedName(locateIndexName(layout, key)), table(layout), parts.join(QStringLiteral(", ")));
}

// For the example key: "Branch" = ?1 AND "_FOLD_Name" >= ?2 ORDER BY the fold, Name, _id ASC LIMIT
// 1. Ordering starts at the fold term because equality fixes the leading terms, and ?(fold+1) is
// compared with the stored fold.
QString locate(const RecordLayout& layout, int key)
{
    const std::vector<Term> terms = locateTerms(layout, key);
    const size_t fold = size_t(locatedComponent(layout, key));
    QStringList where;
    if (fold > 0)
        where << whereEqual(terms, fold);
    where << QStringLiteral("%1 >= ?%2").arg(terms[fold].expr).arg(fold + 1);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
        .arg(selectList(layout), table(layout), where.join(QStringLiteral(" AND ")),
             orderBy(std::vector<Term>(terms.begin() + qsizetype(fold), terms.end()), Direction::Forward));
}

// --- sums ---

QString sum(const RecordLayout& layout, int key, size_t leading, const std::vector<int>& fields)
{
    // count(*) comes first, then one total per field in the given order. Fields are field numbers
    // mapped to columns by columnOf; Real fields pass through kCentsFunction per row before
    // summing. The range is the leading key terms ?1..?leading.
    QStringList totals{QStringLiteral("count(*)")};
    for (int f : fields) {
        const QString col = quotedName(layout.column(layout.columnOf(f)).sqlName);
        totals << (layout.field(f).type == FieldType::Real
                       ? QStringLiteral("sum(%1(%2))").arg(QString::fromLatin1(kCentsFunction), col)
                       : QStringLiteral("sum(%1)").arg(col));
    }
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
        .arg(totals.join(u','), table(layout), whereEqual(keyTerms(layout, key), leading));
}

}  // namespace corvell::sql
