#pragma once

#include "Failure.h"

#include <QString>

#include <optional>
#include <utility>

// A failure with a number, a source and a description: what a platform call, the
// registry or the plug-in itself raises, and what reaches a director as an error.
class PlatformError : public Failure
{
public:
    PlatformError(qint32 number, QString description, QString source = QString());

    qint32 number() const { return m_number; }
    const QString &description() const { return message(); }
    const QString &source() const { return m_source; }

private:
    qint32 m_number;
    QString m_source;
};

// A stretch of steps whose failures are ignored: a failed step has no effect and the
// routine goes on. The last failure is kept, like the error record that later code
// may test. Declare one per guarded stretch and run each step through it.
class FailureStretch
{
public:
    FailureStretch() = default;

    // Runs `step`; returns false (and keeps the error) when it throws PlatformError.
    template <typename Step> bool run(Step &&step)
    {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (const PlatformError &error) {
            m_lastError = error;
            return false;
        }
    }

    // Runs `step` and returns its result, or `fallback` when it fails.
    template <typename T, typename Step> T value(Step &&step, T fallback)
    {
        try {
            return std::forward<Step>(step)();
        } catch (const PlatformError &error) {
            m_lastError = error;
            return fallback;
        }
    }

    bool hasError() const { return m_lastError.has_value(); }
    const std::optional<PlatformError> &lastError() const { return m_lastError; }
    qint32 lastErrorNumber() const { return m_lastError ? m_lastError->number() : 0; }
    void clearError() { m_lastError.reset(); }

private:
    std::optional<PlatformError> m_lastError;
};
