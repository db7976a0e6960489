#pragma once

#include <QString>

// The device's state codes and test results as the drive window shows them.

// The status-bar text of a device state code ("Cnfg Online" for 4, "?" for a code
// the platform does not define).
QString DeviceStateText(qint16 code);
// Whether a state code means configured and online: only then are the drive's
// command controls enabled.
bool IsOnlineState(qint16 code);

// The verdict of a device test: resource text 700 + result code for the codes 0..15.
// Any other code has no verdict and fails as a missing text does (PlatformError 326),
// also where 700 + code happens to name another text of the table.
QString TestVerdictText(qint16 resultCode);
