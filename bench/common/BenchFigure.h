#pragma once

// One figure of the benchmark suite: ours against its baseline, both measured in the
// same run, and the goal on their ratio. Each benchmark prints its figures as lines
// that start with "@figure", tab-separated; scripts/bench gathers them into one table.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

// Goal on ours / baseline: below `limit` (strict), or at most `limit`.
struct RatioGoal
{
    double limit;
    bool inclusive = false;

    bool met(double ratio) const { return inclusive ? ratio <= limit : ratio < limit; }
    QString text() const
    {
        return (inclusive ? QStringLiteral("<= ") : QStringLiteral("< ")) +
               QString::number(limit, 'g', 3);
    }
};

// Prints the figure line and returns whether the goal is met. `unit` follows both
// values ("us", "ms", "MiB", ...).
inline bool reportFigure(const QString &figure, double ours, double baseline, const QString &unit,
                         RatioGoal goal)
{
    const double ratio = baseline > 0 ? ours / baseline : 0;
    const bool met = baseline > 0 && goal.met(ratio);
    const auto value = [&unit](double v) -> QString {
        return QString::number(v, 'f', v < 10 ? 2 : v < 1000 ? 1 : 0) + u' ' + unit;
    };
    QTextStream out(stdout);
    out << "@figure\t" << figure << '\t' << value(ours) << '\t' << value(baseline) << '\t'
        << QString::number(ratio, 'f', 2) << '\t' << goal.text() << '\t' << (met ? "pass" : "FAIL")
        << Qt::endl;
    fflush(stdout);
    return met;
}

// A figure kept for its history: printed like the others, but not judged.
inline void reportHistory(const QString &figure, double ours, double baseline, const QString &unit)
{
    const auto value = [&unit](double v) -> QString {
        return QString::number(v, 'f', v < 10 ? 2 : v < 1000 ? 1 : 0) + u' ' + unit;
    };
    QTextStream out(stdout);
    out << "@figure\t" << figure << '\t' << value(ours) << '\t' << value(baseline) << '\t'
        << (baseline > 0 ? QString::number(ours / baseline, 'f', 2) : QStringLiteral("-"))
        << "\t-\tnot judged" << Qt::endl;
    fflush(stdout);
}

// A figure with an absolute goal: `ours` at most `limit`. A baseline, when given
// (above 0), is shown with the ratio for scale.
inline bool reportAbsolute(const QString &figure, double ours, const QString &unit, double limit,
                           double baseline = 0)
{
    const bool met = ours <= limit;
    QTextStream out(stdout);
    out << "@figure\t" << figure << '\t' << QString::number(ours, 'f', 1) << u' ' << unit << '\t';
    if (baseline > 0)
        out << QString::number(baseline, 'f', 2) << u' ' << unit << '\t'
            << QString::number(ours / baseline, 'f', 1);
    else
        out << "-\t-";
    out << "\t<= " << QString::number(limit, 'g', 4) << u' ' << unit << '\t'
        << (met ? "pass" : "FAIL") << Qt::endl;
    fflush(stdout);
    return met;
}

// Median of `values` (which it sorts).
inline double median(std::vector<double> &values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The value that `fraction` (0..1) of `values` do not exceed, by nearest rank (sorts them).
inline double percentile(std::vector<double> &values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Median wall time of `rounds` runs of `step`, in microseconds.
template <typename Step> double medianMicros(int rounds, Step step)
{
    std::vector<double> times;
    times.reserve(size_t(rounds));
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return median(times);
}

// Resident set size of a process ("self" or a pid), in KiB; 0 when unreadable.
inline qint64 residentKiB(const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report no size: read until the end rather than by size.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The resident size in KiB that `program` prints as "rss <KiB>" before it ends, the
// median of three runs; 0 when a run fails.
inline double medianReportedKiB(const QString &program, const QStringList &arguments = {})
{
    std::vector<double> sizes;
    for (int i = 0; i < 3; ++i) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return 0;
        const QByteArray line = process.readAllStandardOutput().trimmed();
        if (!line.startsWith("rss "))
            return 0;
        sizes.push_back(line.mid(4).toDouble());
    }
    return median(sizes);
}

} // namespace bench
