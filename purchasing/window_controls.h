// Small builders of control declarations shared by the purchasing windows:
// a button, an entry bound to the field its use name names (or another), and
// a list. Plain data for WindowDef tables.
#pragma once

#include "framework/window/window_def.h"

namespace corvell::purchasing {

inline ControlDef button(const char* use, const char* text, ControlFlags flags = {}, const char* beside = "")
{
    return {ControlKind::Button, QString::fromLatin1(use), QString::fromLatin1(text), {}, {}, {}, flags,
            QString::fromLatin1(beside)};
}

// An entry for `field`; by default the field its use name names ("?PUR:DATE" edits PUR:DATE).
inline ControlDef entry(const char* use, const char* prompt, const char* picture, ControlFlags flags = {},
                        const char* tip = "", const char* field = nullptr)
{
    const QString u = QString::fromLatin1(use);
    return {ControlKind::Entry, u, QString::fromLatin1(prompt), field ? QString::fromLatin1(field) : u.mid(1),
            QString::fromLatin1(picture), QString::fromLatin1(tip), flags, {}};
}

inline ControlDef list(const char* use, const char* message, const char* format)
{
    return {ControlKind::List, QString::fromLatin1(use), QString::fromLatin1(message), {}, QString::fromLatin1(format),
            {}, {}, {}};
}

inline ControlDef text(const char* use, const char* text)
{
    return {ControlKind::Text, QString::fromLatin1(use), QString::fromLatin1(text), {}, {}, {}, {}, {}};
}

inline ControlDef sheet(const char* use) { return {ControlKind::Sheet, QString::fromLatin1(use), {}, {}, {}, {}, {}, {}}; }

inline ControlDef tab(const char* use, const char* caption)
{
    return {ControlKind::Tab, QString::fromLatin1(use), QString::fromLatin1(caption), {}, {}, {}, {}, {}};
}

}  // namespace corvell::purchasing
