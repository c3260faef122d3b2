#include "reservation_release.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/file_relations.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "platform/data_permissions.h"
#include "platform/transaction.h"

#include <QDateTime>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

namespace corvell {

namespace {

// A record a release deletes, with what its delete rules take along.
struct Going {
    QString file;  // its file's label
    Row row;
    std::vector<Going> along;
};

constexpr int kDeepest = 8;  // levels of delete rules followed; relations never nest deeper

// Reads what deleting `going` takes along: the children every cascading delete
// rule of its file reaches, found as the rule finds them, and theirs in turn.
RuleFailure gather(DataContext& context, Going& going, int depth)
{
    auto* rules = dynamic_cast<FileRelations*>(context.relation(going.file).rules());
    if (!rules || depth >= kDeepest)
        return {};
    for (const RelationDecl* r : rules->asParent()) {
        if (r->onDelete != Rule::Cascade)
            continue;
        std::vector<Row> rows;
        if (RuleFailure f = rules->deleteReaches(*r, going.row.record.value(r->parentField), &rows);
            f.failed())
            return f;
        for (Row& row : rows) {
            Going child{r->child, std::move(row), {}};
            if (RuleFailure f = gather(context, child, depth + 1); f.failed())
                return f;
            going.along.push_back(std::move(child));
        }
    }
    return {};
}

// The totals of the amount fields (DECIMAL and REAL) over `records`, the ones
// that are not zero: "ITM:EXTENDED 40.00, ITM:TAX1 3.20".
QString amounts(const RecordLayout& layout, const std::vector<const RecordBuffer*>& records)
{
    QStringList out;
    for (int f = 0; f < layout.fieldCount(); ++f) {
        const FieldDecl& fd = layout.field(f);
        if ((fd.type != FieldType::Decimal && fd.type != FieldType::Real) || fd.count != 1)
            continue;
        Decimal total = Decimal::fromUnits(0, fd.type == FieldType::Real ? 2 : fd.places);
        for (const RecordBuffer* r : records)
            total += fd.type == FieldType::Real ? Decimal::fromDouble(r->real(f), 2).value_or(Decimal()) : r->decimal(f);
        if (!total.isZero())
            out << fd.name + u' ' + total.toString();
    }
    return out.join(QStringLiteral(", "));
}

// The record by its number ("INV:NO 1234"), or by its identity in a file that numbers nothing.
QString named(const Row& row)
{
    const RecordLayout& layout = row.record.layout();
    if (const int key = layout.numberedKey(); key >= 0) {
        const int column = layout.key(key).columns[size_t(layout.decl().numberedComponent)];
        const int field = layout.column(column).field;
        return layout.field(field).name + u' ' + row.record.text(field);
    }
    return QStringLiteral("record %1").arg(row.ref.id);
}

void collect(const Going& going, QStringList* files, std::map<QString, std::vector<const RecordBuffer*>>* byFile)
{
    for (const Going& child : going.along) {
        if (!files->contains(child.file))
            *files << child.file;
        (*byFile)[child.file].push_back(&child.row.record);
        collect(child, files, byFile);
    }
}

// One line saying what goes.
QString summaryOf(DataContext& context, const Going& going)
{
    QString line = named(going.row);
    if (const QString own = amounts(going.row.record.layout(), {&going.row.record}); !own.isEmpty())
        line += QStringLiteral(" (%1)").arg(own);
    QStringList files;
    std::map<QString, std::vector<const RecordBuffer*>> byFile;
    collect(going, &files, &byFile);
    for (const QString& file : files) {
        const std::vector<const RecordBuffer*>& records = byFile[file];
        line += QStringLiteral("; with %1 %2 %3").arg(records.size()).arg(file,
                                                                          records.size() == 1 ? QStringLiteral("record")
                                                                                              : QStringLiteral("records"));
        if (const QString sums = amounts(context.file(file).layout(), records); !sums.isEmpty())
            line += QStringLiteral(" (%1)").arg(sums);
    }
    return line;
}

// The record's values as text, one per line (blank ones left out), then what goes with it, indented.
void describe(const Going& going, int depth, QStringList* out)
{
    const QString indent(depth * 4, u' ');
    const RecordBuffer& record = going.row.record;
    const RecordLayout& layout = record.layout();
    *out << indent + QStringLiteral("%1 (%2), record %3:").arg(going.file, layout.tableName()).arg(going.row.ref.id);
    const auto escaped = [](QString text) {
        return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    };
    for (int f = 0; f < layout.fieldCount(); ++f) {
        const FieldDecl& fd = layout.field(f);
        if (fd.type == FieldType::Group)
            continue;
        for (int e = 0; e < std::max(1, fd.count); ++e) {
            const QString text = record.text(f, e);
            const bool number = fd.type != FieldType::String && fd.type != FieldType::CString;
            if (text.isEmpty() || (number && record.decimal(f, e).isZero()))
                continue;
            const QString name = fd.count > 1 ? QStringLiteral("%1[%2]").arg(fd.name).arg(e + 1) : fd.name;
            *out << indent + QStringLiteral("  %1: %2").arg(name, escaped(text));
        }
    }
    for (int m = 0; m < layout.memoCount(); ++m)
        if (!record.memo(m).isEmpty())
            *out << indent + QStringLiteral("  %1: %2").arg(layout.decl().memos[m].name, escaped(record.memo(m)));
    for (const Going& child : going.along)
        describe(child, depth + 1, out);
}

// Adds `text` to the file at `path`, on disk before it returns.
Status keep(const QString& path, const QString& dataDir, const QString& text)
{
    if (Status s = createPrivateFile(path, dataDir); !s.ok())
        return s;
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0)
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("What is released cannot be kept in %1: %2").arg(path, file.errorString()));
    return Status::good();
}

