#pragma once

// A benchmark's own folders for networks, registry hives and settings, so a run
// neither reads nor changes the user's. Call before the application object exists.

#include "NetDbTool.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace bench {

class PrivateFolders
{
public:
    PrivateFolders()
    {
        for (const char *name : {"TARVOS_NETWORKS_DIR", "WELVANE_REGISTRY_DIR", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = m_root.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            qputenv(name, folder.toLocal8Bit());
        }
    }
    bool isValid() const { return m_root.isValid(); }
    QString path() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

// The demo network "Demo" in the private networks folder, from the models in `xifFolder`.
inline bool buildDemoNetwork(QTextStream &out, const QString &xifFolder)
{
    QTextStream err(stderr);
    return runNetDbTool({QStringLiteral("init-demo"), QStringLiteral("Demo"),
                         QStringLiteral("--xif"), xifFolder},
                        out, err) == 0;
}

} // namespace bench
