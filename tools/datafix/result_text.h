// The words the repair utility reports in, the same in its window and on its
// standard output: what the check found, and what a repair did.
#pragma once

#include "repair.h"

namespace corvell::datafix {

// What the check found, a line each (problem lines indented).
QStringList findingsText(const Findings& findings);
// The verdict of a check that leads to no repair ("Result: sound; nothing was
// changed", or why it is not repaired); empty when a repair should follow.
QString checkVerdict(const Findings& findings);
// What a repair did, ending with its "Result:" line.
QStringList outcomeText(const Outcome& outcome);
// The "Result:" line of a run that failed.
QString failureText(const Status& status);

}  // namespace corvell::datafix
