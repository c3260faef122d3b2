// A workspace over the real declarations and relations with the purchasing
// procedures registered: what the frame would start.
#pragma once

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "purchasing/purchasing_procedures.h"
#include "tests/support/window_scene.h"

namespace corvell::test {

inline Catalog dictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

struct PurchasingScene : WindowScene {
    PurchasingScene() : WindowScene(dictionary()) { registerPurchasingProcedures(registry); }
};

}  // namespace corvell::test
