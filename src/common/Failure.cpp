/*
 * Keeps each message beside the UTF-8 bytes that what() points into.
 */
#include "Failure.h"

Failure::Failure(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

Failure::Failure(QString message, const QString &what)
    : m_message(std::move(message))
    , m_what(what.toUtf8())
{
}
