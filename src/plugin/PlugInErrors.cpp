/*
 * Builds the errors that the plug-in object raises, and turns their numbers into the codes and
 * names used on the bus. raise() joins a number and a text with the common source, failureCode()
 * widens the number to 32 bits, and errorName() spells that code out.
 */
#include "PlugInErrors.h"

#include "ProductNames.h"

namespace PlugInErrors {

QString source()
{
    return PlugInDisplayName();
}

QString readOnlyText()
{
    return QStringLiteral("Attempt to write to read-only property");
}

QString commandNotSupportedText()
{
    return QStringLiteral("Command not supported");
}

QString objectTypeNotSupportedText()
{
    return QStringLiteral("Object type not supported for this command");
}

QString objectNotFoundText()
{
    return QStringLiteral("Object not found");
}

QString cannotOpenNetworkText(const QString &networkName)
{
    return QStringLiteral("Cannot open the network ") + networkName;
}

QString cannotMoveOrSizeText()
{
    return QStringLiteral("Plug-in can't be moved or sized while minimized or maximized");
}

QString cannotMinimizeHiddenText()
{
    return QStringLiteral("Can not modify the minimzed property when invisble. The property will "
                          "be applied the next time the plug-in is made visible");
}

QString invalidPropertyValueText()
{
    return QStringLiteral("Invalid property value");
}

PlatformError raise(qint32 number, const QString &description)
{
    return PlatformError(number, description, source());
}

quint32 failureCode(qint32 number)
{
    // 20006 is 0x4E26 and becomes 0x800A4E26. Only the low 16 bits of a plain number survive.
    const auto code = quint32(number);
    if (code & 0x80000000u)
        return code;
    return 0x800A0000u | (code & 0xFFFFu);
}

QString errorName(quint32 failureCode)
{
    // toUpper() binds to the digits alone, so the prefix keeps its case.
    return QStringLiteral("Quorvex.Error.X") +
           QStringLiteral("%1").arg(failureCode, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace PlugInErrors
