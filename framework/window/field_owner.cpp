/*
 * Picks the file for a field by the part before the first colon, matched to a file prefix without
 * regard to case, requiring that the file really has the field and is not an alias.
 */
#include "framework/window/field_owner.h"

namespace corvell {

LayoutPtr fileOfField(const Catalog& catalog, const QString& field)
{
    const QString prefix = field.section(u':', 0, 0);
    for (const LayoutPtr& f : catalog.files())
        if (f->decl().prefix.compare(prefix, Qt::CaseInsensitive) == 0 && f->fieldIndex(field) >= 0 &&
            f->decl().aliasOf.isEmpty())
            return f;
    return nullptr;
}

}  // namespace corvell
