// Importing a device template (a XIF file's interface) into a network's database.

#include "NetworkStore.h"

#include "PlatformError.h"
#include "PlatformObjects.h"
#include "SimErrors.h"
#include "XifFile.h"

// Stores a device interface, given as an XifInterface, in the tables templates, blocks, variables
// and properties. importTemplate finds the template row by name in the first system, or adds it,
// and hands its id to importInto, which clears the old interface and writes the new one. Both hold
// a Transaction and commit as their last database step, so an exception on the way leaves the
// commit unreached.
qint64 NetworkStore::importTemplate(const QString &name, const XifInterface &xif,
                                    const QString &sourcePath)
{
    // A name of 128 characters passes and one of 129 is refused. The message quotes at most 200
    // characters of it.
    if (name.isEmpty() || name.size() > kMaxStoreName)
        throw PlatformError(SimError::InvalidArgument,
                            QStringLiteral("Invalid template name \"%1\".").arg(name.left(200)));
    Transaction transaction(*m_db);
    const qint64 system = firstSystemId();
    // 0 stands for "no such template" until the query finds one; should several rows share the
    // name, the lowest id wins.
    qint64 id = 0;
    {
        Query query(*m_db, "SELECT id FROM templates WHERE system_id = ?1 AND name = ?2 "
                           "ORDER BY id LIMIT 1");
        query.bind(1, system).bind(2, name);
        if (query.next())
            id = query.integer(0);
    }
    if (!id) {
        // The row starts with its system and name only; importInto fills in program_id, family and
        // source.
        Query(*m_db, "INSERT INTO templates(system_id, name) VALUES(?1, ?2)")
            .bind(1, system)
            .bind(2, name)
            .run();
        id = m_db->lastInsertId();
    }
    importInto(id, xif, sourcePath);
    transaction.commit();
    return id;
}

void NetworkStore::importInto(qint64 id, const XifInterface &xif, const QString &sourcePath)
{
    Transaction transaction(*m_db);
    {
        // Checked before the first DELETE, so a template with devices keeps its interface
        // untouched.
        Query used(*m_db, "SELECT 1 FROM devices WHERE template_id = ?1 LIMIT 1");
        used.bind(1, id);
        if (used.next())
            throw PlatformError(SimError::AlreadyExists,
                                QStringLiteral("The template is in use by devices."));
        // Must run before the blocks are deleted, because the subquery finds the owners through
        // them. Rows of other owner kinds stay.
        Query(*m_db, "DELETE FROM component_apps WHERE owner_kind = 4 AND owner_id IN "
                     "(SELECT id FROM blocks WHERE template_id = ?1)")
            .bind(1, id)
            .run();
        Query(*m_db, "DELETE FROM properties WHERE template_id = ?1").bind(1, id).run();
        Query(*m_db, "DELETE FROM variables WHERE template_id = ?1").bind(1, id).run();
        Query(*m_db, "DELETE FROM blocks WHERE template_id = ?1").bind(1, id).run();
        // The template row is updated rather than replaced, so its id stays valid for whatever
        // refers to it.
        Query(*m_db, "UPDATE templates SET program_id = ?2, family = ?3, source = ?4 WHERE id = ?1")
            .bind(1, id)
            .bind(2, xif.programId)
            .bind(3, xif.family)
            .bind(4, sourcePath)
            .run();
    }

    // Here ownerKind is 0 for the template itself, 1 for a block and 2 for a variable, a different
    // numbering from owner_kind in component_apps.
    auto addProperty = [&](const XifProperty &property, int ownerKind, qint64 ownerId) {
        Query(*m_db, "INSERT INTO properties(template_id, owner_kind, owner_id, name, scope, "
                     "type_index, default_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bind(1, id)
            .bind(2, ownerKind)
            .bind(3, ownerId)
            .bind(4, property.name)
            .bind(5, property.typeScope)
            .bind(6, property.typeIndex)
            .bind(7, property.defaultValue)
            .run();
    };
    auto addVariable = [&](const XifVariable &variable, qint64 blockId) {
        Query(*m_db, "INSERT INTO variables(template_id, block_id, name, direction, type, "
                     "default_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
            .bind(1, id)
            .bind(2, blockId)
            .bind(3, variable.name)
            .bind(4, variable.input ? 0 : 1)
            .bind(5, variable.type)
            .bind(6, variable.defaultValue)
            .run();
        // Read before the properties are inserted, since each of those inserts changes the last
        // id.
        const qint64 variableId = m_db->lastInsertId();
        for (const XifProperty &property : variable.properties)
            addProperty(property, 2, variableId);
    };
    for (const XifProperty &property : xif.deviceProperties)
        addProperty(property, 0, id);
    for (const XifBlock &block : xif.blocks) {
        Query(*m_db, "INSERT INTO blocks(template_id, name) VALUES(?1, ?2)")
            .bind(1, id)
            .bind(2, block.name)
            .run();
        const qint64 blockId = m_db->lastInsertId();
        for (const XifVariable &variable : block.variables)
            addVariable(variable, blockId);
        for (const XifProperty &property : block.properties)
            addProperty(property, 1, blockId);
    }
    // Block id 0 marks a variable that belongs to the device and not to a block.
    for (const XifVariable &variable : xif.deviceVariables)
        addVariable(variable, 0);
    transaction.commit();
}
