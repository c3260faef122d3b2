#include "purchasing/company_windows.h"

#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"

namespace corvell {

const WindowDef& browseCompanyWindow()
{
    using namespace controls;
    static const WindowDef def{
        .title = QStringLiteral("Browse the Company File"),
        .resizable = true,
        .minimumIsDesigned = true,
        .controls =
            {
                list("?BROWSE:1",
                     "80L(2)|M~Name~L(2)@S35@80L(2)|M~Address~L(2)@s30@80L(2)|M~City~L(2)@s20@"
                     "24L(2)|M~State~L(2)@s2@44L(2)|M~zip~L(2)@s10@44L(2)|M~Phone~L(2)@s10@"
                     "44L(2)|M~Phone 2~L(2)@s10@44L(2)|M~Fax~L(2)@s10@44D(12)|M~Tax Rate 1~C(0)@n6.2@",
                     "Browsing Records"),
                button("?INSERT:2", "&Insert").hidden().disabled(),
                button("?CHANGE:2", "&Change"),
                button("?DELETE:2", "&Delete").hidden().disabled(),
                button("?CLOSE", "E&xit"),
            },
    };
    return def;
}

const WindowDef& updateCompanyWindow()
{
    using namespace controls;
    static const WindowDef def{
        .title = QStringLiteral("Update Company"),
        .resizable = true,
        .minimumIsDesigned = true,
        .controls =
            {
                entry("?COM:NAME", "&Name:", "S35").readOnly(),
                entry("?COM:ADDRESS", "&Address:", "s30"),
                entry("?COM:CITY", "&City:", "s20"),
                entry("?COM:STATE", "&State:", "s2"),
                entry("?COM:ZIP", "&zip:", "s10"),
                entry("?COM:PHONE", "&Phone:", "K(###)###-####KB"),
                entry("?COM:PHONE2", "&Phone 2:", "K(###)###-####KB"),
                entry("?COM:FAX", "&Fax:", "K(###)###-####KB"),
                entry("?COM:TAXRATE1", "&Tax Rate 1:", "n7.5"),
                entry("?COM:TAXRATE2", "&Tax Rate 2:", "n7.5"),
                button("?OK", "Save"),
                button("?CANCEL", "Close"),
                fixedText("?STRING1", "Tax rates should be entered in this format 0.10 for 10% "),
            },
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseCompany(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Company");
    design.list = QStringLiteral("BROWSE:1");
    // Phone and Phone 2 show their first 10 characters through their @s10 pictures.
    design.columns = {"COM:NAME",  "COM:ADDRESS", "COM:CITY", "COM:STATE",   "COM:ZIP",
                    "COM:PHONE", "COM:PHONE2",  "COM:FAX",  "COM:TAXRATE1"};
    design.orders = {{QString(), LocatorKind::None, {}}};  // storage order
    design.change = QStringLiteral("CHANGE:2");
    design.updateKeys = false;
    design.headerSort = false;
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseCompany"), browseCompanyWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    window->setChildren({QStringLiteral("UpdateCompany")});
    return window;
}

std::unique_ptr<WindowManager> makeUpdateCompany(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Company");
    design.insertTitle = QStringLiteral("Adding a Company Record");
    design.changeTitle = QStringLiteral("Changing a Company Record");
    // Ctrl + the quote key.
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_Apostrophe);
    design.history = {"COM:NAME",  "COM:ADDRESS", "COM:CITY", "COM:STATE",    "COM:ZIP",
                    "COM:PHONE", "COM:PHONE2",  "COM:FAX",  "COM:TAXRATE1", "COM:TAXRATE2"};
    return std::make_unique<FormWindow>(context, QStringLiteral("UpdateCompany"), updateCompanyWindow(),
                                        std::move(design));
}

}  // namespace corvell
