#include "CommandFile.h"
#include "Director.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

#include <cstdint>
#include <cstdlib>

// A director's command file is outside text: every line read is a command (no "\n",
// never blank or a comment), and each runs to a result on a bus that is not
// there, without crashing. "hold" is left out: it waits for an interrupt by design.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = ReadCommandLines(content);
    if (lines.size() > content.count('\n') + 1)
        std::abort();

    static const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/vsd-fuzz-bus"), QStringLiteral("vsd-fuzz"));
    QString printed;
    QTextStream out(&printed);
    Director director(nowhere, out);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || line.contains(u'\n'))
            std::abort();
        if (trimmed.startsWith(QStringLiteral("hold")))
            continue;
        director.run(line);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}
