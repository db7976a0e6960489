#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// The temporary folder that holds this test program's state (settings, registry
// hives, networks); set up by the shared test main before any test runs.
QString testStateDir();

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
