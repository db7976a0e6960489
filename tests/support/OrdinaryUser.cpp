/*
 * Gives up root for uid and gid 65534 in a child process, so that file permissions count. One
 * function changes the calling process itself; the other forks a child that tries the paths and
 * turns its exit status into a sentence. Both return at once unless the effective user is root.
 */
#include "OrdinaryUser.h"

#include <QFile>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {
constexpr uid_t kNobody = 65534;
}

void BecomeOrdinaryUserInChild()
{
    if (::geteuid() != 0)
        return;
    ::setgroups(0, nullptr);
    // The group goes first: after setuid the process may no longer change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(125);
}

QString UnreachableByOrdinaryUser(const QList<QPair<QString, int>> &paths)
{
    if (::geteuid() != 0)
        return {};
    // Encoded before the fork, because the child must not allocate memory.
    std::vector<QByteArray> names;
    std::vector<int> modes;
    for (const auto &path : paths) {
        names.push_back(QFile::encodeName(path.first));
        modes.push_back(path.second);
    }
    const pid_t child = ::fork();
    if (child < 0)
        return QStringLiteral("cannot start a process to check as nobody");
    if (child == 0) {
        // Only calls that are safe after fork in a threaded program.
        ::setgroups(0, nullptr);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        // The status is the index plus one: if the third path fails, the child ends with 3 and
        // paths.at(2) names it. 0 and 255 have their own meaning, which leaves room for 254 paths.
        for (size_t i = 0; i < names.size(); ++i)
            if (::access(names[i].constData(), modes[i]) != 0)
                ::_exit(int(i) + 1);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return QStringLiteral("the check as nobody did not end normally");
    const int code = WEXITSTATUS(status);
    if (code == 0)
        return {};
    if (code == 255)
        return QStringLiteral("cannot become the user nobody (uid 65534)");
    return QStringLiteral("the user nobody (uid 65534) cannot reach ") + paths.at(code - 1).first +
           QStringLiteral(": it, or a folder on its way, is closed to other users");
}
