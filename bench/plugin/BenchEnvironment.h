#pragma once

// A benchmark's own folders for networks, registry hives and settings, so a run
// neither reads nor changes the user's. Call before the application object exists.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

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

} // namespace bench
