#pragma once

#include <QIcon>
#include <QStringList>

// The drive window's shared list of small pictures, by key, in this order: "REQ",
// "RESP_OK", "RESP_ERR" (the activity log), "LED_OFF", "LED_ON" (the status-bit
// lists) and "lt". Painted once, shared by every row that shows one.
QStringList miniImageKeys();
// The picture of `key`; a null icon for an unknown key.
QIcon miniImage(const QString &key);
