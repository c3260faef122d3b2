// FormSpec: what a procedure says about its form: the record's file, the title
// per request, the history key and its pairs, whether Enter moves on like Tab,
// and its lookups and calendar buttons. Plain data.
#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvell {

// An entry holding a key value of another file, with its "..." button.
struct LookupSpec {
    enum class Validate {
        Never,      // only the button looks up
        OnAccept,   // a typed value is checked when the entry is accepted
        OnFocus,    // ... when the entry receives the focus
    };
    QString entry;             // object name of the entry
    QString button;            // object name of its "..." button; empty when none
    QString field;             // the other file's field that receives the entry's value ("EMP:EMPID")
    QString key;               // the other file's key fetched by that field ("EMP:KEYEMPID")
    QString selectedField;     // the field the entry takes from a selected record; empty: `field`
    int child = 0;             // the other file's select browse, by child number
    Validate validate = Validate::Never;
    // A zero number or a blank text means "none" and is taken without a look-up
    // (the entry is not required). Default: every value is looked up.
    bool blankAccepted = false;
    // OnAccept lookups: Save's accept-all pass checks the value again. An
    // OnFocus lookup is never checked by Save: it checks when the entry gets the focus.
    bool checkedBySave = true;
    // OnAccept lookups: gaining the focus marks the entry as changed, so that
    // leaving it always checks the value, typed over or not. Default: only a
    // changed value is checked.
    bool checkWhenLeft = false;
};

// A date entry with a "..." button opening the calendar.
struct CalendarSpec {
    QString entry;             // object name of the date entry
    QString button;            // object name of its "..." button
    QString title;             // the calendar's title ("Select a Date")
};

struct FormSpec {
    QString file;              // label of the record's file
    QString insertTitle;       // title per request
    QString changeTitle;
    // The field whose value follows the change title in "  (...)", and "  (New)"
    // after the insert title; empty: the titles stand alone.
    QString titleField;
    QKeyCombination historyKey = QKeyCombination(Qt::Key_unknown);  // Qt::Key_unknown: none
    QStringList history;       // object names of the entries the history key restores
    bool enterIsTab = false;   // Enter moves to the next control instead of saving
    QString ok = QStringLiteral("OK");         // object names of Save and Close
    QString cancel = QStringLiteral("CANCEL");
    QList<LookupSpec> lookups;
    QList<CalendarSpec> calendars;
};

}  // namespace corvell
