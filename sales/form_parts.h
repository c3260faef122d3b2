// What the sales forms share beyond the framework: the refusal of an amount
// that does not fit its field.
#pragma once

#include "dictionary/money.h"

namespace corvell {

class ContextReporter;

// "The value of Extended 120000.00 must be in range -99999.99 to 99999.99."
void refuseAmount(ContextReporter& reporter, const money::Misfit& misfit);

// "Notes: 1000 characters at most; the text would have made 1012, so it was not taken."
void refuseNotes(ContextReporter& reporter, int limit, int wanted);

}  // namespace corvell
