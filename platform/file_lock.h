// FileLock: an advisory lock on a small lock file beside a record file's data,
// so that maintenance can open a file exclusively only while nobody else (in
// this process or another) has it open. The kernel drops the locks of a
// process that dies, so a crash never leaves a file locked.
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

    // A shared lock, refused at once (Status Locked) while a maintenance holder has the file.
    static std::unique_ptr<FileLock> shared(const QString& path, Status* status);
    // An exclusive lock, refused at once (Status Locked) when anyone holds the file.
    static std::unique_ptr<FileLock> exclusive(const QString& path, Status* status);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static std::unique_ptr<FileLock> take(const QString& path, int operation, Status* status);
    int fd_ = -1;
};

}  // namespace corvell
