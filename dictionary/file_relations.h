// FileRelations: the integrity rules of one file's relation manager, driven by
// the catalog's relation data. A change of the parent's linking field cascades
// to (or is restricted by, or clears) its children; a delete cascades to or is
// restricted by them. Children are changed and deleted through their own
// managers, so their own rules reach their children in turn. Runs inside the
// transaction the parent's relation manager began.
#pragma once

#include "dictionary/integrity_rules.h"
#include "dictionary/relation_decl.h"
#include "platform/storage_connection.h"

#include <functional>
#include <vector>

namespace corvell {

class DataContext;
class FileManager;

class FileRelations final : public IntegrityRules {
public:
    FileRelations(DataContext& context, QString file);

    QStringList relatedFiles() const override;
    RuleFailure applyUpdate(RelationManager& parent, const RecordBuffer& before) override;
    RuleFailure applyDelete(RelationManager& parent) override;

    // Whether changing `field` of a record of this file through its manager
    // reaches other files (an update rule links by it); whether deleting one does.
    bool ruleOnUpdateOf(int field) const;
    bool ruleOnDelete() const;

    // The relations in which this file is the parent, in the manager's order.
    const std::vector<const RelationDecl*>& asParent() const { return asParent_; }
    // The children a delete of a parent holding `value` in its linking field
    // reaches through `relation`, found as the delete rule finds them.
    RuleFailure deleteReaches(const RelationDecl& relation, const QVariant& value, std::vector<Row>* rows)
    {
        return children(relation, value, false, rows);
    }

private:
    // Carries a cascade to every child of `relation` linked by `value` in one
    // statement: with `newValue` their linking field is rewritten, without it
    // they are deleted. Only where that is the record-by-record result: the
    // children need no work of their own (no rule below them on what changes,
    // no reservation of this context among them) and the key's range of
    // `value` holds exactly the records the child search finds. `done` is
    // false when the children are left to the record-by-record path.
    RuleFailure cascadeBySet(const RelationDecl& relation, const QVariant& value, const QVariant* newValue,
                             bool* done);

    // The children whose linking field equals `value`, as read; an update rule
    // compares without regard to case, a delete rule exactly.
    RuleFailure children(const RelationDecl& relation, const QVariant& value, bool ignoreCase,
                         std::vector<Row>* rows);

    // Runs `step` on each child row, loaded into the child's buffer, which is put back after.
    using ChildStep = std::function<RuleFailure(FileManager& child, RelationManager& relations, int linkField)>;
    RuleFailure eachChild(const RelationDecl& relation, const std::vector<Row>& rows, const ChildStep& step);

    DataContext& context_;
    QString file_;
    std::vector<const RelationDecl*> asParent_;  // in the manager's order
};

// Whether a linking value changed: numbers by value, text folded as a
// case-insensitive key folds it (a change of letter case alone is none).
bool linkChanged(const RecordBuffer& before, const RecordBuffer& now, int field);

}  // namespace corvell
