// A workspace over the real declarations and relations with the sales and
// purchasing procedures registered: what the frame would start.
#pragma once

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "purchasing/purchasing_procedures.h"
#include "sales/sales_procedures.h"
#include "tests/framework/window_fixture.h"

namespace corvell::test {

inline Catalog salesDictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

struct SalesScene : WindowFixture {
    SalesScene() : WindowFixture(salesDictionary())
    {
        registerSalesProcedures(registry);
        registerPurchasingProcedures(registry);
    }
};

}  // namespace corvell::test
