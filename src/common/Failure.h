#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The root of every exception this system throws: a sentence for the person who reads
// it. Catch sites that only report take a Failure; the kinds below it say what else
// a catch site may do.
class Failure : public std::exception
{
public:
    explicit Failure(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    // For kinds whose what() says more than the message (a number, a line).
    Failure(QString message, const QString &what);

private:
    QString m_message;
    QByteArray m_what;
};

// A request refused before anything was done: wrong input, a drive that may not be
// asked, a file that is not what it should be.
class Refused : public Failure
{
public:
    // `unreachable`: the device state for which a drive was not asked ("soft offline",
    // "not commissioned"); a run over many drives skips such a drive.
    explicit Refused(QString message, QString unreachable = QString())
        : Failure(std::move(message))
        , m_unreachable(std::move(unreachable))
    {
    }

    const QString &unreachable() const { return m_unreachable; }

private:
    QString m_unreachable;
};
