#pragma once

#include "PlatformError.h"

#include <QString>

// The errors that the plug-in object raises to a director, and the failure code that
// carries their number over the bus.
namespace PlugInErrors {

inline constexpr qint32 ReadOnlyProperty = 20002;
inline constexpr qint32 CommandNotSupported = 20003;
inline constexpr qint32 ObjectTypeNotSupported = 20004;
inline constexpr qint32 ObjectNotFound = 20005;
// Network open, geometry and minimise failures share one number.
inline constexpr qint32 CannotApply = 20006;
// A property value outside what the property can hold (a negative size, a position
// beyond the window system's coordinates): the usual number for such puts.
inline constexpr qint32 InvalidPropertyValue = 380;

// The source of every error the plug-in object raises.
QString source();

QString readOnlyText();
QString commandNotSupportedText();
QString objectTypeNotSupportedText();
QString objectNotFoundText();
QString cannotOpenNetworkText(const QString &networkName);
QString cannotMoveOrSizeText();
QString cannotMinimizeHiddenText();
QString invalidPropertyValueText();

// An error of the plug-in object with its own source.
PlatformError raise(qint32 number, const QString &description);

// The failure code of `number`: severity error, facility 10 and the number as code.
// A number that already is a failure code (its top bit set) passes unchanged.
quint32 failureCode(qint32 number);

// The bus error name of a failure code: "Quorvex.Error.X" and eight upper-case
// hexadecimal digits.
QString errorName(quint32 failureCode);

} // namespace PlugInErrors
