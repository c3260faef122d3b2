/*
 * Assembles the declaration list from the record sets, and derives the alternate-name pairs
 * (current name, stored name) that the upgrade service receives.
 */
#include "declarations.h"

#include "dictionary/records/record_sets.h"

namespace corvell {

QList<FileDecl> recordDeclarations()
{
    QList<FileDecl> files = records::salesFiles();
    files += records::purchasingFiles();
    files += records::otherFiles();
    // aliasFiles is handed the files gathered so far, so aliases can be built over them. Aliases
    // come after their bases in the list.
    files += records::aliasFiles(files);
    return files;
}

void declareRecords(Catalog& catalog)
{
    // Each declaration is moved into the catalog. A repeated label trips Catalog::add's assertion.
    for (FileDecl& decl : recordDeclarations())
        catalog.add(std::move(decl));
}

FileDecl importTextDeclaration()
{
    return records::importTextFile();
}

QList<std::pair<QString, QString>> aliasFieldNames(const FileDecl& decl)
{
    QList<std::pair<QString, QString>> names;
    if (decl.aliasOf.isEmpty())
        return names;
    // Every call rebuilds the whole declaration list. The base is matched by exact label, which is
    // case-sensitive here, unlike Catalog::find.
    const QList<FileDecl> files = recordDeclarations();
    for (const FileDecl& base : files) {
        if (base.label != decl.aliasOf)
            continue;
        // An alias keeps its base's field order, so the fields pair by position.
        Q_ASSERT(base.fields.size() == decl.fields.size());
        // Field f of the alias pairs with field f of the base. The assertion above guards the
        // equal counts.
        for (qsizetype f = 0; f < decl.fields.size(); ++f)
            names.append({decl.fields[f].name, base.fields[f].name});
    }
    return names;
}

QList<std::pair<QString, QString>> memoStoredNames(const FileDecl& decl)
{
    QList<std::pair<QString, QString>> names;
    for (const MemoDecl& memo : decl.memos)
        names.append({memo.name, bareName(memo.name)});
    return names;
}

QList<std::pair<QString, QString>> alternateNames(const FileDecl& decl)
{
    // A file that is not an alias yields only its memo pairs; a file with no memos and no base
    // yields an empty list.
    return aliasFieldNames(decl) + memoStoredNames(decl);
}

}  // namespace corvell
