// Small builders for the sales windows' declarations.
#pragma once

#include "framework/window/window_def.h"

namespace corvell::sales {

// The use name and caption are read as Latin-1 and the tip as UTF-8. The slots a button does not
// set keep their defaults.
inline ControlDef button(const char* use, const char* text, const char* tip = "", ControlFlags flags = {})
{
    return {ControlKind::Button, QString::fromLatin1(use), QString::fromLatin1(text), {}, {},
            QString::fromUtf8(tip), flags, {}};
}

inline ControlDef entry(const char* use, const char* prompt, const char* picture, const char* tip = "",
                        ControlFlags flags = {})
{
    // The bound field is the use name without its first character: "?FOLDER" binds "FOLDER".
    const QString u = QString::fromLatin1(use);
    return {ControlKind::Entry, u, QString::fromLatin1(prompt), u.mid(1), QString::fromLatin1(picture),
            QString::fromUtf8(tip), flags, {}};
}

// A locator entry of a browse: shown under its tab's prompt, bound to no record.
inline ControlDef locator(const char* use, const char* prompt, const char* picture, const char* tip = "")
{
    // Built as an ordinary entry, then unbound by clearing the field that entry derived from its
    // use name.
    ControlDef c = entry(use, prompt, picture, tip);
    c.field.clear();
    return c;
}

// The column format goes in the picture slot; the builder reads each list column from that slot.
inline ControlDef list(const char* use, const char* tip, const char* format)
{
    return {ControlKind::List, QString::fromLatin1(use), QString::fromUtf8(tip), {}, QString::fromLatin1(format),
            {}, {}, {}};
}

// A sheet carries only its kind and use name; its tabs are separate tab controls.
inline ControlDef sheet(const char* use) { return {ControlKind::Sheet, QString::fromLatin1(use), {}, {}, {}, {}, {}, {}}; }

// A tab has a caption and a tip but no field or picture.
inline ControlDef tab(const char* use, const char* text, const char* tip = "")
{
    return {ControlKind::Tab, QString::fromLatin1(use), QString::fromLatin1(text), {}, {}, QString::fromUtf8(tip), {}, {}};
}

}  // namespace corvell::sales
