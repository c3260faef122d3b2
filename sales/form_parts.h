// What the sales forms share beyond the framework: the refusal of notes that
// would pass their length.
#pragma once

namespace corvell {

class ContextReporter;

// "Notes: 1000 characters at most; the text would have made 1012, so it was not taken."
void refuseNotes(ContextReporter& reporter, int limit, int wanted);

}  // namespace corvell
