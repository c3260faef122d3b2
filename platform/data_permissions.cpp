/*
 * Derives file permission bits from whether the data directory is group-writable. It applies them
 * either to the whole process through the umask or to one new file exactly through fchmod after an
 * exclusive create.
 */
#include "data_permissions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvell {

namespace {

Status ioFailure(int err, const QString& path)
{
    return Status::make(Status::Kind::Io, err,
                        QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

}  // namespace

mode_t dataFileMode(const QString& dataDir)
{
    struct stat st {};
    const QByteArray dir = dataDir.toLocal8Bit();
    if (::stat(dir.constData(), &st) == 0 && (st.st_mode & S_IWGRP))
        return 0660;
    return 0600;
}

// Mode 0660 pairs with mask 007 and 0600 with 077, so the mask removes exactly the bits the mode
// leaves out.
mode_t restrictNewFiles(const QString& dataDir)
{
    // Group and others lose everything, or others only in a group-shared directory.
    return ::umask(dataFileMode(dataDir) == 0660 ? 007 : 077);
}

Status createPrivateFile(const QString& path, const QString& dataDir, bool* created)
{
    if (created)
        *created = false;
    const QByteArray name = path.toLocal8Bit();
    const mode_t mode = dataFileMode(dataDir);
    int fd;
    do {
        // O_EXCL turns an existing file into EEXIST, reported as success with created left false
        // and the file's mode untouched; EINTR is retried.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? Status::good() : ioFailure(errno, path);
    // The process's mask may have taken more away than the directory asks for.
    const int rc = ::fchmod(fd, mode);
    // errno is saved before close() can change it, and a failed chmod unlinks the new file so none
    // stays with looser bits.
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        ::unlink(name.constData());
        return ioFailure(err, path);
    }
    if (created)
        *created = true;
    return Status::good();
}

}  // namespace corvell
