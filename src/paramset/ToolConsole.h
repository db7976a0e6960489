#pragma once

#include "DriveSession.h"

#include <QString>
#include <QTextStream>

// vsd-params' output: normal output to `out` and messages to `err`; on a terminal it
// keeps one progress line at the bottom of the error stream.
class ToolConsole
{
public:
    ToolConsole(QTextStream &out, QTextStream &err, bool terminal)
        : m_out(out)
        , m_err(err)
        , m_terminal(terminal)
    {
    }
    QTextStream &out() { return m_out; }

    void progress(const QString &phase, qsizetype k, qsizetype n, const DriveParameter &parameter)
    {
        status(QStringLiteral("%1 parameter %2 of %3: %4")
                   .arg(phase)
                   .arg(k)
                   .arg(n)
                   .arg(describe(parameter)));
    }
    void status(const QString &text)
    {
        if (!m_terminal)
            return;
        m_err << "\r\033[K" << text;
        m_err.flush();
        m_status = text;
    }
    void clearProgress()
    {
        if (!m_status.isEmpty()) {
            m_err << "\r\033[K";
            m_err.flush();
            m_status.clear();
        }
    }
    void message(const QString &text)
    {
        const QString shown = m_status;
        clearProgress();
        m_err << "vsd-params: " << text << '\n';
        m_err.flush();
        // A line of a run over many drives keeps its place below the messages.
        if (m_keepStatus && !shown.isEmpty())
            status(shown);
    }
    void keepStatus(bool keep) { m_keepStatus = keep; }

private:
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_terminal;
    bool m_keepStatus = false;
    QString m_status;
};
