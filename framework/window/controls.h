// Builders for the controls of a window definition, so that a declaration
// reads like the window's table of controls: what each control is, its use
// name, its text, and the attributes it has ("entry(...).readOnly()"). They
// only fill in a ControlDef; the window builder makes the widgets. Pure
// functions: any context may call them.
#pragma once

#include "framework/window/window_def.h"

namespace corvell::controls {

// An entry for the record field its use names ("?EMP:FNAME" edits EMP:FNAME),
// shown and read under `picture` (without "@"); `prompt` stands before it.
ControlDef entry(const QString& use, const QString& prompt, const QString& picture);
// An entry bound to no record field (a locator's text, a value the window keeps itself).
ControlDef freeEntry(const QString& use, const QString& prompt, const QString& picture);
// A push button; consecutive buttons share a row.
ControlDef button(const QString& use, const QString& text);
// A button standing next to the entry `entryUse` (a lookup's or calendar's "...").
ControlDef buttonBeside(const QString& use, const QString& text, const QString& entryUse);
// A list with its list format; `message` is its status text.
ControlDef list(const QString& use, const QString& format, const QString& message = {});
// A fixed text.
ControlDef fixedText(const QString& use, const QString& text);
// A tab sheet; the tabs that follow it are its tabs. A tab `.holding(n)`
// controls is a page: those controls show only while the tab is chosen.
ControlDef sheet(const QString& use);
ControlDef tab(const QString& use, const QString& caption);
// A check box for the record field its use names (1 checked, 0 not).
ControlDef check(const QString& use, const QString& caption);
// A framed group with a caption, and a plain frame; each `.holding(n)` controls.
ControlDef group(const QString& use, const QString& caption);
ControlDef panel(const QString& use);
// A picture: the program's icon `icon` ("note").
ControlDef image(const QString& use, const QString& icon);

}  // namespace corvell::controls
