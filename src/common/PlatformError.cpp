/*
 * Builds the failure's second text from both values, such as "13: Type mismatch".
 */
#include "PlatformError.h"

PlatformError::PlatformError(qint32 number, QString description, QString source)
    : Failure(description, QString::number(number) + QStringLiteral(": ") + description)
    , m_number(number)
    , m_source(std::move(source))
{
}
