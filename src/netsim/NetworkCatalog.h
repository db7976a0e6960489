#pragma once

#include <QList>
#include <QString>

class NetworkStore;

// What registration left in a network database, for people to read: its device
// templates and the component applications of the server, the system, the templates
// and their blocks.

struct TemplateRow
{
    QString name;
    QString programId;
    QString family;
    qint32 kind = 0;
    int devices = 0;
};

struct ComponentAppRow
{
    QString name;
    QString programIdentifier;
    qint32 commandId = 0;
    qint16 objectClass = 0;
    bool defaultFlag = false;
    QString description;
    QString versionText;
    // Where the application lives: "object server", "system <name>", "template
    // <name>", or "template <name>, block <name>".
    QString where;
};

// Templates in order of creation.
QList<TemplateRow> listTemplates(NetworkStore &store);
// Applications in order of creation; the object server's own store holds those of
// the server.
QList<ComponentAppRow> listComponentApps(NetworkStore &store);
