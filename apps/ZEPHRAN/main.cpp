// ZEPHRAN: the platform's converter. Turns a drive model's XIF file into the XFB file
// that the network database imports (share/xif/XFB.md).
//
//   ZEPHRAN <xif file> <xfb file>
//
// Exit codes: 0 written, 1 the XIF could not be read or the XFB not written, 2 wrong
// arguments.

#include "Failure.h"
#include "PlatformError.h"
#include "ToolCommandLine.h"
#include "ToolExit.h"
#include "WholeFile.h"
#include "XfbFile.h"
#include "XifFile.h"

#include <QCoreApplication>
#include <QFileInfo>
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
    QCoreApplication app(argc, argv);
    // Two file names and nothing else; the second may start with a dash.
    ToolCommandLine line(QStringLiteral("ZEPHRAN"));
    line.positionalAfterFirst();
    const QString usage = QStringLiteral("usage: ZEPHRAN <xif file> <xfb file>");
    line.setProblemText([&usage](const ToolCommandLine::Problem &) { return usage; });
    QStringList args;
    try {
        const ToolCommandLine::Outcome outcome = line.parse(QCoreApplication::arguments().mid(1));
        if (outcome == ToolCommandLine::Outcome::Help) {
            QTextStream(stdout) << usage << '\n';
            return ToolExit::Done;
        }
        if (outcome == ToolCommandLine::Outcome::Version) {
            QTextStream(stdout) << ToolCommandLine::versionLine(QStringLiteral("ZEPHRAN"));
            return ToolExit::Done;
        }
        args = line.positional();
        if (args.size() != 2)
            throw Refused(usage);
    } catch (const Refused &refused) {
        return fail(refused.message(), ToolExit::Refused);
    }
    const QString &xifPath = args[0];
    const QString &xfbPath = args[1];
    // Only a plain file is read: a pipe or device named like an XIF would hang or
    // never end.
    if (!isRegularFile(xifPath))
        return fail(QStringLiteral("%1 is no readable XIF file.").arg(xifPath), ToolExit::Failed);
    const QFileInfo xif(xifPath);
    const QFileInfo xfb(xfbPath);
    if (xfb.exists() && xfb.canonicalFilePath() == xif.canonicalFilePath())
        return fail(QStringLiteral("the XFB file would overwrite the XIF file %1.").arg(xifPath),
                    ToolExit::Refused);
    try {
        const QByteArray data = encodeXfb(readXifFile(xifPath));
        // Written whole or not at all: a reader never meets half an XFB.
        QString why;
        if (!WholeFileWriter().write(xfbPath, data, why))
            return fail(QStringLiteral("cannot write %1: %2").arg(xfbPath, why), ToolExit::Failed);
    } catch (const PlatformError &error) {
        return fail(error.description(), ToolExit::Failed);
    }
    QTextStream(stdout) << "ZEPHRAN: wrote " << xfbPath << '\n';
    return ToolExit::Done;
}
