/*
 * Decides whether a typed text may go to a parameter, before anything is sent. CheckValue() tests
 * the access first, then whether the text is a whole number, then the range, and returns either
 * the value or a sentence that names the parameter; RangeText() adds what it takes when the text
 * or the number is the reason.
 */
#include "ValueCheck.h"
#include "TextHelpers.h"

#include "DriveSession.h"
#include "ParameterSetFile.h"

QString RangeText(const DriveParameter &parameter)
{
    QString text = QString::number(parameter.minimum) + QStringLiteral(" to ") +
                   QString::number(parameter.maximum);
    if (parameter.unit != u'-')
        text += QStringLiteral(" (") + parameter.unit + u')';
    return text;
}

ValueCheck CheckValue(const DriveParameter &parameter, const QString &text)
{
    const QString named = QStringLiteral("Parameter ") + describe(parameter);
    switch (parameter.access) {
    case DriveParameter::Access::ReadOnly:
        return {std::nullopt, named + QStringLiteral(" is read-only; nothing was sent.")};
    case DriveParameter::Access::Command:
        return {std::nullopt,
                named + QStringLiteral(" is a command, not a setting; nothing was sent.")};
    case DriveParameter::Access::ReadWrite:
        break;
    }
    const QString typed = text.trimmed();
    bool ok = false;
    // Read wider than the drive's 32 bits, so that a huge number is named as out of
    // range rather than as no number.
    const qlonglong number = typed.toLongLong(&ok);
    // Empty text and "12.5" end here.
    if (!ok)
        return {std::nullopt, QStringLiteral("\"%1\" is not a whole number; %2 takes %3; nothing "
                                             "was sent.")
                                  .arg(EscapedText(typed, 40), named, RangeText(parameter))};
    // Compared before narrowing: 4294967306 cut to 32 bits would be 10 and could pass for a valid
    // setting.
    if (number < parameter.minimum || number > parameter.maximum)
        return {std::nullopt, QStringLiteral("%1 is outside the range of %2: %3; nothing was sent.")
                                  .arg(EscapedText(typed, 40), named, RangeText(parameter))};
    return {qint32(number), QString()};
}
