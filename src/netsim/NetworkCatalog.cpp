/*
 * Reads the device templates and component applications of an open store into plain rows that hold
 * their own copies of the text. Each function runs a single query and changes nothing. Columns are
 * taken by position, so a SELECT list and the indexes below it have to change together.
 */
#include "NetworkCatalog.h"

#include "NetworkStore.h"

QList<TemplateRow> listTemplates(NetworkStore &store)
{
    QList<TemplateRow> rows;
    // Counting in a subquery keeps templates that no device uses; they appear with 0.
    Query query(store.db(), "SELECT t.name, t.program_id, t.family, t.kind, "
                            "(SELECT COUNT(*) FROM devices d WHERE d.template_id = t.id) "
                            "FROM templates t ORDER BY t.id");
    while (query.next())
        rows.append({query.text(0), query.text(1), query.text(2), qint32(query.integer(3)),
                     int(query.integer(4))});
    return rows;
}

QList<ComponentAppRow> listComponentApps(NetworkStore &store)
{
    QList<ComponentAppRow> rows;
    // owner_id points into a different table for each owner_kind, so every join also tests the
    // kind. For kind 4 and id 7, block 7 supplies column 9 and its template column 8. An owner
    // that is gone gives empty text, not a lost row.
    Query query(store.db(), "SELECT a.name, a.program_identifier, a.command_id, a.object_class, "
                            "a.default_flag, a.description, a.version_text, a.owner_kind, "
                            "COALESCE(s.name, t.name, bt.name, ''), COALESCE(b.name, '') "
                            "FROM component_apps a "
                            "LEFT JOIN systems s ON a.owner_kind = 2 AND s.id = a.owner_id "
                            "LEFT JOIN templates t ON a.owner_kind = 3 AND t.id = a.owner_id "
                            "LEFT JOIN blocks b ON a.owner_kind = 4 AND b.id = a.owner_id "
                            "LEFT JOIN templates bt ON a.owner_kind = 4 AND bt.id = b.template_id "
                            "ORDER BY a.id");
    while (query.next()) {
        ComponentAppRow row;
        row.name = query.text(0);
        row.programIdentifier = query.text(1);
        row.commandId = qint32(query.integer(2));
        row.objectClass = qint16(query.integer(3));
        row.defaultFlag = query.integer(4) != 0;
        row.description = query.text(5);
        row.versionText = query.text(6);
        const QString owner = query.text(8);
        // The numbers are those tested in the joins. Kind 1 needs no join because it has no name
        // to look up.
        switch (query.integer(7)) {
        case 1:
            row.where = QStringLiteral("object server");
            break;
        case 2:
            row.where = QStringLiteral("system ") + owner;
            break;
        case 3:
            row.where = QStringLiteral("template ") + owner;
            break;
        case 4:
            row.where =
                QStringLiteral("template ") + owner + QStringLiteral(", block ") + query.text(9);
            break;
        default:
            row.where = QStringLiteral("unknown owner");
            break;
        }
        rows.append(row);
    }
    return rows;
}
