#pragma once

#include <QString>

#include <functional>

// A folder on a disk that fills up. Where the test may mount one (as root), the folder
// is a small tmpfs of its own and a filler file takes all but a given number of bytes;
// elsewhere the writers get a file-size limit of that many bytes instead (no file may
// grow past it), which stands in for the full disk. Setting
// VSD_FULL_DISK_LIMIT takes the limit everywhere.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &folder() const { return m_folder; }
    // "tmpfs" or "file-size limit", for the test's output.
    const char *kind() const { return m_mounted ? "tmpfs" : "file-size limit"; }

    // Leaves about `bytes` free from now on; a negative number frees the disk again.
    void leaveFree(qint64 bytes);

    // For QProcess::setChildProcessModifier: the file-size limit in the child, if any.
    std::function<void()> inChild() const;
    // The same limit on this process, until the guard goes away.
    class Limit
    {
    public:
        explicit Limit(const FullDisk &disk);
        ~Limit();
        Limit(const Limit &) = delete;
        Limit &operator=(const Limit &) = delete;

    private:
        bool m_set = false;
        unsigned long m_before = 0;
        void (*m_handler)(int) = nullptr;
    };

private:
    QString m_folder;
    QString m_filler;
    bool m_mounted = false;
    // Bytes a file may have; negative: no limit.
    qint64 m_limit = -1;
};
