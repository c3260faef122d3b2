// The record declarations of the dictionary, one function per group of files.
// Internal to the dictionary: everything else reaches the declarations through
// dictionary/declarations.h.
#pragma once

#include "platform/record_decl.h"

#include <QList>
#include <utility>

namespace corvell::records {

// Customer, Invoice, InvItem, Payments, PmtType, Product, Vehicle.
QList<FileDecl> salesFiles();
// Vendor, PurHead, PurItems, Employee, Company, SysPref.
QList<FileDecl> purchasingFiles();
// The histories, the export, the work orders, Translations and the report-definition store.
QList<FileDecl> otherFiles();
// RRDefinition and its seven detail files.
QList<FileDecl> reportDefinitionFiles();
// The plain text import file; see dictionary/declarations.h for why it stands apart.
FileDecl importTextFile();
// CustAlias, Invoice_Alias, PurHeadAlias, WorkOrderHeaderAlias, built over `bases`
// (which must hold Customer, Invoice, PurHead and WorkOrderHeader).
QList<FileDecl> aliasFiles(const QList<FileDecl>& bases);

// A second label over `base`'s stored table: every field, key and memo renamed with
// `prefix`, in the same order with the same types, components and attributes, so the
// stored layout is the base's. `keyDescriptions` maps each alias key name to its text.
FileDecl aliasOver(const FileDecl& base, const QString& label, const QString& prefix,
                   const QList<std::pair<QString, QString>>& keyDescriptions);

// The declaration tables are written with the builders of platform/record_decl.h.
using namespace corvell::decl;

}  // namespace corvell::records
