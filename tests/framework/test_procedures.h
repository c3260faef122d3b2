// Small files and windows of our own that exercise the window framework: a
// People browse with three sort tabs (by name with an incremental locator
// entry, by number, by a code the key orders case by case), a People
// form with a child list of Lines, a date with its calendar button, and a Pick
// form whose person entry is a lookup into People.
#pragma once

#include "dictionary/catalog.h"
#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "framework/window/procedure_registry.h"

namespace corvell::test {

// Builds three files: People with three keys, Line keyed on person then sequence, and Pick with no
// key. People's keys differ only in their three flags, and the code key is the order the browse's
// third tab uses.
inline Catalog peopleCatalog()
{
    Catalog c;
    FileDecl people;
    people.label = "People";
    people.prefix = "PPL";
    people.diskName = "PEOPLE";
    people.fields = {
        {"PPL:NO", FieldType::Long},
        {"PPL:NAME", FieldType::String, 20},
        {"PPL:CODE", FieldType::String, 10},
        {"PPL:BORN", FieldType::Long},
        {"PPL:BALANCE", FieldType::Decimal, 7, 2},
        {"PPL:TAG", FieldType::Byte},
    };
    people.keys = {
        {"PPL:NOKEY", "People Number Key", {"PPL:NO"}, true, false, false},
        {"PPL:NAMEKEY", "Name Key", {"PPL:NAME"}, false, true, false},
        {"PPL:CODEKEY", "Code Key", {"PPL:CODE"}, false, false, false},  // case by case
    };
    people.numberedKey = "PPL:NOKEY";
    c.add(people);

    FileDecl line;
    line.label = "Line";
    line.prefix = "LIN";
    line.diskName = "LINE";
    line.fields = {{"LIN:PERSON", FieldType::Long}, {"LIN:SEQ", FieldType::Long}, {"LIN:TEXT", FieldType::String, 20}};
    line.keys = {{"LIN:PERSONKEY", "Person Key", {"LIN:PERSON", "LIN:SEQ"}, true, false, true}};
    line.numberedKey = "LIN:PERSONKEY";
    line.numberedComponent = 1;
    c.add(line);

    FileDecl pick;
    pick.label = "Pick";
    pick.prefix = "PIK";
    pick.diskName = "PICK";
    // Pick declares no keys; its person entry is resolved through People instead.
    pick.fields = {{"PIK:PERSON", FieldType::Long}, {"PIK:NOTE", FieldType::String, 10}};
    c.add(pick);
    return c;
}

// Each window definition is a function-local static, built once on first call, so the returned
// reference stays valid for every window later made from it.
inline const WindowDef& browsePeopleWindow()
{
    using namespace controls;
    // The three tabs come in the same order as the three sort orders BrowsePeople registers, and
    // the Locator entry is the one the name order names as its locator.
    static const WindowDef def{
        .title = "Browse People",
        .resizable = true,
        .minimumIsDesigned = true,
        .controls = {
            sheet("?CurrentTab"),
            tab("?Tab:1", "By Name"),
            tab("?Tab:2", "By Number"),
            tab("?Tab:3", "By Code"),
            freeEntry("?Locator", "Search Name:", "S20"),
            list("?BROWSE:1", "40R(2)|M~No~@n_8@80L(2)|M~Name~@s20@40L(2)|M~Code~@s10@50R(2)|M~Balance~@n-10.2@",
                 "Browsing Records"),
            button("?SELECT:2", "&Select"),
            button("?INSERT:3", "&Insert"),
            button("?CHANGE:3", "&Change"),
            button("?DELETE:3", "&Delete"),
            button("?CLOSE", "Close"),
        }};
    return def;
}

inline const WindowDef& updatePeopleWindow()
{
    using namespace controls;
    // Entries are named after the People fields with a ? in front; the Calendar button sits beside
    // ?PPL:BORN, and BROWSE:2 is the list the Line browse fills.
    static const WindowDef def{
        .title = "Update People",
        .resizable = true,
        .controls = {
            entry("?PPL:NO", "Number:", "n_8").readOnly(),
            entry("?PPL:NAME", "&Name:", "s20"),
            entry("?PPL:CODE", "C&ode:", "s10"),
            entry("?PPL:BORN", "&Born:", "d2"),
            buttonBeside("?Calendar", "...", "?PPL:BORN"),
            entry("?PPL:BALANCE", "&Balance:", "n-10.2"),
            list("?BROWSE:2", "30R(2)|~Seq~@n_4@80L(2)|~Text~@s20@"),
            button("?INSERT:4", "&Insert"),
            button("?CHANGE:4", "&Change"),
            button("?DELETE:4", "&Delete"),
            button("?OK", "&Save").onNewRow(),
            button("?CANCEL", "Close"),
        }};
    return def;
}

inline const WindowDef& updateLineWindow()
{
    using namespace controls;
    // Only the read-only sequence and the text are shown; LIN:PERSON has no entry.
    static const WindowDef def{.title = "Update Line",
                               .controls = {
                                   entry("?LIN:SEQ", "Seq:", "n_4").readOnly(),
                                   entry("?LIN:TEXT", "&Text:", "s20"),
                                   button("?OK", "&Save"),
                                   button("?CANCEL", "Close"),
                               }};
    return def;
}

inline const WindowDef& pickWindow()
{
    using namespace controls;
    // The button beside the person entry is the LookupPerson control that the Pick form's lookup
    // names.
    static const WindowDef def{.title = "Pick",
                               .controls = {
                                   entry("?PIK:PERSON", "&Person:", "n_8"),
                                   buttonBeside("?LookupPerson", "...", "?PIK:PERSON"),
                                   entry("?PIK:NOTE", "N&ote:", "s10"),
                                   button("?OK", "&Save"),
                                   button("?CANCEL", "Close"),
                               }};
    return def;
}

// Registers four window factories by name, each building its window from the definitions above.
// Names passed to setChildren must match registered names: BrowsePeople leads to UpdatePeople,
// UpdatePeople to UpdateLine, and Pick to BrowsePeople. Control names in the specs drop the
// leading ? of the definitions.
inline void registerTestProcedures(ProcedureRegistry& registry)
{
    registry.add("BrowsePeople", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        BrowseSpec design;
        design.file = "People";
        design.list = "BROWSE:1";
        design.columns = {"PPL:NO", "PPL:NAME", "PPL:CODE", "PPL:BALANCE"};
        // Orders match the tabs by position: the name order types into the Locator entry, the
        // number order has no locator, and the code order is incremental with no entry control.
        design.orders = {{"PPL:NAMEKEY", LocatorKind::Incremental, "Locator"},
                         {"PPL:NOKEY", LocatorKind::None, {}},
                         {"PPL:CODEKEY", LocatorKind::Incremental, {}}};
        design.sheet = "CurrentTab";
        design.select = "SELECT:2";
        design.insert = "INSERT:3";
        design.change = "CHANGE:3";
        design.remove = "DELETE:3";
        // CLOSE names the button that closes the browse.
        auto w = std::make_unique<BrowseWindow>(ctx, "BrowsePeople", browsePeopleWindow(), design, "CLOSE");
        w->setChildren({"UpdatePeople"});
        return w;
    });
    registry.add("UpdatePeople", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        FormSpec design;
        design.file = "People";
        design.insertTitle = "Adding a Person";
        design.changeTitle = "Changing a Person";
        design.titleField = "PPL:NAME";
        // Ctrl with the back-quote key is the history key for the three fields listed below.
        design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
        design.history = {"PPL:NO", "PPL:NAME", "PPL:CODE"};  // the number is read-only
        // Ties PPL:BORN to the Calendar button, with the title the calendar shows.
        design.calendars = {{"PPL:BORN", "Calendar", "Select a Date"}};
        auto w = std::make_unique<FormWindow>(ctx, "UpdatePeople", updatePeopleWindow(), design);
        BrowseSpec lines;
        lines.file = "Line";
        lines.list = "BROWSE:2";
        lines.columns = {"LIN:SEQ", "LIN:TEXT"};
        lines.orders = {{"LIN:PERSONKEY", LocatorKind::None, {}}};
        // Pairs LIN:PERSON with the form's PPL:NO, the range the lines list is bounded by.
        lines.range = {{"LIN:PERSON", "PPL:NO"}};
        lines.insert = "INSERT:4";
        lines.change = "CHANGE:4";
        lines.remove = "DELETE:4";
        // addBrowse takes ownership of the part, which is built with a reference to its form.
        w->addBrowse(std::make_unique<BrowsePart>(*w, lines));
        w->setChildren({"UpdateLine"});
        return w;
    });
    registry.add("UpdateLine", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        FormSpec design;
        design.file = "Line";
        design.insertTitle = "Adding a Line";
        design.changeTitle = "Changing a Line";
        return std::make_unique<FormWindow>(ctx, "UpdateLine", updateLineWindow(), design);
    });
    registry.add("Pick", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        FormSpec design;
        design.file = "Pick";
        design.insertTitle = "Picking";
        design.changeTitle = "Picking";
        // The person entry is looked up as PPL:NO through PPL:NOKEY from the LookupPerson button,
        // and is validated on accept.
        design.lookups = {{"PIK:PERSON", "LookupPerson", "PPL:NO", "PPL:NOKEY", {}, 1, LookupSpec::Validate::OnAccept}};
        auto w = std::make_unique<FormWindow>(ctx, "Pick", pickWindow(), design);
        // BrowsePeople is the only child window Pick lists.
        w->setChildren({"BrowsePeople"});
        return w;
    });
}

}  // namespace corvell::test
