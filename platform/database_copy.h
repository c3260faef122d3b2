// A consistent copy of a whole SQLite database through SQLite's online backup
// API: the copy is the database as one read transaction saw it, even while
// other connections keep writing. The file-upgrade service takes one before it
// converts any table.
#pragma once

#include "platform/status.h"

#include <QString>

namespace corvell {

// Copies the database file `source` to a new file at `path`, reading it on a
// connection of its own: in WAL mode that reader sees the last commit even
// while another connection holds the write lock, so a caller that holds it
// copies exactly what it is about to change. The copy is written under
// `path` + ".partial" and renamed when complete, so a file at `path` is always
// a whole copy. requires: nothing exists at `path`.
Status copyDatabase(const QString& source, const QString& path);

}  // namespace corvell
