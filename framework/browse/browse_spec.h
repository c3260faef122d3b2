// BrowseSpec: what a procedure says about one of its lists: the file, the field
// of each column, the sort orders (one per tab) with their locators, the range
// of a child list, the update controls and the form they run (or the columns
// typed into when the list edits its rows in place). Plain data.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvell {

enum class LocatorKind {
    None,
    FirstLetter,   // a letter steps through the records starting with it
    Incremental,   // typed text accumulates; the list follows it
};

struct SortOrderSpec {
    QString key;                  // key name ("EMP:KEYLASTNAME"); empty: storage order
    LocatorKind locator = LocatorKind::None;  // on the key's first free field
    QString locatorEntry;         // Incremental: object name of the entry showing the text; empty for none
};

// A child list's link: its key field `field` holds the parent record's `parentField`.
struct RangeLink {
    QString field;                // "ITM:INVNO"
    QString parentField;          // "INV:NO", read from this context's buffer of its file
};

struct BrowseSpec {
    QString file;                 // label of the listed file
    QString list;                 // object name of the list control
    QStringList columns;          // the field shown in each column, in column order
    QList<SortOrderSpec> orders;  // one per tab, in tab order; at least one
    QString sheet;                // object name of the tab sheet choosing the order; empty when none
    QList<RangeLink> range;       // the key's leading fields, in key order; empty for a whole-file list
    QString insert;               // object names of the update controls; empty when absent
    QString change;
    QString remove;
    QString select;
    int form = 1;                 // child number of the form the update controls run
    // The fields whose columns are typed into when the list edits its rows in
    // place instead of running a form; empty (the default): updates run the form.
    // requires, when not empty: every field is one of `columns`; with an Insert
    // control, the file numbers a key (a new row is reserved, so it has its place).
    QStringList editInPlace;
    bool updateKeys = true;       // Insert, Delete, Ctrl+Enter, Shift+Enter and the popup's update items
    bool headerSort = true;       // column-header sorting offered (never on a range-limited list)
};

}  // namespace corvell
