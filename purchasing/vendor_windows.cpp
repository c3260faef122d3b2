/*
 * Declares the two vendor windows as static control tables and builds them: a browse over the
 * Vendor file with two sort tabs, and a form that edits one vendor record. The browse spec names
 * its list, sheet and buttons by the tables' use names without the leading "?", which is how the
 * spec is tied to the controls of browseVendorsWindow. The browse lists UpdateVendor as its child,
 * which its Add, Open and Delete buttons run.
 */
#include "purchasing/vendor_windows.h"

#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"

namespace corvell {

using namespace controls;

const WindowDef& browseVendorsWindow()
{
    // Built once on the first call and shared by every window made after; the list format holds
    // eight columns, one for each entry of design.columns in makeBrowseVendors and in the same
    // order.
    static const WindowDef def{
        QStringLiteral("Browse the Vendor File"),
        true,
        true,
        {
            list("?BROWSE:1", "44L(2)|M~Vendor Id~@S10@80L(2)|M~Vendor Name~@S30@80L(2)|M~Address~@S30@80L(2)|M~CITY~@S20@"
                 "24L(2)|M~STATE~@S2@44L(2)|M~ZIP~@S10@60L(2)|M~PHONE~@P(###)###-####P@"
                 "60L(2)|M~FAX~@P(###)###-####P@", "Browsing Records"),
            button("?SELECT:2", "Select"),
            button("?INSERT:3", "Add"),
            button("?CHANGE:3", "Open"),
            button("?DELETE:3", "Delete"),
            sheet("?CURRENTTAB"),
            tab("?TAB:1", "By Vendor Id"),
            tab("?TAB:2", "By Vendor Name"),
            button("?CLOSE", "Close").onNewRow(),
        },
    };
    return def;
}

const WindowDef& updateVendorWindow()
{
    // The eight entries are the same eight fields the form's history list names, in the same
    // order; phone and fax share one picture.
    static const WindowDef def{
        QStringLiteral("Update the Vendor File"),
        true,
        true,
        {
            entry("?VEN:VENDORID", "&Vendor Id:", "S10"),
            entry("?VEN:VENDORNAME", "&Vendor Name:", "S30"),
            entry("?VEN:ADDRESS", "&Address:", "S30"),
            entry("?VEN:CITY", "&City:", "S20"),
            entry("?VEN:STATE", "&State:", "S2"),
            entry("?VEN:ZIP", "&Zip:", "S10"),
            entry("?VEN:PHONE", "&Phone:", "P(<<<)###-####PB"),
            entry("?VEN:FAX", "&Fax:", "P(<<<)###-####PB"),
            button("?OK", "Save"),
            button("?CANCEL", "Close"),
        },
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseVendors(ExecutionContext& context)
{
    // Each use name drops the table's leading "?", so "?SELECT:2" in the table is SELECT:2 here.
    BrowseSpec design;
    design.file = QStringLiteral("Vendor");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"VEN:VENDORID", "VEN:VENDORNAME", "VEN:ADDRESS", "VEN:CITY",
                      "VEN:STATE",    "VEN:ZIP",        "VEN:PHONE",   "VEN:FAX"};
    // Two orders, listed in the same order as the two tabs (by id, then by name); neither names a
    // locator field, as this window has no locator entries.
    design.orders = {{QStringLiteral("VEN:KEYVENDORID"), LocatorKind::Incremental, {}},
                     {QStringLiteral("VEN:KEYVENDORNAME"), LocatorKind::Incremental, {}}};
    design.sheet = QStringLiteral("CURRENTTAB");
    design.select = QStringLiteral("SELECT:2");
    design.insert = QStringLiteral("INSERT:3");
    design.change = QStringLiteral("CHANGE:3");
    design.remove = QStringLiteral("DELETE:3");
    // CLOSE names the button that ends the window.
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseVendors"), browseVendorsWindow(),
                                                  std::move(design), QStringLiteral("CLOSE"));
    // UpdateVendor must match the name under which the registry holds the form's factory.
    window->setChildren({QStringLiteral("UpdateVendor")});
    return window;
}

std::unique_ptr<WindowManager> makeUpdateVendor(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Vendor");
    design.insertTitle = QStringLiteral("Adding a Vendor Record");
    design.changeTitle = QStringLiteral("Changing a Vendor Record");
    // Ctrl + the key left of "1".
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
    // History covers every entry of the form, in the table's order.
    design.history = {"VEN:VENDORID", "VEN:VENDORNAME", "VEN:ADDRESS", "VEN:CITY",
                      "VEN:STATE",    "VEN:ZIP",        "VEN:PHONE",   "VEN:FAX"};
    return std::make_unique<FormWindow>(context, QStringLiteral("UpdateVendor"), updateVendorWindow(),
                                        std::move(design));
}

}  // namespace corvell
