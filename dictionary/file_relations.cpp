#include "file_relations.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/message_table.h"
#include "platform/case_fold.h"

#include <limits>

namespace corvell {

namespace {

// Text held against a number compares as the number it spells; text against
// text as the child field holds it (a longer parent value cut to its size).
bool sameLink(const RecordBuffer& child, int childField, const RecordBuffer& probe, const QVariant& parentValue,
              FieldType parentType, bool ignoreCase)
{
    const FieldType childType = child.layout().field(childField).type;
    if (isText(childType) && isText(parentType))
        return ignoreCase ? equalsIgnoringCase(child.text(childField), probe.text(childField))
                          : child.text(childField) == probe.text(childField);
    if (!isText(childType) && !isText(parentType) && (childType == FieldType::Real || parentType == FieldType::Real))
        return child.real(childField) == parentValue.toDouble();
    const long long parentNumber = isText(parentType) ? numberFromText(parentValue.toString()) : parentValue.toLongLong();
    return child.integer(childField) == parentNumber;
}

// The lowest value a key component can hold, so a search starts before every child.
QVariant lowest(FieldType t)
{
    if (isText(t))
        return QString();
    if (t == FieldType::Real)
        return -std::numeric_limits<double>::infinity();
    return qlonglong(std::numeric_limits<long long>::min());
}

// The blank value of a field: what "clear" puts into a child's linking field.
QVariant blankOf(const FieldDecl& field) { return isText(field.type) ? QVariant(QString()) : QVariant(0); }

}  // namespace

bool linkChanged(const RecordBuffer& before, const RecordBuffer& now, int field)
{
    const FieldType t = now.layout().field(field).type;
    if (isText(t))
        return !equalsIgnoringCase(before.text(field), now.text(field));
    if (t == FieldType::Real)
        return before.real(field) != now.real(field);
    if (t == FieldType::Decimal)
        return before.decimal(field) != now.decimal(field);
    return before.integer(field) != now.integer(field);
}

FileRelations::FileRelations(DataContext& context, QString file) : context_(context), file_(std::move(file))
{
    for (const RelationEntry& e : context_.catalog().relationOrder(file_))
        if (e.asParent)
            if (const RelationDecl* r = context_.catalog().relation(file_, e.other))
                asParent_.push_back(r);
}

QStringList FileRelations::relatedFiles() const { return context_.catalog().relatedFiles(file_); }

RuleFailure FileRelations::children(const RelationDecl& relation, const QVariant& value, bool ignoreCase,
                                    std::vector<Row>* rows)
{
    FileManager& child = context_.file(relation.child);
    if (!child.ensureOpen())
        return {msg::FileOpenError, relation.child,
                Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"))};
    const RecordLayout& layout = child.layout();
    const int key = layout.keyIndex(relation.childKey);
    const int childField = layout.fieldIndex(relation.childField);
    const FieldType parentType =
        context_.file(relation.parent).layout().field(context_.file(relation.parent).layout().fieldIndex(relation.parentField)).type;
    // Position the key at the parent's value with every further component at its lowest.
    RecordBuffer probe(child.buffer().layoutPtr());
    (void)probe.setValue(childField, value);
    KeyPosition from = keyPosition(probe, key, 0);
    const KeyInfo& info = layout.key(key);
    for (size_t i = 1; i < info.columns.size(); ++i)
        from.values[i] = lowest(layout.field(layout.column(info.columns[i]).field).type);
    from.id = std::numeric_limits<long long>::min();
    rows->clear();
    for (;;) {
        std::vector<Row> page;
        if (Status s = child.readPage(key, Direction::Forward, &from, rows->empty(), 64, &page); !s.ok())
            return {0, relation.child, s};
        for (Row& row : page) {
            if (!sameLink(row.record, childField, probe, value, parentType, ignoreCase))
                return {};
            rows->push_back(std::move(row));
        }
        if (page.size() < 64)
            return {};
        from = keyPosition(rows->back().record, key, rows->back().ref.id);
    }
}

bool FileRelations::ruleOnUpdateOf(int field) const
{
    const RecordLayout& layout = context_.file(file_).layout();
    for (const RelationDecl* r : asParent_)
        if (r->onUpdate != Rule::None && layout.fieldIndex(r->parentField) == field)
            return true;
    return false;
}

bool FileRelations::ruleOnDelete() const
{
    for (const RelationDecl* r : asParent_)
        if (r->onDelete != Rule::None)
            return true;
    return false;
}

RuleFailure FileRelations::cascadeBySet(const RelationDecl& relation, const QVariant& value, const QVariant* newValue,
                                        bool* done)
{
    *done = false;
    const bool update = newValue != nullptr;
    FileManager& child = context_.file(relation.child);
    if (!child.ensureOpen())
        return {msg::FileOpenError, relation.child,
                Status::make(Status::Kind::Io, 0, QStringLiteral("The file is not open"))};
    // A record this context reserved keeps the version it last wrote: only the
    // record-by-record path brings that version along.
    if (child.hasReservation())
        return {};
    const RecordLayout& layout = child.layout();
    const int key = layout.keyIndex(relation.childKey);
    const int field = layout.fieldIndex(relation.childField);
    if (key < 0 || field < 0)
        return {};
    if (IntegrityRules* below = context_.relation(relation.child).rules()) {
        const auto* rules = dynamic_cast<const FileRelations*>(below);
        if (!rules || (update ? rules->ruleOnUpdateOf(field) : rules->ruleOnDelete()))
            return {};
    }
    const FieldDecl& fd = layout.field(field);
    const int column = layout.columnOf(field);
    if (fd.type == FieldType::Group || fd.count != 1 || layout.key(key).columns.front() != column)
        return {};
    const RecordLayout& parentLayout = context_.file(relation.parent).layout();
    const FieldType parentType = parentLayout.field(parentLayout.fieldIndex(relation.parentField)).type;
    // The child search reads from the key's first record at the value while the
    // link holds. The key's range of the value is those records exactly when
    // equal key values are equal links and the records after the range cannot
    // link: text against text, compared as the key compares it (an update
    // ignores case, a delete does not), or whole numbers against whole numbers.
    // Text that spells a number ("12.5" links to 12) and fractions are left to
    // the record-by-record path.
    const auto whole = [](FieldType t) {
        return t == FieldType::Byte || t == FieldType::Short || t == FieldType::Long || t == FieldType::Date;
    };
    const bool folded = layout.key(key).nocase.front();
    if (isText(fd.type) && isText(parentType) ? folded != update : !(whole(fd.type) && whole(parentType)))
        return {};
    RecordBuffer probe(child.buffer().layoutPtr());
    (void)probe.setValue(field, value);
    if (!sameLink(probe, field, probe, value, parentType, update))
        return {};  // the value does not fit the child's field: no child can hold it
    Status s;
    StorageConnection* c = context_.connection(&s);
    if (!c)
        return {0, relation.child, s};
    const std::vector<QVariant> leading{probe.cell(column)};
    if (update) {
        RecordBuffer written(child.buffer().layoutPtr());
        QString why;
        if (!written.setValue(field, *newValue, 0, &why))
            return {0, relation.child, Status::make(Status::Kind::Io, 0, why)};
        s = c->updateWhere(layout, key, leading, {{column, written.cell(column)}}, nullptr);
    } else {
        s = c->removeWhere(layout, key, leading, nullptr);
    }
    if (!s.ok())
        return {0, relation.child, s};
    *done = true;
    return {};
}

RuleFailure FileRelations::eachChild(const RelationDecl& relation, const std::vector<Row>& rows, const ChildStep& step)
{
    FileManager& child = context_.file(relation.child);
    RelationManager& relations = context_.relation(relation.child);
    const int field = child.layout().fieldIndex(relation.childField);
    // The child's buffer belongs to whatever window of this context shows it: put it back.
    const int saved = child.saveBuffer();
    const RowRef savedRef = child.current();
    RuleFailure failure;
    for (const Row& row : rows) {
        child.loadRow(row);
        if (failure = step(child, relations, field); failure.failed())
            break;
    }
    child.restoreBuffer(saved);
    child.setCurrent(savedRef);
    return failure;
}

RuleFailure FileRelations::applyUpdate(RelationManager& parent, const RecordBuffer& before)
{
    RecordBuffer& now = parent.file().buffer();
    for (const RelationDecl* r : asParent_) {
        if (r->onUpdate == Rule::None)
            continue;
        const int parentField = now.layout().fieldIndex(r->parentField);
        if (!linkChanged(before, now, parentField))
            continue;
        if (r->onUpdate == Rule::Cascade) {
            const QVariant value = now.value(parentField);
            bool done = false;
            if (RuleFailure f = cascadeBySet(*r, before.value(parentField), &value, &done); f.failed())
                return f;
            if (done)
                continue;
        }
        std::vector<Row> rows;
        if (RuleFailure f = children(*r, before.value(parentField), true, &rows); f.failed())
            return f;
        if (rows.empty())
            continue;
        if (r->onUpdate == Rule::Restrict) {
            // The change is refused: the linking field goes back to what was read.
            (void)now.setValue(parentField, before.value(parentField));
            return {msg::UpdateRestricted, r->child, {}};
        }
        const QVariant value = r->onUpdate == Rule::Cascade ? now.value(parentField) : QVariant();
        if (RuleFailure f = eachChild(*r, rows, [&](FileManager& child, RelationManager& relations, int field) {
                // A linking value the child's field cannot hold refuses the change,
                // rather than leaving the child linked to another record or to none.
                QString why;
                if (!child.buffer().setValue(field, value.isValid() ? value : blankOf(child.layout().field(field)), 0, &why))
                    return RuleFailure{0, child.label(), Status::make(Status::Kind::Io, 0, why)};
                return relations.updateWithin();
            });
            f.failed())
            return f;
    }
    return {};
}

RuleFailure FileRelations::applyDelete(RelationManager& parent)
{
    const RecordBuffer& now = parent.file().buffer();
    for (const RelationDecl* r : asParent_) {
        if (r->onDelete == Rule::None)
            continue;
        const int parentField = now.layout().fieldIndex(r->parentField);
        if (r->onDelete == Rule::Cascade) {
            bool done = false;
            if (RuleFailure f = cascadeBySet(*r, now.value(parentField), nullptr, &done); f.failed())
                return f;
            if (done)
                continue;
        }
        std::vector<Row> rows;
        if (RuleFailure f = children(*r, now.value(parentField), false, &rows); f.failed())
            return f;
        if (rows.empty())
            continue;
        if (r->onDelete == Rule::Restrict)
            return {msg::DeleteRestricted, r->child, {}};
        const bool cascade = r->onDelete == Rule::Cascade;
        if (RuleFailure f = eachChild(*r, rows, [&](FileManager& child, RelationManager& relations, int field) {
                if (cascade)
                    return relations.deleteWithin();
                (void)child.buffer().setValue(field, blankOf(child.layout().field(field)));
                return relations.updateWithin();
            });
            f.failed())
            return f;
    }
    return {};
}

}  // namespace corvell
