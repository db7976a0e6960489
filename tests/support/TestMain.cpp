#include "TestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QTemporaryDir *g_stateDir = nullptr;
}

QString testStateDir()
{
    return g_stateDir->path();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Nothing a test writes may reach the user's own settings, registry or networks.
    QTemporaryDir stateDir;
    g_stateDir = &stateDir;
    const QByteArray root = stateDir.path().toUtf8();
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("WELVANE_REGISTRY_DIR", root + "/registry");
    qputenv("TARVOS_NETWORKS_DIR", root + "/networks");
    QStandardPaths::setTestModeEnabled(true);
    // Test mode would send every test program's settings to one shared file; keep
    // each program's own.
    const QString settings = stateDir.path() + QStringLiteral("/settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
