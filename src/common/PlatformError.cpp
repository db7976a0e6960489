#include "PlatformError.h"

PlatformError::PlatformError(qint32 number, QString description, QString source)
    : m_number(number)
    , m_description(std::move(description))
    , m_source(std::move(source))
    , m_what(QString(QString::number(number) + QStringLiteral(": ") + m_description).toUtf8())
{
}
