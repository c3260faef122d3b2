// Who may read the files Corvell creates in a data directory: their owner
// only, or also the directory's group when the directory is shared with a
// group (its group may write into it, as several people's data needs). Nobody
// else: the data holds the business's records and the user list its password
// hashes. Any context may call these; restrictNewFiles() changes the process.
#pragma once

#include "platform/status.h"

#include <QString>
#include <sys/types.h>

namespace corvell {

// The permission bits of a file created in `dataDir`: 0600, or 0660 when
// the directory is group-writable. 0600 when the directory cannot be read.
mode_t dataFileMode(const QString& dataDir);

// Sets the process's file-creation mask so that every file it creates from
// now on (the database with its journal, the settings files, lock files,
// copies) is readable only as dataFileMode() allows. Returns the mask before.
mode_t restrictNewFiles(const QString& dataDir);

// Creates `path`, empty, with dataFileMode(dataDir) exactly, whatever the
// process's mask; a file already there is left as it is. `created` (may be
// null) tells which happened.
Status createPrivateFile(const QString& path, const QString& dataDir, bool* created = nullptr);

}  // namespace corvell