class Release {
public:
    Release(DataContext& context, RelationManager& relation, StorageConnection& connection, ReleaseTally& tally)
        : context_(context), relation_(relation), file_(relation.file()), connection_(connection), tally_(tally)
    {
    }

    // Gives back record `id` when its owner is still gone, in a transaction of
    // its own; with `listing`, says in `item` what that would do and rolls
    // back (`listed` tells whether there was anything to give back).
    Outcome releaseOne(long long id, const QString& keepIn, ReleaseItem* listing = nullptr, bool* listed = nullptr)
    {
        if (listed)
            *listed = false;
        Transaction t(connection_);
        if (Status s = t.begin(); !s.ok())
            return fail(msg::TransactionCancelled, s, file_.label());
        // Claimed inside the transaction: a record saved or rewritten since the
        // list was read is no longer abandoned, and nobody can change it now.
        bool claimed = false;
        if (Status s = connection_.maintenance().claimAbandoned(file_.layout(), id, &claimed); !s.ok())
            return fail(msg::DeleteError, s, file_.label());
        if (!claimed && !listing) {
            // A booking over a record written since its owner left it ended
            // unclaimed: the record stays, and is no longer counted as reserved.
            if (Status s = t.commit(); !s.ok())
                return fail(msg::DeleteError, s, file_.label());
            return Level::Benign;
        }
        if (!claimed)
            return Level::Benign;
        Going going{file_.label(), Row{RecordBuffer(file_.buffer().layoutPtr()), {}}, {}};
        const Status read = connection_.fetchRow(file_.layout(), id, &going.row.record, &going.row.ref);
        if (read.is(Status::Kind::NotFound)) {
            // Deleted without its booking (outside the managers): only the booking goes.
            if (listing)
                return Level::Benign;
            if (Status s = t.commit(); !s.ok())
                return fail(msg::DeleteError, s, file_.label());
            return Level::Benign;
        }
        if (!read.ok())
            return fail(msg::RetrievalError, read, file_.label());
        // What goes is read before it goes, as the delete rules will find it.
        if (listing || !keepIn.isEmpty())
            if (RuleFailure f = gather(context_, going, 0); f.failed())
                return fail(f.message != 0 ? f.message : msg::RetrievalError, f.status,
                            f.file.isEmpty() ? file_.label() : f.file);
        // The delete rules act on the record as stored.
        file_.loadRow(going.row);
        RuleFailure failure = relation_.deleteWithin();
        if (listing) {
            t.rollback();
            if (failure.failed() && !failure.status.ok())
                return fail(failure.message != 0 ? failure.message : msg::DeleteError, failure.status,
                            failure.file.isEmpty() ? file_.label() : failure.file);
            *listing = {id, summaryOf(context_, going), failure.failed() ? failure.file : QString()};
            *listed = true;
            return Level::Benign;
        }
        if (!failure.failed() && !keepIn.isEmpty()) {
            QStringList text{QStringLiteral("Released %1:").arg(QDateTime::currentDateTime().toString(Qt::ISODate))};
            describe(going, 1, &text);
            failure.status = keep(keepIn, context_.dataDir(), text.join(u'\n') + u'\n');
        }
        if (!failure.failed())
            failure.status = t.commit();
        if (!failure.failed()) {
            ++tally_.released;
            return Level::Benign;
        }
        t.rollback();
        if (failure.status.ok()) {
            // A rule refused it (a payment saved under a reserved invoice): it
            // stays, still reserved, for a later release once that is dealt with.
            ++tally_.kept;
            tally_.keptBy << failure.file;
            return Level::Benign;
        }
        return fail(failure.message != 0 ? failure.message : msg::DeleteError, failure.status,
                    failure.file.isEmpty() ? file_.label() : failure.file);
    }

private:
    Outcome fail(int message, const Status& status, const QString& file)
    {
        fillErrorContext(context_.messages().errorContext(), status, file);
        context_.messages().raise(message);
        return {Level::Notify, status};
    }

