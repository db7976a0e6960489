// The shared command line: what a tool is given back for what an operator types, and
// the sentence a wrong command line is refused with.
#include "ToolCommandLine.h"

#include "Failure.h"

#include <gtest/gtest.h>

namespace {

// A tool with a flag and two options that take a value.
struct ExampleTool
{
    ExampleTool()
    {
        line.addFlag({QStringLiteral("force")});
        line.addValue({QStringLiteral("jobs")});
        line.addValue({QStringLiteral("o")});
    }
    ToolCommandLine line{QStringLiteral("vsd-example")};
};

struct Accepted
{
    QStringList arguments;
    ToolCommandLine::Outcome outcome;
    QStringList positional;
    bool force;
    QStringList jobs;
};

TEST(ToolCommandLine, TakesOptionsAnywhereAndKeepsTheRestInOrder)
{
    using Outcome = ToolCommandLine::Outcome;
    const std::vector<Accepted> cases = {
        {{QStringLiteral("backup"), QStringLiteral("--force"), QStringLiteral("N"),
          QStringLiteral("--jobs"), QStringLiteral("4"), QStringLiteral("F")},
         Outcome::Run,
         {QStringLiteral("backup"), QStringLiteral("N"), QStringLiteral("F")},
         true,
         {QStringLiteral("4")}},
        // "=value", and a value taken again: the tool sees both.
        {{QStringLiteral("--jobs=2"), QStringLiteral("x"), QStringLiteral("--jobs=3")},
         Outcome::Run,
         {QStringLiteral("x")},
         false,
         {QStringLiteral("2"), QStringLiteral("3")}},
        // A value that looks like an option is still the value.
        {{QStringLiteral("--jobs"), QStringLiteral("--force")},
         Outcome::Run,
         {},
         false,
         {QStringLiteral("--force")}},
        // "-" is a file name (the standard input); "--" ends the options.
        {{QStringLiteral("-"), QStringLiteral("--"), QStringLiteral("--force"),
          QStringLiteral("-o")},
         Outcome::Run,
         {QStringLiteral("-"), QStringLiteral("--force"), QStringLiteral("-o")},
         false,
         {}},
        {{QStringLiteral("backup"), QStringLiteral("-h")},
         Outcome::Help,
         {QStringLiteral("backup")},
         false,
         {}},
        {{QStringLiteral("--help"), QStringLiteral("--version")}, Outcome::Help, {}, false, {}},
        {{QStringLiteral("--version")}, Outcome::Version, {}, false, {}},
    };
    for (const Accepted &expected : cases) {
        SCOPED_TRACE(expected.arguments.join(u' ').toStdString());
        ExampleTool tool;
        ToolCommandLine &line = tool.line;
        EXPECT_EQ(line.parse(expected.arguments), expected.outcome);
        EXPECT_EQ(line.positional(), expected.positional);
        EXPECT_EQ(line.isSet(QStringLiteral("force")), expected.force);
        EXPECT_EQ(line.values(QStringLiteral("jobs")), expected.jobs);
    }
}

TEST(ToolCommandLine, RefusesWithTheArgumentAsGiven)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("a"), QStringLiteral("--forse")},
         QStringLiteral("unknown option --forse; see --help")},
        {{QStringLiteral("--colour=red")},
         QStringLiteral("unknown option --colour=red; see --help")},
        // A single dash names one option, not a row of letters.
        {{QStringLiteral("-fo")}, QStringLiteral("unknown option -fo; see --help")},
        // A flag given a value is as wrong as a misspelt one.
        {{QStringLiteral("--force=yes")}, QStringLiteral("unknown option --force=yes; see --help")},
        {{QStringLiteral("a"), QStringLiteral("--jobs")}, QStringLiteral("--jobs needs a value")},
        {{QStringLiteral("-o")}, QStringLiteral("-o needs a value")},
    };
    for (const auto &[arguments, message] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        ExampleTool tool;
        ToolCommandLine &line = tool.line;
        try {
            line.parse(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const Refused &refused) {
            EXPECT_EQ(refused.message(), message);
        }
    }
}

TEST(ToolCommandLine, SaysWhatWasWrongInTheToolsOwnWords)
{
    ExampleTool tool;
    ToolCommandLine &line = tool.line;
    line.setProblemText([](const ToolCommandLine::Problem &problem) {
        return (problem.kind == ToolCommandLine::Problem::Kind::MissingValue
                    ? QStringLiteral("missing: ")
                    : QStringLiteral("unknown: ")) +
               problem.argument;
    });
    try {
        line.parse({QStringLiteral("--jobs")});
        ADD_FAILURE() << "accepted";
    } catch (const Refused &refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("missing: --jobs"));
    }
    EXPECT_EQ(ToolCommandLine::versionLine(QStringLiteral("vsd-example")).section(u' ', 0, 0),
              QStringLiteral("vsd-example"));
}

} // namespace
