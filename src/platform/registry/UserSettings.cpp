/*
 * Reads and writes one per-user setting, each function through its own short-lived QSettings on
 * the same store.
 */
#include "UserSettings.h"

#include <QSettings>

namespace {
const QString kHelpDir = QStringLiteral("Help/Dir");
} // namespace

QString HelpDirSetting()
{
    const QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
    return settings.value(kHelpDir).toString();
}

bool SetHelpDirSetting(const QString &folder)
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
    settings.setValue(kHelpDir, folder);
    // Writes the value out now, so that status() can report a failed write; setValue() alone may
    // only cache it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString HelpDirSettingFile()
{
    const QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
    return settings.fileName();
}
