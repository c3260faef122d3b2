// Catalog: the declaration list, one compiled layout per record file.
// Filled once at start-up by the dictionary's record declarations, then
// read-only and shared by every execution context.
#pragma once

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

private:
    QList<LayoutPtr> files_;
};

}  // namespace corvell