    DataContext& context_;
    RelationManager& relation_;
    FileManager& file_;
    StorageConnection& connection_;
    ReleaseTally& tally_;
};

// Runs `work` over the abandoned reservations of `fileLabel` with its file
// open, the caller's buffer and position put back afterwards.
Outcome overAbandoned(DataContext& context, const QString& fileLabel, ReleaseTally& tally,
                      const std::function<Outcome(Release&, const std::vector<long long>&)>& work)
{
    RelationManager& relation = context.relation(fileLabel);
    FileManager& file = relation.file();
    Status s;
    StorageConnection* c = context.connection(&s);
    if (!c) {
        file.report(msg::FileOpenError, s);
        return {Level::Fatal, s};
    }
    StorageConnection& connection = *c;
    // A file that does not exist holds no reservations, and is not made by looking.
    bool exists = false;
    if (s = connection.tableExists(file.layout(), &exists); !s.ok()) {
        file.report(msg::FileOpenError, s);
        return {Level::Fatal, s};
    }
    if (!exists)
        return Level::Benign;
    if (Outcome opened = relation.open(); !opened.ok())
        return opened;
    // The caller's buffer and position come back whatever happens.
    const int buffer = file.saveBuffer();
    const RowRef position = file.current();
    const auto done = [&](Outcome outcome) {
        file.restoreBuffer(buffer);
        file.setCurrent(position);
        relation.close();
        return outcome;
    };
    std::vector<long long> ids;
    if (s = connection.maintenance().abandonedReservations(file.layout(), &ids); !s.ok()) {
        file.report(msg::RetrievalError, s);
        return done({Level::Notify, s});
    }
    Release release(context, relation, connection, tally);
    return done(work(release, ids));
}

}  // namespace

Outcome releaseAbandoned(DataContext& context, const QString& fileLabel, ReleaseTally* tally,
                         const ReleaseProgress& progress, const ReleaseScope& scope)
{
    *tally = {};
    return overAbandoned(context, fileLabel, *tally, [&](Release& release, std::vector<long long> ids) -> Outcome {
        if (scope.only)
            std::erase_if(ids, [&](long long id) { return std::find(scope.only->begin(), scope.only->end(), id) == scope.only->end(); });
        for (size_t i = 0; i < ids.size(); ++i) {
            if (progress && !progress(int(i * 100 / ids.size())))
                return Level::Cancel;
            if (Outcome one = release.releaseOne(ids[i], scope.keepIn); !one.ok())
                return one;
        }
        if (progress)
            (void)progress(100);
        return Level::Benign;
    });
}

Outcome listAbandoned(DataContext& context, const QString& fileLabel, std::vector<ReleaseItem>* items)
{
    items->clear();
    ReleaseTally tally;
    return overAbandoned(context, fileLabel, tally, [&](Release& release, const std::vector<long long>& ids) -> Outcome {
        for (long long id : ids) {
            ReleaseItem item;
            bool listed = false;
            if (Outcome one = release.releaseOne(id, {}, &item, &listed); !one.ok())
                return one;
            if (listed)
                items->push_back(std::move(item));
        }
        return Level::Benign;
    });
}

}  // namespace corvell
