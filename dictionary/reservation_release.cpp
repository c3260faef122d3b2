#include "reservation_release.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "platform/transaction.h"

#include <vector>

namespace corvell {

namespace {

class Release {
public:
    Release(DataContext& context, RelationManager& relation, StorageConnection& connection, ReleaseTally& tally)
        : context_(context), relation_(relation), file_(relation.file()), connection_(connection), tally_(tally)
    {
    }

    // Gives back record `id` when its owner is still gone, in a transaction of its own.
    Outcome releaseOne(long long id)
    {
        Transaction t(connection_);
        if (Status s = t.begin(); !s.ok())
            return fail(msg::TransactionCancelled, s, file_.label());
        // Claimed inside the transaction: a record saved or rewritten since the
        // list was read is no longer abandoned, and nobody can change it now.
        bool claimed = false;
        if (Status s = connection_.maintenance().claimAbandoned(file_.layout(), id, &claimed); !s.ok())
            return fail(msg::DeleteError, s, file_.label());
        if (!claimed)
            return Level::Benign;
        Row row{RecordBuffer(file_.buffer().layoutPtr()), {}};
        const Status read = connection_.fetchRow(file_.layout(), id, &row.record, &row.ref);
        if (read.is(Status::Kind::NotFound)) {
            // Deleted without its booking (outside the managers): only the booking goes.
            if (Status s = t.commit(); !s.ok())
                return fail(msg::DeleteError, s, file_.label());
            return Level::Benign;
        }
        if (!read.ok())
            return fail(msg::RetrievalError, read, file_.label());
        // The delete rules act on the record as stored.
        file_.loadRow(row);
        RuleFailure failure = relation_.deleteWithin();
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

}  // namespace

Outcome releaseAbandoned(DataContext& context, const QString& fileLabel, ReleaseTally* tally,
                         const ReleaseProgress& progress)
{
    *tally = {};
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
    Release release(context, relation, connection, *tally);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (progress && !progress(int(i * 100 / ids.size())))
            return done(Level::Cancel);
        if (Outcome one = release.releaseOne(ids[i]); !one.ok())
            return done(one);
    }
    if (progress)
        (void)progress(100);
    return done(Level::Benign);
}

}  // namespace corvell
