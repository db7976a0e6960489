#pragma once

#include "ActivityReport.h"

#include <QStringList>

// Keeps the log rows as "REQ text", "OK text" and "ERR text".
class RecordingReport final : public ActivityReport
{
public:
    void ReportReq(const QString &strLog) override { rows.append(QStringLiteral("REQ ") + strLog); }
    void ReportRespOK(const QString &strLog) override
    {
        rows.append(QStringLiteral("OK ") + strLog);
    }
    void ReportRespERR(const QString &strLog) override
    {
        rows.append(QStringLiteral("ERR ") + strLog);
    }
    QStringList rows;
};
