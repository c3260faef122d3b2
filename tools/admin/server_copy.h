// The copy of a data directory's embedded database into an empty database on
// a server (corvell-admin copy-to-server), so that a shop can move to several
// workstations. The embedded database is read (read-only, one snapshot) and,
// once the server has kept the copy, marked as moved; the server receives
// everything in one transaction, so a copy that fails leaves it as empty as it
// found it, and the embedded database as it was.
//
// Record files' tables are created as the server engine creates them (same
// columns, keys and fold columns, the fold columns written anew by our own
// fold); every other table (the layout book, kept copies of converted
// tables) is copied column for column. Record ids and versions are kept and
// the server's identity sequences are set past the copied ids.
#pragma once

#include "dictionary/catalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvell::admin {

struct CopiedTable {
    QString table;          // the table's name, the same on both engines
    long long records = 0;  // rows copied
};

struct CopyOutcome {
    QList<CopiedTable> tables;  // in the order copied
    QString failure;            // empty when the copy was committed; else why nothing was copied
    QString movedTo;            // where the data went ("host:port/database"), as Corvell.db now says
    bool ok() const { return failure.isEmpty(); }
};

// Copies the embedded database of `dataDir` into the server database named by
// the connection string `server` (no password in it), with the user list
// (users, hashes, rights, counted wrong tries) in the same transaction, and
// then notes in Corvell.db where the data went (moved_database.h), so that no
// workstation goes on working on it. Refused, changing nothing, when the server
// database already holds a table of ours or a user list, when the embedded
// database was moved already, has no tables, holds records still booked by a
// form that was not saved, or has a record file open at a workstation (or a
// user logged in), when its user list is lost, or when a record file's table
// is not at its declared layout. `progress` (may be empty) hears each table as
// it is copied.
CopyOutcome copyToServer(const Catalog& catalog, const QString& dataDir, const QString& server,
                         const std::function<void(const CopiedTable&)>& progress = {});

}  // namespace corvell::admin
