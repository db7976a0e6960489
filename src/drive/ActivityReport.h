#pragma once

#include <QString>

// Where drive operations write their log rows: a request before each network call and
// a success or error row after it. The drive window's activity log is one; a tool
// without a window prints them.
class ActivityReport
{
public:
    virtual ~ActivityReport() = default;
    virtual void ReportReq(const QString &strLog) = 0;
    virtual void ReportRespOK(const QString &strLog) = 0;
    virtual void ReportRespERR(const QString &strLog) = 0;
};
