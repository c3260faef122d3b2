/*
 * Builders that each return a ControlDef filled with a kind, a use name and a text, plus whatever
 * one attribute that kind needs. All of them start from the shared make() helper. The field-bound
 * builders (entry, check) also set the record field through objectNameFor(use), which freeEntry
 * and the others leave empty.
 */
#include "framework/window/controls.h"

namespace corvell::controls {

namespace {

// The text slot holds whatever the kind shows: an entry's prompt, a button's or check's caption,
// or a list's message; sheet, panel and image pass an empty text.
ControlDef make(ControlKind kind, const QString& use, const QString& text)
{
    ControlDef c;
    c.kind = kind;
    c.use = use;
    c.text = text;
    return c;
}

}  // namespace

ControlDef entry(const QString& use, const QString& prompt, const QString& picture)
{
    // entry is freeEntry plus the binding, so the two differ only in `field` being set.
    ControlDef c = freeEntry(use, prompt, picture);
    c.field = objectNameFor(use);
    return c;
}

ControlDef freeEntry(const QString& use, const QString& prompt, const QString& picture)
{
    ControlDef c = make(ControlKind::Entry, use, prompt);
    c.picture = picture;
    return c;
}

ControlDef button(const QString& use, const QString& text) { return make(ControlKind::Button, use, text); }

ControlDef buttonBeside(const QString& use, const QString& text, const QString& entryUse)
{
    ControlDef c = button(use, text);
    // beside keeps the entry's use name as given, not its field, so it must match that entry's use
    // exactly.
    c.beside = entryUse;
    return c;
}

ControlDef list(const QString& use, const QString& format, const QString& message)
{
    ControlDef c = make(ControlKind::List, use, message);
    // A list has no picture of its own; its list format is kept in the same picture slot entries
    // use.
    c.picture = format;
    return c;
}

ControlDef fixedText(const QString& use, const QString& text) { return make(ControlKind::Text, use, text); }

ControlDef sheet(const QString& use) { return make(ControlKind::Sheet, use, {}); }

ControlDef tab(const QString& use, const QString& caption) { return make(ControlKind::Tab, use, caption); }

ControlDef check(const QString& use, const QString& caption)
{
    ControlDef c = make(ControlKind::Check, use, caption);
    c.field = objectNameFor(use);
    return c;
}

ControlDef group(const QString& use, const QString& caption) { return make(ControlKind::Group, use, caption); }

ControlDef panel(const QString& use) { return make(ControlKind::Panel, use, {}); }

ControlDef image(const QString& use, const QString& icon)
{
    ControlDef c = make(ControlKind::Image, use, {});
    // The icon is kept as a name; the text stays empty.
    c.icon = icon;
    return c;
}

}  // namespace corvell::controls
