#include "file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvell {

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing the descriptor releases the lock
}

std::unique_ptr<FileLock> FileLock::take(const QString& path, int operation, Status* status)
{
    const QByteArray name = path.toLocal8Bit();
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);  // read-only data directory
    if (fd < 0) {
        // Without a lock file nobody can lock; shared use goes on unguarded.
        *status = (operation & LOCK_EX) ? Status::make(Status::Kind::Io, errno, QString::fromLocal8Bit(std::strerror(errno)))
                                        : Status::good();
        return nullptr;
    }
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        *status = err == EWOULDBLOCK ? Status::make(Status::Kind::Locked, err, QStringLiteral("The file is in use"))
                                     : Status::make(Status::Kind::Io, err, QString::fromLocal8Bit(std::strerror(err)));
        return nullptr;
    }
    *status = Status::good();
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

std::unique_ptr<FileLock> FileLock::shared(const QString& path, Status* status)
{
    return take(path, LOCK_SH | LOCK_NB, status);
}

std::unique_ptr<FileLock> FileLock::exclusive(const QString& path, Status* status)
{
    return take(path, LOCK_EX | LOCK_NB, status);
}

}  // namespace corvell
