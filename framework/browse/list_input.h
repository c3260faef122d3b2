// The key and mouse table of a list: what each input on a list does, as data.
// The browse turns each event into one ListAction through these functions and
// then performs it; what a press does depends on the list (its buttons, its
// update strategy). Pure functions: any context may call them.
#pragma once

#include <QString>
#include <Qt>

namespace corvell {

enum class ListAction {
    None,       // not the list's: the event goes on (Enter reaches the window's default button)
    Swallow,    // the list's, and it does nothing here (an update key switched off; View: no list has one)
    Up,         // the highlight moves one row
    Down,
    PageUp,     // a screenful
    PageDown,
    Home,       // the first (last) screenful
    End,
    Insert,     // presses the update control
    Change,
    Delete,
    Select,
    Popup,      // the "Browse Actions" menu
    Export,     // the list's records to a CSV file (Ctrl+E)
    Backspace,  // the locator's last character goes
    Type,       // the event's text goes to the locator
};

// A key press. `updateKeys`: the list takes Insert, Delete, Ctrl+Enter and
// Shift+Enter as presses of its update controls (some lists switch them off).
// Ctrl+E exports the list whatever the list allows: it changes nothing.
ListAction keyAction(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool updateKeys);
// A double-click on a row: Select when the list is selecting, else Change.
ListAction doubleClickAction(bool selecting);
// Rows a wheel turn scrolls by (three per notch; turning away from the user scrolls up).
int wheelRows(int angleDeltaY);

}  // namespace corvell
