// Opening the storage of a data directory: the engine is chosen by the data
// directory's settings file, section [Storage], key Server: a server
// connection string in keyword form ("host=/run/x port=5433 dbname=shop
// user=corvell") opens the database server; absent or empty, the embedded
// database. Every connection of the program and its tools is opened here.
// A password in the setting is refused: passwords come from the server's
// password file or local authentication. The setting is never shown; failures
// name the server's host and port only.
#pragma once

#include "platform/storage_connection.h"

#include <QString>
#include <memory>

namespace corvell {

inline constexpr auto kStorageSection = "Storage";
inline constexpr auto kServerKey = "Server";

// The server setting of `dataDir` (empty: the embedded database).
QString serverSetting(const QString& dataDir);
// "host:port" of the server the setting names; empty for the embedded database.
QString serverPlace(const QString& dataDir);

// A connection to the storage of `dataDir`; nullptr, with `status` saying
// why, when it cannot be opened.
std::unique_ptr<StorageConnection> openStorage(const QString& dataDir, Status* status);

}  // namespace corvell
