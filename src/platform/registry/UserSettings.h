#pragma once

#include <QString>

// The per-user application settings: application "Quorvex", section "Help", key
// "Dir", the folder of the drive's manual. Registration writes it, the help viewer
// reads it; both must open the very same store, which is
//
//     QSettings settings(QSettings::UserScope, QStringLiteral("Quorvex"));
//     settings.value(QStringLiteral("Help/Dir")).toString();
//
// (Qt files the single name as the organisation): the file Quorvex.conf in the
// user's configuration folder ($XDG_CONFIG_HOME, usually ~/.config), group [Help],
// key Dir. Readers should call HelpDirSetting() rather than repeat the call.

// The saved folder, or "" when none was saved.
QString HelpDirSetting();

// Saves the folder; false when the settings file could not be written.
bool SetHelpDirSetting(const QString &folder);

// The file that holds the setting, for messages and operators.
QString HelpDirSettingFile();
