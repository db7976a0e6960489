#pragma once

#include "XifFile.h"

#include <QByteArray>

// The XFB form of a device template: the interface of an XIF file in a compact binary
// form that the converter writes beside the XIF (share/xif/XFB.md describes it).

// Encodes an interface. Throws PlatformError(ImportFailed) when it holds more distinct
// texts than the form can number.
QByteArray encodeXfb(const XifInterface &xif);

// Decodes an XFB; throws PlatformError(ImportFailed) naming `fileName` and the fault
// for anything that is not a whole, undamaged XFB whose texts keep the XIF limits.
XifInterface decodeXfb(const QByteArray &data, const QString &fileName);
