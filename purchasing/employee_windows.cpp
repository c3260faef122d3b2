/*
 * Defines the employee browse and update windows and the factories that build them. Each window
 * definition is a function-local static built on the first call and returned by reference. The
 * factories pair each definition with a BrowseSpec or FormSpec over the Employee file. The browse
 * lists by the last-name key, wires Select, Insert, Change and Delete, and registers
 * UpdateEmployee as its child; the update window is a plain FormWindow.
 */
#include "purchasing/employee_windows.h"

#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"

namespace corvell {

const WindowDef& browseEmployeeWindow()
{
    using namespace controls;
    static const WindowDef def{
        .title = QStringLiteral("Browse the Employee File"),
        .resizable = true,
        .minimumIsDesigned = true,
        .controls =
            {
                list("?BROWSE:1",
                     "60L(2)|M~Emp Id~L(1)@n-14@80L(2)|M~First Name~@S20@80L(2)|M~Last Name~@S20@"
                     "80L(2)|M~Address~@S30@80L(2)|M~City~@S20@24L(2)|M~State~@S2@44L(2)|M~Zip~@S10@",
                     "Browsing Records"),
                button("?SELECT:2", "&Select"),
                button("?INSERT:3", "&Insert"),
                button("?CHANGE:3", "&Change"),
                button("?DELETE:3", "&Delete"),
                button("?CLOSE", "Close"),
            },
    };
    return def;
}

const WindowDef& updateEmployeeWindow()
{
    using namespace controls;
    // Unlike the browse, this definition sets neither resizable nor minimumIsDesigned, so both
    // keep their WindowDef defaults. Employee Id is read-only here.
    static const WindowDef def{
        .title = QStringLiteral("Update Employee"),
        .controls =
            {
                entry("?EMP:EMPID", "Employee Id:", "S6").readOnly(),
                entry("?EMP:EMPSSN", "SSN:", "S11"),
                entry("?EMP:FNAME", "First Name:", "S20"),
                entry("?EMP:MN", "Middle Name:", "S10"),
                entry("?EMP:LNAME", "Last Name:", "S20"),
                entry("?EMP:ADDRESS", "&Address:", "S30"),
                entry("?EMP:CITY", "&City:", "S20"),
                entry("?EMP:STATE", "&State:", "S2"),
                entry("?EMP:ZIP", "&Zip:", "S10"),
                entry("?EMP:PHONE", "&Phone:", "p(<<<)###-####pb"),
                button("?OK", "&Save"),
                button("?CANCEL", "Close"),
            },
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseEmployee(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Employee");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"EMP:EMPID", "EMP:FNAME", "EMP:LNAME", "EMP:ADDRESS", "EMP:CITY", "EMP:STATE", "EMP:ZIP"};
    // The only order is the last-name key, with a first-letter locator.
    design.orders = {{QStringLiteral("EMP:KEYLASTNAME"), LocatorKind::FirstLetter, {}}};
    // Each name matches a control id of browseEmployeeWindow() without its leading '?'. That
    // includes the ':2' and ':3' suffixes, so renaming a control means renaming it here too.
    design.select = QStringLiteral("SELECT:2");
    design.insert = QStringLiteral("INSERT:3");
    design.change = QStringLiteral("CHANGE:3");
    design.remove = QStringLiteral("DELETE:3");
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseEmployee"), browseEmployeeWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    window->setChildren({QStringLiteral("UpdateEmployee")});
    return window;
}

std::unique_ptr<WindowManager> makeUpdateEmployee(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Employee");
    design.insertTitle = QStringLiteral("Adding a Employee Record");
    design.changeTitle = QStringLiteral("Changing a Employee Record");
    // Ctrl + the key left of "1".
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
    design.history = {"EMP:EMPID", "EMP:EMPSSN", "EMP:FNAME", "EMP:MN",  "EMP:LNAME",
                    "EMP:ADDRESS", "EMP:CITY", "EMP:STATE", "EMP:ZIP", "EMP:PHONE"};
    design.enterIsTab = true;
    // A plain FormWindow: unlike UpdateCompany, it adds no save right and no field checks of its
    // own.
    return std::make_unique<FormWindow>(context, QStringLiteral("UpdateEmployee"), updateEmployeeWindow(),
                                        std::move(design));
}

}  // namespace corvell
