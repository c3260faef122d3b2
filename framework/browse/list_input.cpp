#include "framework/browse/list_input.h"

#include <iterator>

namespace corvell {

namespace {

enum class Mods {
    Any,       // whatever modifiers are held
    None,      // none (the keypad's does not count)
    Control,   // exactly Ctrl
    Shift,     // exactly Shift
};

struct KeyRule {
    int key;
    Mods mods;
    ListAction action;
    bool update;   // an update key: swallowed when the list switches them off
};

// The table, first match wins. Keys not listed go to the locator when they type a character.
constexpr KeyRule kKeys[] = {
    {Qt::Key_Up, Mods::Any, ListAction::Up, false},
    {Qt::Key_Down, Mods::Any, ListAction::Down, false},
    {Qt::Key_PageUp, Mods::Any, ListAction::PageUp, false},
    {Qt::Key_PageDown, Mods::Any, ListAction::PageDown, false},
    {Qt::Key_Home, Mods::Any, ListAction::Home, false},
    {Qt::Key_End, Mods::Any, ListAction::End, false},
    {Qt::Key_Return, Mods::Control, ListAction::Change, true},
    {Qt::Key_Enter, Mods::Control, ListAction::Change, true},
    {Qt::Key_Return, Mods::Shift, ListAction::Swallow, true},  // View: no list of the system has it
    {Qt::Key_Enter, Mods::Shift, ListAction::Swallow, true},
    {Qt::Key_Return, Mods::Any, ListAction::None, false},      // the window's default button
    {Qt::Key_Enter, Mods::Any, ListAction::None, false},
    {Qt::Key_Insert, Mods::None, ListAction::Insert, true},
    {Qt::Key_Insert, Mods::Any, ListAction::Swallow, false},
    {Qt::Key_Delete, Mods::None, ListAction::Delete, true},
    {Qt::Key_Delete, Mods::Any, ListAction::Swallow, false},
    {Qt::Key_Backspace, Mods::Any, ListAction::Backspace, false},
    {Qt::Key_Menu, Mods::Any, ListAction::Popup, false},
    {Qt::Key_E, Mods::Control, ListAction::Export, false},
};

bool matches(Mods want, Qt::KeyboardModifiers held)
{
    switch (want) {
    case Mods::Any: return true;
    case Mods::None: return held == Qt::NoModifier;
    case Mods::Control: return held == Qt::ControlModifier;
    case Mods::Shift: return held == Qt::ShiftModifier;
    }
    return false;
}

}  // namespace

ListAction keyAction(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool updateKeys)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    for (const KeyRule& rule : kKeys) {
        if (rule.key != key || !matches(rule.mods, held))
            continue;
        return rule.update && !updateKeys ? ListAction::Swallow : rule.action;
    }
    if (!text.isEmpty() && text.front().isPrint() && !(held & (Qt::ControlModifier | Qt::AltModifier)))
        return ListAction::Type;
    return ListAction::None;
}

ListAction doubleClickAction(bool selecting) { return selecting ? ListAction::Select : ListAction::Change; }

int wheelRows(int angleDeltaY) { return -3 * (angleDeltaY / 120); }

}  // namespace corvell
