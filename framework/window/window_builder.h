// The one builder of windows: turns a WindowDef into widgets inside a window,
// each named by its use name without "?", laid out in definition order (prompts
// and entries in a grid, consecutive buttons in a row, lists taking the spare
// room), with the tab order following the definition. GUI thread only.
#pragma once

#include "framework/core/picture.h"
#include "framework/window/window_def.h"

#include <QHash>
#include <QList>

#include <functional>

class QWidget;

namespace corvell {

struct BuiltControls {
    QHash<QString, QWidget*> byName;  // object name -> control (prompts as "<name>:Prompt")
    QList<QWidget*> inOrder;          // the controls in definition order (no prompts)
};

// What the field behind an entry keeps; decides how its text is read back.
using HoldsOf = std::function<Holds(const QString& field)>;

// Builds `def` into `window`, which must have no layout yet.
BuiltControls buildWindow(const WindowDef& def, QWidget* window, const HoldsOf& holdsOf);

}  // namespace corvell
