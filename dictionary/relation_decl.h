// Relations between record files as data: parent, child, the child key whose
// first component holds the link, the linking field pair, and what a change or
// delete of the parent does to the children. Each file's relation manager
// visits its relations in a fixed order, given per file.
#pragma once

#include <QList>
#include <QString>

namespace corvell {

enum class Rule {
    None,      // the children are left as they are
    Clear,     // the children's linking field is set to blank or zero
    Restrict,  // refused while a child exists
    Cascade,   // the change (or the delete) is carried to the children
};

struct RelationDecl {
    QString parent;        // parent file label, "Customer"
    QString child;         // child file label, "Invoice"
    QString childKey;      // child key led by the linking field, "INV:KEYCUSTOMERNO"
    QString parentField;   // "CST:NO"
    QString childField;    // "INV:CSTNO"
    Rule onUpdate = Rule::None;
    Rule onDelete = Rule::None;
};

// One entry of a file's relation list: the other file, and whether this file is
// the parent (rules apply) or the child (a plain link to its parent).
struct RelationEntry {
    QString other;         // label of the related file
    bool asParent = true;
};

struct RelationOrder {
    QString file;                   // the relation manager's file
    QList<RelationEntry> entries;   // visited in this order
};

}  // namespace corvell
