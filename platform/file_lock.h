// FileLock: an advisory lock on one record file, so that maintenance can open
// a file exclusively only while nobody else (in this process or another) has
// it open. Every record file of a data directory is locked through one lock
// file beside the data (Corvell.lck), each at a byte of its own, so the
// directory holds one lock file whatever the number of record files. The
// kernel drops the locks of a process that dies, so a crash never leaves a
// file locked. Locks belong to the FileLock that took them: two in one
// process exclude each other as two processes do.
#pragma once

#include "platform/status.h"

#include <QString>
#include <memory>

namespace corvell {

class FileLock {
public:
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock file of the data directory `dir`.
    static QString lockFileIn(const QString& dir);
    static constexpr auto kFileName = "Corvell.lck";

    // A shared lock on record file `file` (its table's name) through the lock
    // file `path`, refused at once (Status Locked) while a maintenance holder has the file.
    static std::unique_ptr<FileLock> shared(const QString& path, const QString& file, Status* status);
    // An exclusive lock, refused at once (Status Locked) when anyone holds the file.
    static std::unique_ptr<FileLock> exclusive(const QString& path, const QString& file, Status* status);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static std::unique_ptr<FileLock> take(const QString& path, const QString& file, bool exclusive, Status* status);
    int fd_ = -1;
};

}  // namespace corvell
