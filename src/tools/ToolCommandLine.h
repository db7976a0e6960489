#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>

// A tool's command line on QCommandLineParser, set up alike for every tool: long
// options as given ("-o" is one option, not letters), options anywhere between the
// arguments, "--" ends the options, -h/--help and --version. parse() never exits
// the program: a wrong command line throws Refused with the tool's own text, so the
// tool's exit status stays its own.
class ToolCommandLine
{
public:
    // What was wrong with a command line; `argument` is the argument as given.
    struct Problem
    {
        enum class Kind { UnknownOption, MissingValue };
        Kind kind;
        QString argument;
    };
    using ProblemText = std::function<QString(const Problem &)>;

    // What the command line asks for besides the tool's own work.
    enum class Outcome { Run, Help, Version };

    // `tool` names the program in the --version line.
    explicit ToolCommandLine(QString tool);

    // An option without value, and one that takes the next argument (or "=value").
    void addFlag(const QStringList &names);
    void addValue(const QStringList &names, const QString &valueName = QStringLiteral("value"));
    // Takes every argument after the first one that is no option as it is: for a tool
    // whose commands take their own arguments.
    void positionalAfterFirst()
    {
        m_parser.setOptionsAfterPositionalArgumentsMode(
            QCommandLineParser::ParseAsPositionalArguments);
    }
    // The tool's own sentence for a wrong command line; by default
    // "unknown option X; see --help" and "X needs a value".
    void setProblemText(ProblemText text) { m_problemText = std::move(text); }

    // Parses `arguments` (without the program's name); throws Refused when they are wrong.
    Outcome parse(const QStringList &arguments);
    // "vsd-params 1.3.0" and a line end, for --version.
    static QString versionLine(const QString &tool);

    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QStringList values(const QString &name) const { return m_parser.values(name); }
    QStringList positional() const { return m_parser.positionalArguments(); }

private:
    Problem problemOf(const QStringList &arguments) const;

    QString m_tool;
    QCommandLineParser m_parser;
    // Names of the options that take no value.
    QStringList m_flags;
    ProblemText m_problemText;
};
