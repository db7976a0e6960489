#include "UserSettings.h"

#include <QSettings>

namespace {
const QString kSection = QStringLiteral("Help");
const QString kKey = QStringLiteral("Dir");

} // namespace

QString HelpDirSetting()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Welvane"),
                       QStringLiteral("Quorvex"));
    return settings.value(kSection + u'/' + kKey).toString();
}

bool SetHelpDirSetting(const QString &folder)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Welvane"),
                       QStringLiteral("Quorvex"));
    settings.setValue(kSection + u'/' + kKey, folder);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString HelpDirSettingFile()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Welvane"),
                       QStringLiteral("Quorvex"));
    return settings.fileName();
}
