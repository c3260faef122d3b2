// Where the login library's user list is kept: in the data directory beside
// Corvell.db, so that the people who share the data share the list and a
// rebuilt or read-only program keeps every user. An earlier version kept the
// list beside the program; the first start moves it into the data directory,
// once. The data itself (a table in Corvell.db) records that users were set
// up, so a data directory that lost its list is refused instead of offering a
// new supervisor. When the data directory names a database server, the list
// and that record are tables of the server database (pg_login_store.h). Start-up and the administration tool use it, before the store opens.
#pragma once

#include "platform/status.h"

#include <QString>

namespace corvell {

// The bookkeeping table in Corvell.db; no record file's table can take a name without an extension.
inline constexpr auto kUsersSetUpTable = "_users_set_up";

struct UserListPlace {
    QString path;           // the list's file in the data directory
    bool exists = false;    // the data directory holds a list (after a move)
    bool moved = false;     // a list beside the program was moved there now
    bool hadUsers = false;  // the data records that users were set up
};

// Finds the list for `dataDir`. When the data directory has no list and
// never had users, a list beside the program (`programDir`) is moved in:
// copied whole into a private file, checked to hold every user, put in place
// in one rename, and then removed beside the program where that is allowed.
// A failed move leaves both places as they were.
Status findUserList(const QString& dataDir, const QString& programDir, UserListPlace* place);

// Whether Corvell.db in `dataDir` records that users were set up; false
// when there is no Corvell.db yet.
Status usersWereSetUp(const QString& dataDir, bool* had);
// Records it in Corvell.db (which must exist); done once, later calls read only.
Status recordUsersSetUp(const QString& dataDir);

}  // namespace corvell
