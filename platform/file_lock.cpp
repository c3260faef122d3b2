#include "file_lock.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvell {

namespace {

// The byte of the lock file that stands for `file`: a hash of its name (table
// names are matched without regard to case), spread over 2^40 bytes, so that
// two files of one dictionary share a byte by chance only, never by design.
off_t byteFor(const QString& file)
{
    quint64 hash = 14695981039346656037ull;  // FNV-1a
    for (const QChar c : file.toLower()) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return off_t(hash % (quint64(1) << 40));
}

}  // namespace

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing the descriptor releases its lock
}

QString FileLock::lockFileIn(const QString& dir) { return QDir(dir).filePath(QString::fromLatin1(kFileName)); }

std::unique_ptr<FileLock> FileLock::take(const QString& path, const QString& file, bool exclusive, Status* status)
{
    const QByteArray name = path.toLocal8Bit();
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);  // read-only data directory
    if (fd < 0) {
        // Without a lock file nobody can lock; shared use goes on unguarded.
        *status = exclusive ? Status::make(Status::Kind::Io, errno, QString::fromLocal8Bit(std::strerror(errno)))
                            : Status::good();
        return nullptr;
    }
    // An open file description's lock: held by this descriptor alone, like a
    // lock of another process, and on one byte of the file only.
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byteFor(file);
    range.l_len = 1;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        *status = err == EAGAIN || err == EACCES
                      ? Status::make(Status::Kind::Locked, err, QStringLiteral("The file is in use"))
                      : Status::make(Status::Kind::Io, err, QString::fromLocal8Bit(std::strerror(err)));
        return nullptr;
    }
    *status = Status::good();
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

std::unique_ptr<FileLock> FileLock::shared(const QString& path, const QString& file, Status* status)
{
    return take(path, file, false, status);
}

std::unique_ptr<FileLock> FileLock::exclusive(const QString& path, const QString& file, Status* status)
{
    return take(path, file, true, status);
}

}  // namespace corvell
