// StorageMaintenance: the maintenance side of a storage connection (key
// rebuild with progress, pack, integrity check, example file, freshen, the
// file-upgrade service's work). Obtained from StorageConnection::maintenance(),
// never by casting to an engine's class; the maintenance window and start-up
// reach it through the program's services.
#pragma once

namespace corvell {

class StorageMaintenance;  // declared in full by the storage engine's work on it

}  // namespace corvell
