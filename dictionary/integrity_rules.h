// IntegrityRules: what a parent file's relations do to its children when a
// record is changed or deleted (cascade, restrict, clear). The relation
// manager calls them inside its transaction; a failure comes back as data and
// the manager shows its message only after the transaction is rolled back, so
// no lock is held while the user reads it.
#pragma once

#include "platform/record_buffer.h"
#include "platform/status.h"

#include <QString>
#include <QStringList>

namespace corvell {

class RelationManager;

struct RuleFailure {
    int message = 0;      // standard message to show (a restrict's, or a storage failure's); 0 = none
    QString file;         // label named by %File
    Status status;        // the storage failure, if one caused it
    bool failed() const { return message != 0 || !status.ok(); }
};

class IntegrityRules {
public:
    virtual ~IntegrityRules() = default;
    // Labels of the files the rules can reach; opening the parent makes them available.
    virtual QStringList relatedFiles() const = 0;
    // After the parent's rewrite, inside the transaction. `before` is the record as it was read.
    virtual RuleFailure applyUpdate(RelationManager& parent, const RecordBuffer& before) = 0;
    // Before the parent's delete, inside the transaction.
    virtual RuleFailure applyDelete(RelationManager& parent) = 0;
};

}  // namespace corvell
