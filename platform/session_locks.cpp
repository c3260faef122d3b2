#include "session_locks.h"

#include "platform/data_permissions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvell {

namespace {

Status ioFailure(int err, const QString& what)
{
    return Status::make(Status::Kind::Io, err,
                        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))));
}

struct flock byteOf(long long handle, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(handle);
    lock.l_len = 1;
    return lock;  // l_pid stays 0, as open-file-description locks require
}

int control(int fd, int command, struct flock* lock)
{
    int rc;
    do {
        rc = ::fcntl(fd, command, lock);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::unique_ptr<SessionLocks> SessionLocks::open(const QString& path, const QString& dataDir, Status* status)
{
    *status = createPrivateFile(path, dataDir);
    if (!status->ok())
        return nullptr;
    const QByteArray name = path.toLocal8Bit();
    const int holder = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    const int probe = holder >= 0 ? ::open(name.constData(), O_RDWR | O_CLOEXEC) : -1;
    if (probe < 0) {
        *status = ioFailure(errno, path);
        if (holder >= 0)
            ::close(holder);
        return nullptr;
    }
    return std::unique_ptr<SessionLocks>(new SessionLocks(holder, probe));
}

SessionLocks::~SessionLocks()
{
    // Closing the opens lets go of every byte this object held.
    ::close(holder_);
    ::close(probe_);
}

Status SessionLocks::hold(long long handle)
{
    struct flock lock = byteOf(handle, F_WRLCK);
    if (control(holder_, F_OFD_SETLK, &lock) == 0)
        return Status::good();
    const int err = errno;
    return err == EAGAIN || err == EACCES
               ? Status::make(Status::Kind::Locked, err, QStringLiteral("The session is in use elsewhere"))
               : ioFailure(err, QStringLiteral("Session lock"));
}

void SessionLocks::release(long long handle)
{
    struct flock lock = byteOf(handle, F_UNLCK);
    (void)control(holder_, F_OFD_SETLK, &lock);  // a byte not held stays not held
}

bool SessionLocks::inUse(long long handle) const
{
    struct flock lock = byteOf(handle, F_WRLCK);
    // When the question cannot be asked, the session counts as in use: it is never cleaned by mistake.
    if (control(probe_, F_OFD_GETLK, &lock) != 0)
        return true;
    return lock.l_type != F_UNLCK;
}

}  // namespace corvell
