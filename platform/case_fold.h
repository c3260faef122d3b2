// Case folding for case-insensitive keys: one rule for every letter, used by
// the storage (what a key's index holds), by locators and by linking, so that
// "Émile" and "émile" are the same key value everywhere.
#pragma once

#include <QString>

namespace corvell {

// The text a case-insensitive key component compares by: Unicode simple case
// folding of every character.
inline QString foldCase(const QString& text) { return text.toCaseFolded(); }

// True when `a` and `b` are equal without regard to case.
inline bool equalsIgnoringCase(const QString& a, const QString& b) { return foldCase(a) == foldCase(b); }

}  // namespace corvell
