// The layout book on the server engine: the same bookkeeping as layout_book.h
// (one row per record file's table: the layout version it holds and the
// fields and memos it was built from, as JSON), kept in a server table of the
// same name and columns. Table names are matched without regard to case, as
// the embedded engine's book matches them. Internal to platform/.
#pragma once

#include "platform/record_decl.h"
#include "platform/status.h"
#include "platform/storage_maintenance.h"

#include <optional>

namespace corvell::pg {

class Session;

// The row of `table`; nullopt (with a good status) when there is none or the
// book does not exist yet. A row whose layout cannot be read counts as none.
Status readStoredLayout(Session& session, const QString& table, std::optional<StoredLayout>* stored);

// Writes (or replaces) the row of `table`, creating the book when missing.
// requires: a transaction is open on `session`.
Status writeStoredLayout(Session& session, const QString& table, int version, const FileDecl& decl);

}  // namespace corvell::pg
