// The declaration list: every keyed record file of the dictionary, with its
// layout version and the alternate names start-up hands the upgrade service.
// Built on the main thread at start-up; the catalog it fills is then read-only.
#pragma once

#include "dictionary/catalog.h"

#include <QList>
#include <utility>

namespace corvell {

// Every file of the declaration list: the record files and the alias files over
// them. The plain text import file is not among them (see importTextDeclaration).
QList<FileDecl> recordDeclarations();

// Adds every file of recordDeclarations() to `catalog`.
// requires: none of those labels is in the catalog yet.
void declareRecords(Catalog& catalog);

// RRIMPORTASCII, one line of imported text per record. It stands outside the
// declaration list: it is kept as a plain text file, not a keyed table, its name
// is set at open time (nothing in the system sets it, so its disk name is empty),
// and it has no layout version for the upgrade service. The maintenance window
// lists it by this label.
FileDecl importTextDeclaration();

// Alternate-name pairs (current name, stored name) for the upgrade service.
// An alias file's fields, in record order, each with its base file's field.
QList<std::pair<QString, QString>> aliasFieldNames(const FileDecl& decl);
// Each memo with its bare stored name: "INV:NOTES" -> "NOTES".
QList<std::pair<QString, QString>> memoStoredNames(const FileDecl& decl);
// Both, alias fields first: what start-up declares around the file's own call.
QList<std::pair<QString, QString>> alternateNames(const FileDecl& decl);

}  // namespace corvell
