// SessionLocks: tells a login session that is still in use from one left by a
// program that was killed. Each session holds one byte (at its handle) of a
// lock file beside the user list for as long as it is open; the lock belongs
// to this object's open of the file, so the kernel drops it when the process
// ends however it ends, and two stores in one process do not share it. A
// session whose byte nobody holds is stale. One per LoginStore.
#pragma once

#include "platform/status.h"

#include <QString>
#include <memory>

namespace corvell {

class SessionLocks {
public:
    ~SessionLocks();
    SessionLocks(const SessionLocks&) = delete;
    SessionLocks& operator=(const SessionLocks&) = delete;

    // Opens (creating when missing, readable as the data directory allows) the lock file at `path`.
    static std::unique_ptr<SessionLocks> open(const QString& path, const QString& dataDir, Status* status);

    // Holds the byte of session `handle`; Locked when someone else holds it.
    Status hold(long long handle);
    void release(long long handle);
    // True while anyone, this object included, holds the byte of `handle`.
    bool inUse(long long handle) const;

private:
    SessionLocks(int holder, int probe) : holder_(holder), probe_(probe) {}
    int holder_ = -1;  // the open that holds this object's sessions
    int probe_ = -1;   // a second open of the file, so this object's own sessions show as in use
};

}  // namespace corvell
