// What an installation puts in a new data directory: the database with every
// file the program does not create on first use. Used by corvell-install-data
// (scripts/run, the package's template) and by Corvell's first start.
#pragma once

#include <QString>

namespace corvell {

// Creates `dir` when missing and prepares it; safe to run again on a prepared
// directory. False, with the reason in `why`, when it could not.
bool prepareDataDirectory(const QString& dir, QString* why);

}  // namespace corvell
