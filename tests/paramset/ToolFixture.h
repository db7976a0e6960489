#pragma once

#include "NetsimFixture.h"
#include "ParameterSetFile.h"
#include "ParameterSetTool.h"
#include "SimFaults.h"
#include "TestSupport.h"
#include "WholeFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline const QString kRztPath = QStringLiteral("Demo/System/Drives/RZT1/VSD");
inline const QString kQxPath = QStringLiteral("Demo/System/Drives/QX1/VSD");

struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// A process that dies where the test says: thrown from the clock, nothing after it runs.
struct Killed
{
};

// vsd-params against the demo network of a fixture, on its virtual clock, with its
// restore records in the fixture's folder.
struct ToolFixture
{
    ToolFixture()
        : net(QStringLiteral("params"))
    {
    }

    // The tool on this fixture's network, with its state beside it.
    ParamsToolEnvironment baseEnvironment()
    {
        ParamsToolEnvironment environment;
        environment.server = [this]() -> ObjectServer & { return *net.server; };
        environment.stateFolder = net.folder + QStringLiteral("/state");
        environment.restarts = [this] { return driveRestartsOf(*net.server); };
        return environment;
    }
    ToolRun run(const QStringList &args, bool terminal = false)
    {
        ToolRun result;
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        ParamsToolEnvironment environment = baseEnvironment();
        environment.terminal = terminal;
        environment.writer = writer;
        result.code = runParamsTool(args, environment, out, err);
        return result;
    }
    // A run that `Killed` ends half-way: what it printed until then.
    ToolRun runKilled(const QStringList &args)
    {
        ToolRun result;
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        ParamsToolEnvironment environment = baseEnvironment();
        try {
            result.code = runParamsTool(args, environment, out, err);
        } catch (const Killed &) {
            out.flush();
            err.flush();
        }
        return result;
    }
    QString file(const QString &name) const { return net.folder + u'/' + name; }
    static QString read(const QString &fileName)
    {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        return QString::fromUtf8(file.readAll());
    }
    static void write(const QString &fileName, const QString &text)
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // A copy of `from` with the values of some parameters replaced and a new end
    // line, as an operator edits a file and seals it.
    static void edit(const QString &from, const QString &to, const QMap<int, qint32> &values)
    {
        QString text = read(from);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QRegularExpression line(u"(?m)^"_qs + QString::number(it.key()) +
                                          u"\t[^\t]*\t"_qs);
            EXPECT_TRUE(text.contains(line)) << it.key();
            text.replace(line,
                         QString::number(it.key()) + u'\t' + QString::number(it.value()) + u'\t');
        }
        write(to, FormatParameterSet(ParseParameterSet(text, EndLineCheck::Ignored)));
    }
    SimFaults &faults() { return *simFaultsOf(*net.server); }
    // Runs `action` once, as soon as the drive's command variable holds a text that
    // starts with `command` (checked every virtual millisecond).
    void when(const QString &device, const QString &command, std::function<void()> action)
    {
        auto variable = net.driveVariable(device, QStringLiteral("nviParamCmd"));
        auto check = std::make_shared<std::function<void()>>();
        // Only the pending callback holds the check, so nothing is left once it ran.
        const std::weak_ptr<std::function<void()>> weak = check;
        *check = [this, variable, command, action, weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            if (variable->value().startsWith(command)) {
                action();
                return;
            }
            net.clock.callAfter(1, nullptr, [self] { (*self)(); });
        };
        (*check)();
    }
    // The commands the tool wrote, from its --verbose rows.
    static QStringList written(const QString &err)
    {
        QStringList commands;
        static const QRegularExpression learn(QStringLiteral("LN_LEARN_CURRENT (\\d+) <([^>]*)>"));
        for (auto it = learn.globalMatch(err); it.hasNext();) {
            const auto match = it.next();
            commands.append(match.captured(1) + u'=' + match.captured(2));
        }
        return commands;
    }
    // Diff rows: the parameter numbers of the lines that start with one.
    static QStringList diffRows(const QString &out)
    {
        QStringList rows;
        static const QRegularExpression row(QStringLiteral("(?m)^(\\d+)  +"));
        for (auto it = row.globalMatch(out); it.hasNext();)
            rows.append(it.next().captured(1));
        return rows;
    }

    NetsimFixture net;
    std::shared_ptr<WholeFileWriter> writer;
};
