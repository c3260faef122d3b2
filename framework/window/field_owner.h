// Finding the file a field name belongs to ("INV:NO" -> the file whose prefix is
// "INV" and that has the field). Declarations are shared and read-only.
#pragma once

#include "dictionary/catalog.h"

namespace corvell {

// nullptr when no file of the catalog has the field.
LayoutPtr fileOfField(const Catalog& catalog, const QString& field);

}  // namespace corvell
