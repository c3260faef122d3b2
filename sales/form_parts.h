// What the sales forms share beyond the framework: the refusal of an amount
// that does not fit its field, check boxes bound to byte flags, and a place
// for a control beside an entry laid out by the window builder.
#pragma once

#include "dictionary/money.h"

class QCheckBox;
class QWidget;

namespace corvell {

class ContextReporter;
class WindowManager;

// "The value of Extended 120000.00 must be in range -99999.99 to 99999.99."
void refuseAmount(ContextReporter& reporter, const money::Misfit& misfit);

// Puts `added` right after `entry` in the entry's row of the window's layout.
void placeBeside(WindowManager& window, QWidget* entry, QWidget* added);

}  // namespace corvell
