// BrowseSpec: what a procedure says about one of its lists: the file, the field
// of each column, the sort orders (one per tab) with their locators, the range
// of a child list, the update controls and the form they run (or the columns
// typed into when the list edits its rows in place), and the icons of its
// icon columns. Plain data.
#pragma once

#include "platform/record_buffer.h"
#include "platform/task_rights.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// The icon an icon column ("I" in the list format) shows in front of its text:
// per row, icon number 0 shows none and n the list's n-th icon.
struct IconSpec {
    QString field;   // the field holding the row's icon number (the row data's field after the column's value)
    // Instead of a field: the number worked out from the row's record; used when set.
    std::function<int(const RecordBuffer& record)> rule;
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
    // Fields the list's own code reads from its rows besides its columns (an icon
    // rule's fields, a column drawn by code of its own). A row carries only its
    // columns, these, the icon fields, the range and the orders' key fields; the
    // record taken from a row for a form or a selection is always the whole one.
    QStringList reads;
    QList<IconSpec> icons;        // one per icon column, in column order; a column left without one shows none
    QList<QIcon> iconSet;         // the list's icons, numbered from 1; empty: icon 1 is the tick mark
    bool updateKeys = true;       // Insert, Delete, Ctrl+Enter, Shift+Enter and the popup's update items
    // The right (task_rights.h) a user needs to delete through the list; without
    // it Delete is disabled and its key refused with "Access Restricted". 0: any
    // user who may change the records may delete them (the lines of a document).
    unsigned deleteRight = task::DeleteRecords;
    bool headerSort = true;       // column-header sorting offered (never on a range-limited list)
};

}  // namespace corvell
