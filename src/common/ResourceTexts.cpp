/*
 * Turns the embedded text file into a table of numbered texts and looks texts up in it. table()
 * parses the file on first use and keeps the result for the life of the process.
 * LoadJoinedResString follows consecutive ids through text(), so a gap in a chain ends in the same
 * PlatformError as a single missing id.
 */
#include "ResourceTexts.h"

#include "PlatformError.h"

#include <QFile>

#include <algorithm>

namespace {
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        // Advancing here consumes the escaped character, so two backslashes followed by "n" give
        // one backslash and a plain "n", not a line end.
        const QChar next = text.at(++i);
        if (next == u'n')
            out.append(u'\n');
        else if (next == u't')
            out.append(u'\t');
        else
            out.append(next);
    }
    return out;
}
} // namespace

QHash<int, QString> ResourceTexts::parse(const QString &data, QStringList *errors)
{
    QHash<int, QString> texts;
    int lineNumber = 0;
    for (QStringView line : QStringView(data).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        // A missing tab, or one in the first column, leaves `ok` false and refuses the line.
        const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (!ok || id < 0 || id > 65535) {
            if (errors)
                errors->append(QStringLiteral("line %1: expected <id><TAB><text>").arg(lineNumber));
            continue;
        }
        // A repeated id is reported but not refused: the insert below replaces the earlier text,
        // so the last line wins.
        if (texts.contains(id) && errors)
            errors->append(QStringLiteral("line %1: id %2 given twice").arg(lineNumber).arg(id));
        texts.insert(id, unescape(line.mid(tab + 1)));
    }
    return texts;
}

const QHash<int, QString> &ResourceTexts::table()
{
    static const QHash<int, QString> texts = [] {
        QFile file(QStringLiteral(":/texts/resource-texts.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("resource text table missing from the program");
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return texts;
}

QString ResourceTexts::text(int id)
{
    return text(id, table());
}

QString ResourceTexts::text(int id, const QHash<int, QString> &texts)
{
    const auto it = texts.constFind(id);
    if (it == texts.cend())
        throw PlatformError(326, QStringLiteral("Resource with identifier '%1' not found").arg(id));
    return *it;
}

bool ResourceTexts::contains(int id)
{
    return table().contains(id);
}

QList<int> ResourceTexts::ids()
{
    QList<int> all = table().keys();
    // QHash returns its keys in no fixed order.
    std::sort(all.begin(), all.end());
    return all;
}

QString LoadJoinedResString(int id)
{
    return LoadJoinedResString(id, ResourceTexts::table());
}

QString LoadJoinedResString(int id, const QHash<int, QString> &texts)
{
    QString result;
    for (;;) {
        const QString part = ResourceTexts::text(id, texts);
        if (!part.endsWith(u'_')) {
            result += part;
            return result;
        }
        // With "Motor_" under 10 and "fault" under 11, id 10 gives "Motorfault".
        result += QStringView(part).chopped(1);
        ++id;
    }
}
