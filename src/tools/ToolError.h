#pragma once

#include "Failure.h"
#include "ToolExit.h"

// Ends a tool's run with `status` (a ToolExit value or a tool's own), after the
// message has been said. Refusals before any work are `Refused` (status Refused).
class ToolError : public Failure
{
public:
    ToolError(int status, QString message)
        : Failure(std::move(message))
        , m_status(status)
    {
    }

    int status() const { return m_status; }

private:
    int m_status;
};
