// Small files and windows of our own that exercise the window framework: a
// People browse with two sort tabs and an incremental locator entry, a People
// form with a child list of Lines, a date with its calendar button, and a Pick
// form whose person entry is a lookup into People.
#pragma once

#include "dictionary/catalog.h"
#include "framework/browse/browse_window.h"
#include "framework/form/form_window.h"
#include "framework/window/procedure_registry.h"

namespace corvell::test {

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
    };
    people.keys = {
        {"PPL:NOKEY", "People Number Key", {"PPL:NO"}, true, false, false},
        {"PPL:NAMEKEY", "Name Key", {"PPL:NAME"}, false, true, false},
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
    pick.fields = {{"PIK:PERSON", FieldType::Long}, {"PIK:NOTE", FieldType::String, 10}};
    c.add(pick);
    return c;
}

inline ControlDef testButton(const char* use, const char* text, const char* beside = "")
{
    return {ControlKind::Button, QString::fromLatin1(use), QString::fromLatin1(text), {}, {}, {}, {},
            QString::fromLatin1(beside)};
}

inline ControlDef testEntry(const char* use, const char* prompt, const char* picture, ControlFlags flags = {})
{
    const QString u = QString::fromLatin1(use);
    return {ControlKind::Entry, u, QString::fromLatin1(prompt), u.startsWith(u"?PPL") || u.startsWith(u"?LIN") ||
                                                                        u.startsWith(u"?PIK")
                                                                    ? u.mid(1)
                                                                    : QString(),
            QString::fromLatin1(picture), {}, flags, {}};
}

inline const WindowDef& browsePeopleWindow()
{
    static const WindowDef def{
        "Browse People", true, true,
        {
            {ControlKind::Sheet, "?CurrentTab", {}, {}, {}, {}, {}, {}},
            {ControlKind::Tab, "?Tab:1", "By Name", {}, {}, {}, {}, {}},
            {ControlKind::Tab, "?Tab:2", "By Number", {}, {}, {}, {}, {}},
            testEntry("?Locator", "Search Name:", "S20"),
            {ControlKind::List, "?BROWSE:1", "Browsing Records", {},
             "40R(2)|M~No~@n_8@80L(2)|M~Name~@s20@40L(2)|M~Code~@s10@50R(2)|M~Balance~@n-10.2@", {}, {}, {}},
            testButton("?SELECT:2", "&Select"),
            testButton("?INSERT:3", "&Insert"),
            testButton("?CHANGE:3", "&Change"),
            testButton("?DELETE:3", "&Delete"),
            testButton("?CLOSE", "Close"),
        }};
    return def;
}

inline const WindowDef& updatePeopleWindow()
{
    static const WindowDef def{
        "Update People", true, false,
        {
            testEntry("?PPL:NO", "Number:", "n_8", ControlFlag::ReadOnly),
            testEntry("?PPL:NAME", "&Name:", "s20"),
            testEntry("?PPL:CODE", "C&ode:", "s10"),
            testEntry("?PPL:BORN", "&Born:", "d2"),
            testButton("?Calendar", "...", "?PPL:BORN"),
            testEntry("?PPL:BALANCE", "&Balance:", "n-10.2"),
            {ControlKind::List, "?BROWSE:2", {}, {}, "30R(2)|~Seq~@n_4@80L(2)|~Text~@s20@", {}, {}, {}},
            testButton("?INSERT:4", "&Insert"),
            testButton("?CHANGE:4", "&Change"),
            testButton("?DELETE:4", "&Delete"),
            {ControlKind::Button, "?OK", "&Save", {}, {}, {}, ControlFlag::NewRow, {}},
            testButton("?CANCEL", "Close"),
        }};
    return def;
}

inline const WindowDef& updateLineWindow()
{
    static const WindowDef def{"Update Line", false, false,
                               {
                                   testEntry("?LIN:SEQ", "Seq:", "n_4", ControlFlag::ReadOnly),
                                   testEntry("?LIN:TEXT", "&Text:", "s20"),
                                   testButton("?OK", "&Save"),
                                   testButton("?CANCEL", "Close"),
                               }};
    return def;
}

inline const WindowDef& pickWindow()
{
    static const WindowDef def{"Pick", false, false,
                               {
                                   testEntry("?PIK:PERSON", "&Person:", "n_8"),
                                   testButton("?LookupPerson", "...", "?PIK:PERSON"),
                                   testEntry("?PIK:NOTE", "N&ote:", "s10"),
                                   testButton("?OK", "&Save"),
                                   testButton("?CANCEL", "Close"),
                               }};
    return def;
}

inline void registerTestProcedures(ProcedureRegistry& registry)
{
    registry.add("BrowsePeople", [](ExecutionContext& ctx) -> std::unique_ptr<WindowManager> {
        BrowseSpec design;
        design.file = "People";
        design.list = "BROWSE:1";
        design.columns = {"PPL:NO", "PPL:NAME", "PPL:CODE", "PPL:BALANCE"};
        design.orders = {{"PPL:NAMEKEY", LocatorKind::Incremental, "Locator"}, {"PPL:NOKEY", LocatorKind::None, {}}};
        design.sheet = "CurrentTab";
        design.select = "SELECT:2";
        design.insert = "INSERT:3";
        design.change = "CHANGE:3";
        design.remove = "DELETE:3";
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
        design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
        design.history = {"PPL:NAME", "PPL:CODE"};
        design.calendars = {{"PPL:BORN", "Calendar", "Select a Date"}};
        auto w = std::make_unique<FormWindow>(ctx, "UpdatePeople", updatePeopleWindow(), design);
        BrowseSpec lines;
        lines.file = "Line";
        lines.list = "BROWSE:2";
        lines.columns = {"LIN:SEQ", "LIN:TEXT"};
        lines.orders = {{"LIN:PERSONKEY", LocatorKind::None, {}}};
        lines.range = {{"LIN:PERSON", "PPL:NO"}};
        lines.insert = "INSERT:4";
        lines.change = "CHANGE:4";
        lines.remove = "DELETE:4";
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
        design.lookups = {{"PIK:PERSON", "LookupPerson", "PPL:NO", "PPL:NOKEY", {}, 1, LookupSpec::Validate::OnAccept}};
        auto w = std::make_unique<FormWindow>(ctx, "Pick", pickWindow(), design);
        w->setChildren({"BrowsePeople"});
        return w;
    });
}

}  // namespace corvell::test
