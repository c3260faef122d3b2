// Catalog: the declaration list, one compiled layout per record file.
// Filled once at start-up by the dictionary's record declarations, then
// read-only and shared by every execution context.
#pragma once

#include "dictionary/relation_decl.h"
#include "platform/record_layout.h"

#include <QList>

namespace corvell {

class Catalog {
public:
    // Adds a declaration; requires: no file with that label yet.
    LayoutPtr add(FileDecl decl);
    // nullptr when no file has that label (matched without regard to case).
    LayoutPtr find(QStringView label) const;
    // Every file, in ascending byte order of the labels.
    QList<LayoutPtr> files() const;

    // The relations between the files, and each relation manager's order of visiting them.
    void setRelations(QList<RelationDecl> relations, QList<RelationOrder> order);
    const QList<RelationDecl>& relations() const { return relations_; }
    // The relation between `parent` and `child`; nullptr when there is none.
    const RelationDecl* relation(QStringView parent, QStringView child) const;
    // The relation list of a file's manager, in order (empty when it has none).
    QList<RelationEntry> relationOrder(QStringView file) const;
    // Every file reachable from `file` through relations, either way, itself excluded.
    QStringList relatedFiles(QStringView file) const;

private:
    QList<LayoutPtr> files_;
    QList<RelationDecl> relations_;
    QList<RelationOrder> order_;
};

}  // namespace corvell
