// RelationManager: one file's relations in one context. Opening is counted and
// makes the related files available; change and delete run in one transaction
// over the parent and every file its rules reach, which begins within two
// seconds or is cancelled, and rolls back every write on any failure.
#pragma once

#include "dictionary/integrity_rules.h"
#include "dictionary/outcome.h"

#include <QStringList>
#include <memory>

namespace corvell {

class DataContext;
class FileManager;

class RelationManager {
public:
    RelationManager(DataContext& context, FileManager& file);
    ~RelationManager();

    FileManager& file() { return file_; }
    DataContext& context() { return context_; }

    // The rules of this file's relations; none by default.
    void setRules(std::shared_ptr<IntegrityRules> rules) { rules_ = std::move(rules); }
    IntegrityRules* rules() const { return rules_.get(); }

    // Counted with the file's opens. The first open makes the related files
    // available, and they stay available until the matching last close.
    Outcome open();
    void close();

    // Change: validate, rewrite and apply the update rules, all in one transaction.
    // `historyKey` as for FileManager::update. Notify without a storage cause when
    // a rule or a field validation refused it.
    Outcome update(bool historyKey = false);
    // Delete the record in the buffer, asking first when `ask` (Cancel on "no");
    // delete rules applied.
    Outcome deleteRecord(bool ask = true);

    // The same work without opening a transaction of its own or showing messages,
    // for rules that recurse through a child's manager inside the parent's transaction.
    RuleFailure updateWithin();
    RuleFailure deleteWithin();

private:
    Outcome transactionCancelled(const Status& status);
    // Shows the rule's message, or for a storage failure `storageMessage`, naming the failing file.
    Outcome show(const RuleFailure& failure, int storageMessage);

    DataContext& context_;
    FileManager& file_;
    std::shared_ptr<IntegrityRules> rules_;
    QStringList available_;  // the related files this manager's open declared for use
};

}  // namespace corvell
