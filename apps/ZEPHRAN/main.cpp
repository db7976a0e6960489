// ZEPHRAN: the platform's converter. Turns a drive model's XIF file into the XFB file
// that the network database imports (share/xif/XFB.md).
//
//   ZEPHRAN <xif file> <xfb file>
//
// Exit codes: 0 written, 1 the XIF could not be read or the XFB not written, 2 wrong
// arguments.

#include "PlatformError.h"
#include "XfbFile.h"
#include "XifFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <sys/stat.h>

namespace {

int fail(const QString &why, int code)
{
    QTextStream(stderr) << "ZEPHRAN: " << why << '\n';
    return code;
}

bool isRegularFile(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() != 2)
        return fail(QStringLiteral("usage: ZEPHRAN <xif file> <xfb file>"), 2);
    const QString &xifPath = args[0];
    const QString &xfbPath = args[1];
    // Only a plain file is read: a pipe or device named like an XIF would hang or
    // never end.
    if (!isRegularFile(xifPath))
        return fail(QStringLiteral("%1 is no readable XIF file.").arg(xifPath), 1);
    const QFileInfo xif(xifPath);
    const QFileInfo xfb(xfbPath);
    if (xfb.exists() && xfb.canonicalFilePath() == xif.canonicalFilePath())
        return fail(QStringLiteral("the XFB file would overwrite the XIF file %1.").arg(xifPath),
                    2);
    try {
        const QByteArray data = encodeXfb(readXifFile(xifPath));
        // Written whole or not at all: a reader never meets half an XFB.
        QSaveFile out(xfbPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            return fail(QStringLiteral("cannot write %1: %2").arg(xfbPath, out.errorString()), 1);
    } catch (const PlatformError &error) {
        return fail(error.description(), 1);
    }
    QTextStream(stdout) << "ZEPHRAN: wrote " << xfbPath << '\n';
    return 0;
}
