// The dictionary's relations: which files own which, by what linking field,
// with what update and delete rules, and the order in which each file's
// relation manager visits them.
#pragma once

#include "dictionary/catalog.h"

namespace corvell {

QList<RelationDecl> relationDeclarations();
QList<RelationOrder> relationOrders();
// Gives `catalog` the relations. requires: every file they name is declared.
void declareRelations(Catalog& catalog);

}  // namespace corvell
