#include "ParameterSetFile.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString kFamilyKey = QStringLiteral("family");
const QString kPathKey = QStringLiteral("path");
const QString kProgramIdKey = QStringLiteral("program-id");
const QString kTimeKey = QStringLiteral("time");

// Reading a file stops listing bad lines after this many.
constexpr int kMaxMessages = 20;

QString lineMessage(int line, const QString &text)
{
    return QStringLiteral("line %1: %2").arg(line).arg(text);
}

} // namespace

const ParameterSetEntry *ParameterSet::find(int number) const
{
    for (const ParameterSetEntry &entry : entries) {
        if (entry.number == number)
            return &entry;
    }
    return nullptr;
}

ParameterSet ParseParameterSet(const QString &text)
{
    static const QRegularExpression header(QStringLiteral("^([a-z-]+):[ \\t]*(.*)$"));
    static const QRegularExpression parameter(
        QStringLiteral("^([0-9]{1,5})[ \\t]+([-+]?[0-9]{1,10}|\\?)[ \\t]*(#.*)?$"));

    ParameterSet set;
    QStringList messages;
    auto bad = [&](int line, const QString &why) {
        if (messages.size() < kMaxMessages)
            messages.append(lineMessage(line, why));
    };
    QList<std::pair<int, QString>> parameterLines;
    int familyLine = 0;

    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const int lineNumber = int(at + 1);
        const QString line = lines.at(at).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch headerMatch = header.match(line);
        if (headerMatch.hasMatch()) {
            const QString key = headerMatch.captured(1);
            const QString value = headerMatch.captured(2).trimmed();
            QString *field = key == kFamilyKey      ? &set.family
                             : key == kPathKey      ? &set.path
                             : key == kProgramIdKey ? &set.programId
                             : key == kTimeKey      ? &set.time
                                                    : nullptr;
            if (!field) {
                bad(lineNumber, QStringLiteral("unknown header \"%1\"").arg(key.left(40)));
            } else if (key == kFamilyKey && familyLine != 0) {
                bad(lineNumber, QStringLiteral("a second family line"));
            } else {
                *field = value;
                if (key == kFamilyKey)
                    familyLine = lineNumber;
            }
            continue;
        }
        parameterLines.append({lineNumber, line});
    }

    if (familyLine == 0) {
        messages.prepend(QStringLiteral("no \"family:\" line: the file names no drive family"));
        throw ParameterSetError{messages};
    }
    const ParameterList &list = ParameterList::family(set.family);
    if (list.isEmpty()) {
        messages.prepend(lineMessage(
            familyLine,
            QStringLiteral("unknown drive family \"%1\" (RZT or QX)").arg(set.family.left(40))));
        throw ParameterSetError{messages};
    }

    for (const auto &[lineNumber, line] : std::as_const(parameterLines)) {
        const QRegularExpressionMatch match = parameter.match(line);
        if (!match.hasMatch()) {
            bad(lineNumber,
                QStringLiteral("not \"<number> <value> # <name>\": \"%1\"").arg(line.left(60)));
            continue;
        }
        ParameterSetEntry entry;
        entry.line = lineNumber;
        entry.number = match.captured(1).toInt();
        const DriveParameter *known = list.find(entry.number);
        if (!known) {
            bad(lineNumber, QStringLiteral("%1 is not a parameter of the %2 family")
                                .arg(entry.number)
                                .arg(set.family));
            continue;
        }
        if (const ParameterSetEntry *earlier = set.find(entry.number)) {
            bad(lineNumber, QStringLiteral("parameter %1 is given again (first on line %2)")
                                .arg(entry.number)
                                .arg(earlier->line));
            continue;
        }
        if (match.captured(2) != u'?') {
            bool ok = false;
            const qint32 value = match.captured(2).toInt(&ok);
            if (!ok) {
                bad(lineNumber, QStringLiteral("the value of parameter %1 does not fit in 32 bits")
                                    .arg(entry.number));
                continue;
            }
            if (known->isWritable() && (value < known->minimum || value > known->maximum)) {
                bad(lineNumber, QStringLiteral("parameter %1 (%2): %3 is outside %4..%5")
                                    .arg(entry.number)
                                    .arg(known->label())
                                    .arg(value)
                                    .arg(known->minimum)
                                    .arg(known->maximum));
                continue;
            }
            entry.value = value;
        }
        set.entries.append(entry);
    }
    if (!messages.isEmpty())
        throw ParameterSetError{messages};
    return set;
}

ParameterSet ReadParameterSetFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ParameterSetError{
            {QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())}};
    if (file.size() > kMaxParameterSetBytes)
        throw ParameterSetError{
            {QStringLiteral("%1 is larger than a parameter set can be (%2 bytes)")
                 .arg(fileName)
                 .arg(kMaxParameterSetBytes)}};
    const QByteArray data = file.read(kMaxParameterSetBytes + 1);
    if (data.size() > kMaxParameterSetBytes)
        throw ParameterSetError{
            {QStringLiteral("%1 is larger than a parameter set can be").arg(fileName)}};
    return ParseParameterSet(QString::fromUtf8(data));
}

QString FormatParameterSet(const ParameterSet &set)
{
    // Header values come from the command line and the network: one line each.
    auto oneLine = [](QString value) {
        for (QChar &c : value) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
        }
        return value;
    };
    const ParameterList &list = ParameterList::family(set.family);
    QString text = QStringLiteral(
        "# Drive parameter set written by vsd-params: number, value, and the parameter's\n"
        "# name as a comment. \"?\" marks a parameter that could not be read.\n");
    text += kFamilyKey + QStringLiteral(": ") + oneLine(set.family) + u'\n';
    text += kPathKey + QStringLiteral(": ") + oneLine(set.path) + u'\n';
    text += kProgramIdKey + QStringLiteral(": ") + oneLine(set.programId) + u'\n';
    text += kTimeKey + QStringLiteral(": ") + oneLine(set.time) + u'\n';
    text += u'\n';
    for (const ParameterSetEntry &entry : set.entries) {
        const DriveParameter *known = list.find(entry.number);
        QString line = QString::number(entry.number) + u'\t' +
                       (entry.value ? QString::number(*entry.value) : QStringLiteral("?")) +
                       QStringLiteral("\t# ") + (known ? known->label() : QString());
        if (!entry.note.isEmpty())
            line += QStringLiteral(": ") + oneLine(entry.note);
        text += line + u'\n';
    }
    return text;
}
