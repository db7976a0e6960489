#include "ToolCommandLine.h"

#include "Failure.h"

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

QString defaultProblemText(const ToolCommandLine::Problem &problem)
{
    if (problem.kind == ToolCommandLine::Problem::Kind::MissingValue)
        return QStringLiteral("%1 needs a value").arg(problem.argument);
    return QStringLiteral("unknown option %1; see --help").arg(problem.argument);
}

// The option an argument names: "--jobs=4" and "--jobs" name "jobs", "-o" names "o";
// empty for an argument that is no option.
QString optionName(const QString &argument)
{
    if (argument.size() < 2 || !argument.startsWith(u'-') || argument == u"--")
        return QString();
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    return name.section(u'=', 0, 0);
}

} // namespace

ToolCommandLine::ToolCommandLine(QString tool)
    : m_tool(std::move(tool))
    , m_problemText(defaultProblemText)
{
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // The tools print their own help; Qt's helpers would exit the program.
    addFlag({QStringLiteral("h"), kHelp});
    addFlag({kVersion});
}

void ToolCommandLine::addFlag(const QStringList &names)
{
    m_flags += names;
    m_parser.addOption(QCommandLineOption(names));
}

void ToolCommandLine::addValue(const QStringList &names, const QString &valueName)
{
    m_parser.addOption(QCommandLineOption(names, QString(), valueName));
}

ToolCommandLine::Outcome ToolCommandLine::parse(const QStringList &arguments)
{
    // The parser takes the program's name first.
    if (!m_parser.parse(QStringList{m_tool} + arguments))
        throw Refused(m_problemText(problemOf(arguments)));
    if (m_parser.isSet(kHelp))
        return Outcome::Help;
    if (m_parser.isSet(kVersion))
        return Outcome::Version;
    return Outcome::Run;
}

QString ToolCommandLine::versionLine(const QString &tool)
{
    return tool + u' ' + QStringLiteral(VSD_VERSION) + u'\n';
}

ToolCommandLine::Problem ToolCommandLine::problemOf(const QStringList &arguments) const
{
    // The parser names an unknown option without its dashes and value; the message
    // shows the argument as it was given.
    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (const QString &argument : arguments) {
            if (argument == u"--")
                break;
            if (optionName(argument) == unknown.first())
                return {Problem::Kind::UnknownOption, argument};
        }
        return {Problem::Kind::UnknownOption, u"--" + unknown.first()};
    }
    // A value given to an option that takes none ("--all=yes") is as unknown as a
    // misspelt option.
    for (const QString &argument : arguments) {
        if (argument == u"--")
            break;
        if (argument.startsWith(QStringLiteral("--")) && argument.contains(u'=') &&
            m_flags.contains(optionName(argument)))
            return {Problem::Kind::UnknownOption, argument};
    }
    // Otherwise an option that takes a value came last, without one.
    return {Problem::Kind::MissingValue, arguments.isEmpty() ? QString() : arguments.last()};
}
