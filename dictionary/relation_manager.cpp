/*
 * Couples one file's FileManager with the relation rules over it. open and close also take and
 * release use of each related file the DataContext has, and available_ remembers those labels so
 * close releases exactly them. update and deleteRecord run the file's own rewrite or removal
 * together with the rules' work on related files inside one storage transaction, and roll all of
 * it back on any failure. Failures travel as RuleFailure values holding a message id, a file label
 * and a status. show and transactionCancelled turn those into Notify outcomes after raising a
 * message.
 */
#include "relation_manager.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "platform/transaction.h"

#include <utility>

namespace corvell {

RelationManager::RelationManager(DataContext& context, FileManager& file) : context_(context), file_(file) {}

RelationManager::~RelationManager() = default;

Outcome RelationManager::open()
{
    const Outcome opened = file_.open();
    // Related files are claimed only after a successful open and only once. A non-empty available_
    // means they are already claimed, and without rules there is nothing to claim.
    if (!opened.ok() || !available_.isEmpty() || !rules_)
        return opened;
    // The rules may reach any related file; each is opened when first used.
    for (const QString& label : rules_->relatedFiles()) {
        if (context_.has(label)) {
            context_.file(label).useFile();
            available_ << label;
        }
    }
    return opened;
}

void RelationManager::close()
{
    file_.close();
    // Only the close that brings openCount to zero releases the related files. std::exchange
    // empties available_ first, so a later open claims them again.
    if (file_.openCount() > 0)
        return;
    for (const QString& label : std::exchange(available_, {}))
        context_.file(label).releaseUse();
}

Outcome RelationManager::transactionCancelled(const Status& status)
{
    file_.report(msg::TransactionCancelled, status);
    return {Level::Notify, status};
}

Outcome RelationManager::show(const RuleFailure& failure, int storageMessage)
{
    fillErrorContext(context_.messages().errorContext(), failure.status,
                     failure.file.isEmpty() ? file_.label() : failure.file);
    context_.messages().raise(failure.message != 0 ? failure.message : storageMessage);
    return {Level::Notify, failure.status};
}

RuleFailure RelationManager::updateWithin()
{
    // The record as it was before the rewrite is captured first and passed to applyUpdate, so the
    // rules can see the old linking values.
    const RecordBuffer before = file_.original();
    if (Status s = file_.rewrite(); !s.ok())
        return {0, file_.label(), s};
    if (rules_)
        return rules_->applyUpdate(*this, before);
    return {};
}

RuleFailure RelationManager::deleteWithin()
{
    // The rules run before removeCurrent, so a failure from them ends the delete while the record
    // is still stored.
    if (rules_)
        if (RuleFailure f = rules_->applyDelete(*this); f.failed())
            return f;
    if (Status s = file_.removeCurrent(); !s.ok())
        return {0, file_.label(), s};
    return {};
}

Outcome RelationManager::update(bool historyKey)
{
    if (Outcome opened = file_.access(); !opened.ok())
        return opened;
    if (Outcome valid = file_.validateRecord(); !valid.ok())
        return valid;
    StorageConnection* c = nullptr;
    {
        Status s;
        c = context_.connection(&s);
        if (!c)
            return transactionCancelled(s);
    }
    // The current row is kept so the file can point back at it after a rollback.
    const RowRef read = file_.current();
    Transaction t(*c);
    if (Status s = t.begin(); !s.ok())
        return transactionCancelled(s);
    RuleFailure failure = updateWithin();
    // The commit status is stored in the failure, so a failed commit takes the same rollback path
    // as a failed rewrite or rule.
    if (!failure.failed())
        failure.status = t.commit();
    if (failure.failed()) {
        t.rollback();
        file_.setCurrent(read);  // the rewrite was undone, and so was its new version
        const bool own = failure.file.isEmpty() || failure.file == file_.label();
        // The special reply applies only to a ChangedElsewhere on this file with no rule message.
        // The record is reread and historyKey picks the message; any other failure goes through
        // show with UpdateError as the fallback message.
        if (failure.message == 0 && own && failure.status.is(Status::Kind::ChangedElsewhere)) {
            file_.report(historyKey ? msg::ChangedElsewhereShown : msg::ChangedElsewhere, failure.status);
            (void)file_.rereadCurrent();
            return {Level::Notify, failure.status};
        }
        return show(failure, msg::UpdateError);
    }
    file_.markSaved();
    return Level::Benign;
}

Outcome RelationManager::deleteRecord(bool ask)
{
    if (Outcome opened = file_.access(); !opened.ok())
        return opened;
    if (ask && context_.messages().raise(msg::ConfirmDelete) != Reply::Yes)
        return Level::Cancel;
    Status s;
    StorageConnection* c = context_.connection(&s);
    if (!c)
        return transactionCancelled(s);
    // Each pass begins a new Transaction. The loop repeats only while the user answers Yes to
    // RetryDelete, and ChangedElsewhere or a failure from another file ends it.
    for (;;) {
        Transaction t(*c);
        if (s = t.begin(); !s.ok())
            return transactionCancelled(s);
        RuleFailure failure = deleteWithin();
        if (!failure.failed())
            failure.status = t.commit();
        if (!failure.failed()) {
            // After a committed delete the file no longer has a current row.
            file_.setCurrent({});
            return Level::Benign;
        }
        t.rollback();
        const bool own = failure.file.isEmpty() || failure.file == file_.label();
        if (failure.message != 0 || !own)
            return show(failure, msg::DeleteError);
        if (failure.status.is(Status::Kind::ChangedElsewhere)) {
            file_.report(msg::ChangedOrDeleted, failure.status);
            return {Level::Notify, failure.status};
        }
        if (file_.report(msg::RetryDelete, failure.status) != Reply::Yes)
            return {Level::Notify, failure.status};
    }
}

}  // namespace corvell
