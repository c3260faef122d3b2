// Database: one SQLite connection as an object (the file is closed by its
// destructor), opened with extended result codes and the busy wait below.
// Every part of the platform that talks to SQLite opens its connections
// through this type. A Database may be moved to and used on another thread,
// but by one thread at a time. Internal to platform/.
//
// The busy wait: when another connection holds the lock a call needs, the
// call waits in short sleeps of random length (so that waiters do not wake in
// step and a waiter is ready when the lock comes free) rather than in SQLite's
// own growing sleeps of up to 100 ms, during which other writers take turn
// after turn. It gives up when no other connection has committed anything for
// the timeout: a holder that keeps the lock that long is stuck, while one that
// commits and takes the lock again only makes the queue longer. However busy
// the others are, it waits no longer than ten timeouts.
#pragma once

#include "platform/status.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace corvell::sqlite {

class Database {
public:
    enum class Mode {
        ReadWriteCreate,  // read and write; the file is created when missing
        ReadWrite,        // read and write an existing file
        ReadOnly,         // read an existing file
    };
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the database file at `path`. On failure the object stays closed
    // and `status` says why.
    static Database open(const QString& path, Mode mode, Status* status);
    bool isOpen() const { return db_ != nullptr; }
    // Closes the connection (at once, or once its last statement is finalized).
    Status close();

    // How long a call waits for a lock while no other connection commits.
    void setBusyTimeout(int timeoutMs);
    // True when SQLite gave only read access to the main database.
    bool readOnly() const;

    // Runs SQL that returns no rows (several statements are allowed).
    Status exec(const QString& sql);
    // The Status of the last failed call.
    Status failure() const;

    // The raw connection, for this toolkit's statements and the SQLite calls of platform/.
    sqlite3* get() const { return db_; }

private:
    struct BusyWait;
    sqlite3* db_ = nullptr;
    std::unique_ptr<BusyWait> wait_;
};

}  // namespace corvell::sqlite
