/*
 * Loads the drive parameter lists and finds entries in them by number. The first call of family()
 * feeds each embedded file through parse() into a static table, and later calls return references
 * into that table. parse() checks each tab-separated line, asks find() whether the number is
 * already taken, and sorts what it accepted.
 */
#include "ParameterList.h"

#include <QFile>
#include <QHash>

#include <algorithm>

QString DriveParameter::label() const
{
    if (unit == u'-' || unit.isEmpty())
        return name;
    return name + QStringLiteral(" (") + unit + u')';
}

const ParameterList &ParameterList::family(const QString &familyName)
{
    // Read once per family; the files are part of the program, so a fault in them is
    // a build fault that the tests of the lists catch.
    static const QHash<QString, ParameterList> lists = [] {
        QHash<QString, ParameterList> loaded;
        for (const char16_t *name : {kRZT, kQX}) {
            const QString family = QString::fromUtf16(name);
            QFile file(QStringLiteral(":/parameters/") + family + QStringLiteral(".params"));
            // A file that does not open adds no entry, so its family gets the empty list below.
            if (file.open(QIODevice::ReadOnly))
                loaded.insert(family, parse(QString::fromUtf8(file.readAll())));
        }
        return loaded;
    }();
    // Static because callers receive a reference, which must stay valid after the return.
    static const ParameterList none;
    const auto found = lists.constFind(familyName);
    return found == lists.constEnd() ? none : *found;
}

ParameterList ParameterList::parse(const QString &data, QStringList *errors)
{
    ParameterList list;
    const QStringList lines = data.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        QString line = lines.at(at);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        DriveParameter parameter;
        // The fields are number, access, minimum, maximum, default, unit and name. Splitting keeps
        // empty fields, so an extra tab makes eight and the line is refused.
        bool ok = fields.size() == 7;
        bool numberOk = false, minOk = false, maxOk = false, defaultOk = false;
        if (ok) {
            parameter.number = fields[0].toInt(&numberOk);
            parameter.minimum = fields[2].toInt(&minOk);
            parameter.maximum = fields[3].toInt(&maxOk);
            parameter.defaultValue = fields[4].toInt(&defaultOk);
            parameter.unit = fields[5].trimmed();
            parameter.name = fields[6].trimmed();
            // The access word is compared untrimmed and case-sensitively, so "RW" or " rw" refuses
            // the line.
            if (fields[1] == u"rw")
                parameter.access = DriveParameter::Access::ReadWrite;
            else if (fields[1] == u"ro")
                parameter.access = DriveParameter::Access::ReadOnly;
            else if (fields[1] == u"cmd")
                parameter.access = DriveParameter::Access::Command;
            else
                ok = false;
        }
        // With a range of 0 to 100, a default of 120 refuses the line. Of two valid lines with the
        // same number the first stays, because find() looks through the entries accepted so far.
        ok = ok && numberOk && minOk && maxOk && defaultOk && parameter.number >= 0 &&
             parameter.number <= 65535 && parameter.minimum <= parameter.maximum &&
             parameter.defaultValue >= parameter.minimum &&
             parameter.defaultValue <= parameter.maximum && !parameter.name.isEmpty() &&
             !parameter.unit.isEmpty() && !list.find(parameter.number);
        if (!ok) {
            if (errors)
                errors->append(QStringLiteral("line %1: %2").arg(at + 1).arg(line.left(80)));
            continue;
        }
        list.m_parameters.append(parameter);
    }
    std::sort(list.m_parameters.begin(), list.m_parameters.end(),
              [](const DriveParameter &a, const DriveParameter &b) { return a.number < b.number; });
    return list;
}

const DriveParameter *ParameterList::find(int number) const
{
    // This scan must not rely on sorted numbers: parse() calls it while the list is still in file
    // order.
    for (const DriveParameter &parameter : m_parameters) {
        if (parameter.number == number)
            return &parameter;
    }
    return nullptr;
}
