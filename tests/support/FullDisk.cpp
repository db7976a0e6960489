/*
 * Makes a folder run out of space in one of two ways. The constructor tries to mount a tmpfs on
 * it, and if that works leaveFree() sizes a filler file there. Otherwise leaveFree() only records
 * a byte limit, which takes effect through the function from inChild() or a Limit guard, so it has
 * to be called before either is made.
 */
#include "FullDisk.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Room for a small network or registry and what its writes need.
constexpr const char *kTmpfsOptions = "size=8m,mode=0755";

} // namespace

FullDisk::FullDisk(const QString &folder)
    : m_folder(folder)
    , m_filler(folder + QStringLiteral("/.filler"))
{
    QDir().mkpath(folder);
    // VSD_FULL_DISK_LIMIT tries the file-size limit where a tmpfs could be mounted.
    m_mounted =
        !qEnvironmentVariableIsSet("VSD_FULL_DISK_LIMIT") &&
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, kTmpfsOptions) == 0;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void FullDisk::leaveFree(qint64 bytes)
{
    if (!m_mounted) {
        m_limit = bytes < 0 ? -1 : bytes;
        return;
    }
    // The old filler goes first, so that statvfs counts its space as available again.
    QFile::remove(m_filler);
    if (bytes < 0)
        return;
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
        return;
    const qint64 available = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0)
        return;
    // With 409600 bytes available and 4096 asked for, the filler takes 405504.
    if (available > bytes)
        ::posix_fallocate(fd, 0, off_t(available - bytes));
    ::close(fd);
}

std::function<void()> FullDisk::inChild() const
{
    // Copied, so the function does not depend on this object and a later leaveFree() does not
    // change it.
    const qint64 limit = m_limit;
    return [limit] {
        if (limit < 0)
            return;
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };
}

FullDisk::Limit::Limit(const FullDisk &disk)
{
    if (disk.m_limit < 0)
        return;
    rlimit size = {};
    ::getrlimit(RLIMIT_FSIZE, &size);
    m_before = size.rlim_cur;
    // Only the soft limit, so that it can be lifted again.
    size.rlim_cur = rlim_t(disk.m_limit);
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process.
    m_handler = ::signal(SIGXFSZ, SIG_IGN);
    m_set = ::setrlimit(RLIMIT_FSIZE, &size) == 0;
}

FullDisk::Limit::~Limit()
{
    if (!m_set)
        return;
    rlimit size = {};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = rlim_t(m_before);
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, m_handler);
}
