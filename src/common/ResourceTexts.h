#pragma once

#include <QHash>
#include <QString>

// The numbered texts that everything the operator reads comes from. They live in a
// data file compiled into the program; an id without a text is an error.
class ResourceTexts
{
public:
    // The text of `id`; throws PlatformError when the table has no such id.
    static QString text(int id);
    static QString text(int id, const QHash<int, QString> &texts);
    static bool contains(int id);
    // Every id of the table, ascending.
    static QList<int> ids();

    // Parses the data file format: one entry per line, "<id><TAB><text>", with
    // "\n", "\t" and "\\" escaped in the text; blank lines and lines starting
    // with "#" are skipped. Malformed lines are reported in `errors`.
    static QHash<int, QString> parse(const QString &data, QStringList *errors = nullptr);

    // The table compiled into the program.
    static const QHash<int, QString> &table();
};

// The text of `id`, continued over the following ids while a text ends in "_" (the
// "_" itself dropped). A missing id anywhere fails the whole call.
QString LoadJoinedResString(int id);
// The same joining over another table (a missing id throws PlatformError).
QString LoadJoinedResString(int id, const QHash<int, QString> &texts);
