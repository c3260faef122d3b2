// A workspace over the real declarations and relations with the sales and
// purchasing procedures registered: what the frame would start.
#pragma once

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "purchasing/purchasing_procedures.h"
#include "sales/sales_procedures.h"
#include "tests/support/window_scene.h"

namespace corvell::test {

inline Catalog salesDictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

struct SalesScene : WindowScene {
    SalesScene() : WindowScene(salesDictionary())
    {
        registerSalesProcedures(registry);
        registerPurchasingProcedures(registry);
    }
};

}  // namespace corvell::test
