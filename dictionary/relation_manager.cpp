#include "relation_manager.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "platform/transaction.h"

namespace corvell {

RelationManager::RelationManager(DataContext& context, FileManager& file) : context_(context), file_(file) {}

RelationManager::~RelationManager() = default;

Level RelationManager::open()
{
    const bool first = file_.openCount() == 0;
    const Level level = file_.open();
    if (level != Level::Benign || !first || !rules_)
        return level;
    for (const QString& label : rules_->relatedFiles())
        if (context_.has(label))
            context_.file(label).useFile();
    return level;
}

void RelationManager::close() { file_.close(); }

Level RelationManager::transactionCancelled(const Status& status)
{
    file_.report(24, status);
    return Level::Notify;
}

Level RelationManager::show(const RuleFailure& failure, int storageMessage)
{
    ErrorContext& e = context_.messages().errorContext();
    e.errorCode = failure.status.code();
    e.errorText = failure.status.text();
    e.fileErrorCode = QString::number(failure.status.driverCode());
    e.fileError = failure.status.driverText();
    e.file = failure.file.isEmpty() ? file_.label() : failure.file;
    context_.messages().raise(failure.message != 0 ? failure.message : storageMessage);
    return Level::Notify;
}

RuleFailure RelationManager::updateWithin()
{
    const RecordBuffer before = file_.original();
    if (Status s = file_.rewrite(); !s.ok())
        return {0, file_.label(), s};
    if (rules_)
        return rules_->applyUpdate(*this, before);
    return {};
}

RuleFailure RelationManager::deleteWithin()
{
    if (rules_)
        if (RuleFailure f = rules_->applyDelete(*this); f.failed())
            return f;
    if (Status s = file_.removeCurrent(); !s.ok())
        return {0, file_.label(), s};
    return {};
}

Level RelationManager::update(bool historyKey)
{
    if (!file_.ensureOpen())
        return Level::Fatal;
    if (file_.validateRecord() != Level::Benign)
        return Level::Notify;
    StorageConnection* c = nullptr;
    {
        Status s;
        c = context_.connection(&s);
        if (!c)
            return transactionCancelled(s);
    }
    const RowRef read = file_.current();
    Transaction t(*c);
    if (Status s = t.begin(); !s.ok())
        return transactionCancelled(s);
    RuleFailure failure = updateWithin();
    if (!failure.failed())
        failure.status = t.commit();
    if (failure.failed()) {
        t.rollback();
        file_.setCurrent(read);  // the rewrite was undone, and so was its new version
        const bool own = failure.file.isEmpty() || failure.file == file_.label();
        if (failure.message == 0 && own && failure.status.is(Status::Kind::ChangedElsewhere)) {
            file_.report(historyKey ? 8 : 7, failure.status);
            (void)file_.rereadCurrent();
            return Level::Notify;
        }
        return show(failure, 28);
    }
    file_.markSaved();
    return Level::Benign;
}

Level RelationManager::deleteRecord(bool ask)
{
    if (!file_.ensureOpen())
        return Level::Fatal;
    if (ask && context_.messages().raise(11) != Reply::Yes)
        return Level::Cancel;
    Status s;
    StorageConnection* c = context_.connection(&s);
    if (!c)
        return transactionCancelled(s);
    for (;;) {
        Transaction t(*c);
        if (s = t.begin(); !s.ok())
            return transactionCancelled(s);
        RuleFailure failure = deleteWithin();
        if (!failure.failed())
            failure.status = t.commit();
        if (!failure.failed()) {
            file_.setCurrent({});
            return Level::Benign;
        }
        t.rollback();
        const bool own = failure.file.isEmpty() || failure.file == file_.label();
        if (failure.message != 0 || !own)
            return show(failure, 13);
        if (failure.status.is(Status::Kind::ChangedElsewhere)) {
            file_.report(9, failure.status);
            return Level::Notify;
        }
        if (file_.report(36, failure.status) != Reply::Yes)
            return Level::Notify;
    }
}

}  // namespace corvell
