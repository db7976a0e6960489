/*
 * Keeps one simulated network in one SQLite file. A new network is built under a temporary name,
 * filled, renamed and then opened again like any existing one. Methods that take a path such as
 * "Drives/RZT1" walk it name by name down to a row id and work on that row. Changes run inside a
 * Transaction and count only once commit is reached. Database failures arrive as PlatformError,
 * because networkDbError is handed to SqliteDb with the file's setup.
 */
#include "NetworkStore.h"

#include "PlatformError.h"
#include "PlatformObjects.h"
#include "SimErrors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// What a failure of the network database is called where it reaches the user.
QString failedStep(const SqliteFailure &failure)
{
    switch (failure.kind) {
    case SqliteFailure::Kind::Exec:
        // Cut short because the text can be long: createSchema runs the whole of kSchema as a
        // single exec.
        return failure.sql.left(40);
    case SqliteFailure::Kind::Prepare:
        return QStringLiteral("preparing a query");
    case SqliteFailure::Kind::Bind:
        return QStringLiteral("binding a value");
    case SqliteFailure::Kind::FormatRead:
        return QStringLiteral("reading");
    case SqliteFailure::Kind::RolledBack:
        return QStringLiteral("a transaction that was rolled back");
    default:
        return QStringLiteral("a query");
    }
}

// Turns a database failure into the error shown to the user. Kinds that explain themselves are
// settled first, then the condition of the disk or file, and what is left gets a general text with
// the database's own message.
PlatformError networkDbError(const SqliteFailure &failure)
{
    const QString &path = failure.path;
    switch (failure.kind) {
    case SqliteFailure::Kind::Missing:
        return PlatformError(SimError::NetworkMissing,
                             QStringLiteral("The database file %1 does not exist.").arg(path));
    case SqliteFailure::Kind::Exists:
        return PlatformError(SimError::AlreadyExists,
                             QStringLiteral("The database file %1 exists already.").arg(path));
    case SqliteFailure::Kind::CannotOpen:
        return PlatformError(SimError::DatabaseFailure,
                             QStringLiteral("Cannot open %1: %2").arg(path, failure.message));
    case SqliteFailure::Kind::Foreign:
        return PlatformError(
            SimError::DatabaseCorrupt,
            QStringLiteral("The file %1 is not a network database or is damaged.").arg(path));
    default:
        break;
    }
    // The order of these tests decides the message. A failure that counts both as a full disk and
    // as read-only is reported as a full disk.
    if (failure.diskFull)
        return PlatformError(SimError::DatabaseFailure,
                             QStringLiteral("The network database %1 cannot be changed: its "
                                            "disk is full (%2 refused); it can still be read, "
                                            "and nothing of the change was kept.")
                                 .arg(path, failedStep(failure)));
    if (failure.isReadOnly())
        return PlatformError(SimError::ReadOnly,
                             QStringLiteral("The network database %1 can only be read: you may "
                                            "not write to the file or to its folder.")
                                 .arg(path));
    if (failure.isDamaged())
        return PlatformError(
            SimError::DatabaseCorrupt,
            QStringLiteral("The file %1 is damaged (%2).").arg(path, failedStep(failure)));
    return PlatformError(SimError::DatabaseFailure,
                         QStringLiteral("Database %1: %2 failed: %3")
                             .arg(path, failedStep(failure), failure.message));
}

// createSchema writes this tag into the meta table, and kNetworkFile gives the same one to
// SqliteDb. It has to stay above kNetworkFile, since objects in one source file are initialized in
// the order they are defined.
const QString kFormatTag = QStringLiteral("tarvos-network 1");
const SqliteSetup kNetworkFile{.formatTag = kFormatTag, .error = networkDbError};

// A subsystem at the top has parent_id 0 and not NULL, because SQL treats NULLs as different and
// the UNIQUE rule would then allow two top subsystems of the same name. For the same reason
// parent_id has no foreign key: 0 is no row. owner_id has none either, as its table depends on
// owner_kind. Template names are indexed but not unique, so a lookup by name has to choose one.
const char *const kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE systems(id INTEGER PRIMARY KEY, name TEXT NOT NULL,
    mode INTEGER NOT NULL DEFAULT 0, import_folder TEXT NOT NULL DEFAULT '');
CREATE TABLE subsystems(id INTEGER PRIMARY KEY, system_id INTEGER NOT NULL REFERENCES systems(id),
    parent_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, UNIQUE(system_id, parent_id, name));
CREATE TABLE templates(id INTEGER PRIMARY KEY, system_id INTEGER NOT NULL REFERENCES systems(id),
    name TEXT NOT NULL, program_id TEXT NOT NULL DEFAULT '', kind INTEGER NOT NULL DEFAULT 1,
    family TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT '');
CREATE INDEX templates_by_name ON templates(system_id, name);
CREATE INDEX templates_by_program ON templates(system_id, program_id);
CREATE TABLE blocks(id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES templates(id) ON DELETE CASCADE,
    name TEXT NOT NULL, UNIQUE(template_id, name));
CREATE TABLE variables(id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES templates(id) ON DELETE CASCADE,
    block_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, direction INTEGER NOT NULL,
    type TEXT NOT NULL, default_value TEXT NOT NULL DEFAULT '', UNIQUE(template_id, name));
CREATE INDEX variables_by_block ON variables(block_id, name);
CREATE TABLE properties(id INTEGER PRIMARY KEY,
    template_id INTEGER NOT NULL REFERENCES templates(id) ON DELETE CASCADE,
    owner_kind INTEGER NOT NULL, owner_id INTEGER NOT NULL, name TEXT NOT NULL,
    scope INTEGER NOT NULL, type_index INTEGER NOT NULL, default_value TEXT NOT NULL DEFAULT '');
CREATE INDEX properties_by_owner ON properties(owner_kind, owner_id, name);
CREATE TABLE devices(id INTEGER PRIMARY KEY,
    subsystem_id INTEGER NOT NULL REFERENCES subsystems(id),
    template_id INTEGER NOT NULL REFERENCES templates(id), name TEXT NOT NULL,
    state INTEGER NOT NULL DEFAULT 4, commissioned INTEGER NOT NULL DEFAULT 1,
    test_result INTEGER NOT NULL DEFAULT 0, UNIQUE(subsystem_id, name));
CREATE INDEX devices_by_template ON devices(template_id);
CREATE TABLE device_records(id INTEGER PRIMARY KEY,
    device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
    key TEXT NOT NULL, value TEXT NOT NULL DEFAULT '', UNIQUE(device_id, key));
CREATE TABLE variable_values(device_id INTEGER NOT NULL, variable_id INTEGER NOT NULL,
    value TEXT NOT NULL, PRIMARY KEY(device_id, variable_id)) WITHOUT ROWID;
CREATE TABLE property_values(device_id INTEGER NOT NULL, property_id INTEGER NOT NULL,
    value TEXT NOT NULL, PRIMARY KEY(device_id, property_id)) WITHOUT ROWID;
CREATE TABLE drive_memory(device_id INTEGER NOT NULL, parameter INTEGER NOT NULL,
    value INTEGER NOT NULL, PRIMARY KEY(device_id, parameter)) WITHOUT ROWID;
CREATE TABLE component_apps(id INTEGER PRIMARY KEY, owner_kind INTEGER NOT NULL,
    owner_id INTEGER NOT NULL, name TEXT NOT NULL, program_identifier TEXT NOT NULL,
    command_id INTEGER NOT NULL DEFAULT 0, object_class INTEGER NOT NULL,
    description TEXT NOT NULL DEFAULT '', version_text TEXT NOT NULL DEFAULT '',
    second_text TEXT NOT NULL DEFAULT '', default_flag INTEGER NOT NULL DEFAULT 0);
CREATE INDEX component_apps_by_owner ON component_apps(owner_kind, owner_id, name);
CREATE TABLE faults(id INTEGER PRIMARY KEY, device_path TEXT NOT NULL, call TEXT NOT NULL,
    number INTEGER NOT NULL DEFAULT 0, description TEXT NOT NULL DEFAULT '',
    times INTEGER NOT NULL DEFAULT -1);
CREATE TABLE named_objects(id INTEGER PRIMARY KEY, object_class INTEGER NOT NULL,
    owner_id INTEGER NOT NULL, name TEXT NOT NULL, UNIQUE(object_class, owner_id, name));
)";

// Names the ASCII ranges itself, as a general letter test would also accept accented letters. "%"
// is left out on purpose: fileFor uses it to begin an escape.
bool isPlainFileChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u' ' || u == u'_' || u == u'-' || u == u'.';
}

// As this never returns, callers need no return statement after it; firstSystemId relies on that.
[[noreturn]] void notFound(const QString &what)
{
    throw PlatformError(SimError::ItemNotFound, what);
}

} // namespace

namespace {

// Line and paragraph separators are not control characters in Unicode, but they break a line of
// output just the same.
bool isControl(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// A name as it can be shown on one line of output.
QString printable(const QString &name)
{
    // Cut to 200 characters so that a huge name cannot flood the message. "a", a line feed and "b"
    // come out as "a?b".
    QString shown = name.left(200);
    for (QChar &c : shown) {
        if (isControl(c))
            c = u'?';
    }
    return shown;
}

// The rule for one part of a path. "/" is barred because it separates the parts. The length counts
// UTF-16 units, so a character outside the basic plane uses up two.
bool isValidName(const QString &name)
{
    return !name.isEmpty() && name.size() <= kMaxStoreName && !name.contains(u'/') &&
           name != u"." && name != u".." && std::none_of(name.cbegin(), name.cend(), isControl);
}

} // namespace

void checkStoreName(const QString &kind, const QString &name)
{
    // Text made of blanks alone passes isValidName, so it is tested here as well. The kind is only
    // a word for the message, such as "device".
    if (!isValidName(name) || name.trimmed().isEmpty())
        throw PlatformError(SimError::InvalidArgument,
                            QStringLiteral("Invalid %1 name \"%2\": a name has 1 to %3 "
                                           "characters, is not \".\" or \"..\", and holds no "
                                           "\"/\" and no control characters.")
                                .arg(kind, printable(name))
                                .arg(kMaxStoreName));
}

// Empty parts are refused, so "A//B", "/A", "A/" and the empty text all throw. The list returned
// therefore has at least one part, and callers rely on that.
QStringList splitStorePath(const QString &path)
{
    const QStringList parts = path.split(u'/');
    if (!std::all_of(parts.cbegin(), parts.cend(), isValidName))
        throw PlatformError(SimError::InvalidArgument,
                            QStringLiteral("Invalid path \"%1\".").arg(printable(path)));
    return parts;
}

// Gives each name a file name that is plain on common file systems. Working on the UTF-8 bytes, it
// keeps the plain characters and writes any other byte as "%" and two hex digits: "Lab/1" becomes
// "Lab%2F1" and "é" becomes "%C3%A9". It does not check the name or look at the disk.
QString NetworkStore::fileFor(const QString &folder, const QString &networkName)
{
    QString encoded;
    const QByteArray utf8 = networkName.toUtf8();
    for (const char byte : utf8) {
        const QChar c = QChar::fromLatin1(byte);
        // A leading "." would hide the file.
        if (isPlainFileChar(c) && !(encoded.isEmpty() && byte == '.') && byte >= 0)
            encoded += c;
        else
            encoded += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QChar(u'0')).toUpper();
    }
    return QDir(folder).filePath(encoded + QString::fromLatin1(kExtension));
}

// The reverse of fileFor: "Lab%2F1" plus the extension gives "Lab/1". The extension is cut off by
// length alone, so the file name has to end with it, as the filter in networkNames ensures.
QString NetworkStore::nameFromFile(const QString &fileName)
{
    QString base = QFileInfo(fileName).fileName();
    base.chop(int(qstrlen(kExtension)));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(base.toLatin1()));
}

// A folder that does not exist gives an empty list.
QStringList NetworkStore::networkNames(const QString &folder)
{
    QStringList names;
    const QStringList files = QDir(folder).entryList(
        {QStringLiteral("*") + QString::fromLatin1(kExtension)}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        names.append(nameFromFile(file));
    // Sorted again because the order of the files is not that of the names: "Ä" is stored as
    // "%C3%84", which comes before "A" as a file but after "Z" as a name.
    names.sort();
    return names;
}

// Both names are checked before the folder is made, so a bad name leaves nothing on the disk. The
// optional function fills the new network before it becomes visible under its own name.
std::shared_ptr<NetworkStore> NetworkStore::create(const QString &folder,
                                                   const QString &networkName,
                                                   const QString &systemName, const Filling &fill)
{
    checkStoreName(QStringLiteral("network"), networkName);
    checkStoreName(QStringLiteral("system"), systemName);
    if (!QDir().mkpath(folder))
        throw PlatformError(SimError::DatabaseFailure,
                            QStringLiteral("Cannot create the folder %1.").arg(folder));
    return createAt(fileFor(folder, networkName), networkName, systemName, fill);
}

// Creates the object server's store on first use. Any failure other than AlreadyExists is passed
// on; that one means the file is there now and can be opened below.
std::shared_ptr<NetworkStore> NetworkStore::openServerStore(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw PlatformError(SimError::DatabaseFailure,
                            QStringLiteral("Cannot create the folder %1.").arg(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("objectserver.tsd"));
    if (!QFileInfo::exists(path)) {
        try {
            return createAt(path, QStringLiteral("Object Server"), QStringLiteral("Server"));
        } catch (const PlatformError &error) {
            // Another process may have made it in the meantime.
            if (error.number() != SimError::AlreadyExists)
                throw;
        }
    }
    return open(path);
}

// Works in four steps: build the file under the temporary name, fold its log back, rename it, and
// open it anew. The store returned is the reopened one, not the one that fill worked on.
std::shared_ptr<NetworkStore> NetworkStore::createAt(const QString &path,
                                                     const QString &networkName,
                                                     const QString &systemName, const Filling &fill)
{
    // Build under a temporary name so that a failed creation leaves no half network,
    // and nothing of itself: a full disk can stop any step, the opening included.
    const QString building = path + QStringLiteral(".new");
    // SQLite would only say that it cannot open the file.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw PlatformError(SimError::DatabaseFailure,
                            QStringLiteral("The network %1 cannot be made: the folder %2 does "
                                           "not exist.")
                                .arg(networkName, folder.filePath()));
    if (!folder.isWritable())
        throw PlatformError(SimError::ReadOnly,
                            QStringLiteral("The network %1 cannot be made: you may not write to "
                                           "the folder %2.")
                                .arg(networkName, folder.filePath()));
    // A creation that was cut off can leave files under this name; they are cleared so that
    // building starts from nothing.
    removeFiles(building);
    try {
        auto store = std::make_shared<NetworkStore>(
            std::make_unique<SqliteDb>(building, SqliteDb::Mode::Create, kNetworkFile));
        // The schema is complete before fill runs, so fill finds all tables and the one system. It
        // may be an empty function, as it is for the server's store.
        store->createSchema(networkName, systemName);
        if (fill)
            fill(*store);
        // Fold the log back so that the renamed file holds everything.
        store->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // Leaving the write-ahead mode lets the database stand as a single file, which is what the
        // rename needs, since it moves only that file.
        store->db().exec("PRAGMA journal_mode=DELETE");
    } catch (...) {
        // Unwinding has already destroyed the store when this runs, so the files are removed after
        // it is gone.
        removeFiles(building);
        throw;
    }
    QFile::remove(building + QStringLiteral("-wal"));
    QFile::remove(building + QStringLiteral("-shm"));
    // QFile::rename does not replace an existing file. A network that another process creates just
    // after the exists test is therefore kept as well.
    if (QFileInfo::exists(path) || !QFile::rename(building, path)) {
        removeFiles(building);
        throw PlatformError(SimError::AlreadyExists,
                            QStringLiteral("The network %1 exists already.").arg(networkName));
    }
    try {
        return open(path);
    } catch (...) {
        // The caller is about to get an exception and will take the network as not created, so the
        // renamed file must not stay.
        removeFiles(path);
        throw;
    }
}

// SQLite keeps up to three side files next to a database, and a stale one must not meet a new
// database of the same name. Most of them are usually absent, so the result of remove is ignored.
void NetworkStore::removeFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Opens an existing file only. A missing one is an error, so a mistyped path does not create an
// empty database.
std::shared_ptr<NetworkStore> NetworkStore::open(const QString &path)
{
    return std::make_shared<NetworkStore>(
        std::make_unique<SqliteDb>(path, SqliteDb::Mode::OpenExisting, kNetworkFile));
}

// Takes over the open database but makes no tables; for a new file createSchema has to follow.
NetworkStore::NetworkStore(std::unique_ptr<SqliteDb> db)
    : m_db(std::move(db))
{
}

// Needs an empty database. Tables, meta rows and the system go in under one transaction, because a
// file with tables but no system would make firstSystemId throw.
void NetworkStore::createSchema(const QString &networkName, const QString &systemName)
{
    Transaction transaction(*m_db);
    m_db->exec(kSchema);
    Query(*m_db, "INSERT INTO meta(key, value) VALUES('format', ?1)").bind(1, kFormatTag).run();
    Query(*m_db, "INSERT INTO meta(key, value) VALUES('name', ?1)").bind(1, networkName).run();
    Query(*m_db, "INSERT INTO systems(name) VALUES(?1)").bind(1, systemName).run();
    transaction.commit();
}

QString NetworkStore::networkName()
{
    Query query(*m_db, "SELECT value FROM meta WHERE key = 'name'");
    return query.next() ? query.text(0) : QString();
}

// The methods here work on a single system, the one with the lowest id. Most lookups pass through
// this, so a file without a system fails here with a clear message.
qint64 NetworkStore::firstSystemId()
{
    Query query(*m_db, "SELECT id FROM systems ORDER BY id LIMIT 1");
    if (!query.next())
        notFound(QStringLiteral("The network has no system."));
    return query.integer(0);
}

// Starts at parent 0 and goes down one level per name. For "Drives/Inner", if "Drives" has id 3,
// then "Inner" is looked up with parent 3. A name that is not found gives no value, while a
// malformed path throws.
std::optional<qint64> NetworkStore::findSubsystem(const QString &subsystemPath)
{
    const qint64 system = firstSystemId();
    qint64 parent = 0;
    for (const QString &name : splitStorePath(subsystemPath)) {
        Query query(*m_db, "SELECT id FROM subsystems WHERE system_id = ?1 AND parent_id = ?2 AND "
                           "name = ?3");
        query.bind(1, system).bind(2, parent).bind(3, name);
        if (!query.next())
            return std::nullopt;
        parent = query.integer(0);
    }
    return parent;
}

// Creates whatever is missing along the path and returns the id of the last part. If "A" exists
// with id 1, "A/B" inserts only "B" with parent 1. A path that exists in full is no error and just
// gives its id.
qint64 NetworkStore::addSubsystem(const QString &subsystemPath)
{
    const QStringList parts = splitStorePath(subsystemPath);
    // Tested before anything is inserted. devicePath and objectPaths stop by the same limit, so a
    // deeper tree could be built but not shown in full.
    if (parts.size() > kMaxSubsystemDepth)
        throw PlatformError(SimError::InvalidArgument,
                            QStringLiteral("Subsystems nest at most %1 deep; \"%2\" is %3 deep.")
                                .arg(kMaxSubsystemDepth)
                                .arg(printable(subsystemPath))
                                .arg(parts.size()));
    Transaction transaction(*m_db);
    const qint64 system = firstSystemId();
    qint64 parent = 0;
    for (const QString &name : parts) {
        Query query(*m_db, "SELECT id FROM subsystems WHERE system_id = ?1 AND parent_id = ?2 AND "
                           "name = ?3");
        query.bind(1, system).bind(2, parent).bind(3, name);
        if (query.next()) {
            parent = query.integer(0);
            continue;
        }
        Query(*m_db, "INSERT INTO subsystems(system_id, parent_id, name) VALUES(?1, ?2, ?3)")
            .bind(1, system)
            .bind(2, parent)
            .bind(3, name)
            .run();
        // Has to be read directly after the insert, before another insert changes it; it is the
        // parent for the next name.
        parent = m_db->lastInsertId();
    }
    transaction.commit();
    return parent;
}

// Missing subsystems are created on the way. They share the device's transaction, so an unknown
// template or a name already taken stops the work before the commit that would keep them.
qint64 NetworkStore::addDevice(const QString &subsystemPath, const QString &deviceName,
                               const QString &templateName)
{
    checkStoreName(QStringLiteral("device"), deviceName);
    Transaction transaction(*m_db);
    const qint64 subsystem = addSubsystem(subsystemPath);
    qint64 templateId = 0;
    {
        // Several templates may bear the same name; the oldest is taken so that the choice is the
        // same every time.
        Query query(*m_db, "SELECT id FROM templates WHERE system_id = ?1 AND name = ?2 "
                           "ORDER BY id LIMIT 1");
        query.bind(1, firstSystemId()).bind(2, templateName);
        if (!query.next())
            notFound(QStringLiteral("No device template named %1.").arg(templateName));
        templateId = query.integer(0);
    }
    {
        // The UNIQUE rule would refuse a duplicate as well, but only with a general database
        // message. Asking first lets the error name the device.
        Query exists(*m_db, "SELECT 1 FROM devices WHERE subsystem_id = ?1 AND name = ?2");
        exists.bind(1, subsystem).bind(2, deviceName);
        if (exists.next())
            throw PlatformError(
                SimError::AlreadyExists,
                QStringLiteral("The device %1/%2 exists already.").arg(subsystemPath, deviceName));
    }
    // State, commissioned and test result are left to the table's defaults: 4, 1 and 0.
    Query(*m_db, "INSERT INTO devices(subsystem_id, template_id, name) VALUES(?1, ?2, ?3)")
        .bind(1, subsystem)
        .bind(2, templateId)
        .bind(3, deviceName)
        .run();
    const qint64 id = m_db->lastInsertId();
    transaction.commit();
    return id;
}

// Splits off the last name as the device and looks up the rest as a subsystem: "Drives/RZT1"
// becomes "RZT1" within "Drives". A malformed path throws, while a well-formed one that leads
// nowhere gives no value.
std::optional<qint64> NetworkStore::findDevice(const QString &devicePath)
{
    QStringList parts = splitStorePath(devicePath);
    // A device always lies in a subsystem, so a single name cannot be one.
    if (parts.size() < 2)
        return std::nullopt;
    const QString deviceName = parts.takeLast();
    const auto subsystem = findSubsystem(parts.join(u'/'));
    if (!subsystem)
        return std::nullopt;
    Query query(*m_db, "SELECT id FROM devices WHERE subsystem_id = ?1 AND name = ?2");
    query.bind(1, *subsystem).bind(2, deviceName);
    if (!query.next())
        return std::nullopt;
    return query.integer(0);
}

// The reverse of findDevice. It starts with the device's name and puts each parent in front, so
// "RZT1" grows to "Drives/RZT1". An unknown id gives no value.
std::optional<QString> NetworkStore::devicePath(qint64 deviceId)
{
    QString path;
    qint64 subsystem = 0;
    {
        Query query(*m_db, "SELECT name, subsystem_id FROM devices WHERE id = ?1");
        query.bind(1, deviceId);
        if (!query.next())
            return std::nullopt;
        path = query.text(0);
        subsystem = query.integer(1);
    }
    // Parent 0 marks the top. The depth test ends the loop even if the parent links in a file form
    // a ring.
    for (int depth = 0; subsystem != 0 && depth <= kMaxSubsystemDepth; ++depth) {
        Query query(*m_db, "SELECT name, parent_id FROM subsystems WHERE id = ?1");
        query.bind(1, subsystem);
        if (!query.next())
            break;
        path = query.text(0) + u'/' + path;
        subsystem = query.integer(1);
    }
    return path;
}

namespace {

// For the methods that change a device: an UPDATE on a row that is not there would change nothing
// and report no error.
qint64 requireDevice(NetworkStore &store, const QString &devicePath)
{
    const auto device = store.findDevice(devicePath);
    if (!device)
        throw PlatformError(SimError::ItemNotFound,
                            QStringLiteral("No device %1.").arg(devicePath.left(200)));
    return *device;
}

} // namespace

// The device is looked up inside the same transaction as the update, so it cannot vanish between
// the two. The code is stored without a range check, which is left to the caller.
void NetworkStore::setDeviceState(const QString &devicePath, qint16 state)
{
    Transaction transaction(*m_db);
    // Values are bound by number and not by their order in the text, so ?2 may stand before ?1.
    Query(*m_db, "UPDATE devices SET state = ?2 WHERE id = ?1")
        .bind(1, requireDevice(*this, devicePath))
        .bind(2, state)
        .run();
    transaction.commit();
}

void NetworkStore::setDeviceCommissioned(const QString &devicePath, bool commissioned)
{
    Transaction transaction(*m_db);
    Query(*m_db, "UPDATE devices SET commissioned = ?2 WHERE id = ?1")
        .bind(1, requireDevice(*this, devicePath))
        .bind(2, commissioned ? 1 : 0)
        .run();
    transaction.commit();
}

// Accepts any code; the command line limits it to 0 to 15 before it calls.
void NetworkStore::setDeviceTestResult(const QString &devicePath, qint16 code)
{
    Transaction transaction(*m_db);
    Query(*m_db, "UPDATE devices SET test_result = ?2 WHERE id = ?1")
        .bind(1, requireDevice(*this, devicePath))
        .bind(2, code)
        .run();
    transaction.commit();
}

// Changes the first system only. The command line passes 0 for on-net and 1 for off-net.
void NetworkStore::setSystemMode(qint16 mode)
{
    Transaction transaction(*m_db);
    Query(*m_db, "UPDATE systems SET mode = ?2 WHERE id = ?1")
        .bind(1, firstSystemId())
        .bind(2, mode)
        .run();
    transaction.commit();
}

// The text is stored as given, with no test that the folder exists.
void NetworkStore::setImportFolder(const QString &folder)
{
    Transaction transaction(*m_db);
    Query(*m_db, "UPDATE systems SET import_folder = ?2 WHERE id = ?1")
        .bind(1, firstSystemId())
        .bind(2, folder)
        .run();
    transaction.commit();
}

// Checks only that the name is neither empty nor too long; a "/" is accepted here, unlike in
// checkStoreName. The same name twice for one class and owner breaks the table's UNIQUE rule, so
// the insert is refused.
qint64 NetworkStore::addNamedObject(qint16 objectClass, qint64 ownerId, const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxStoreName)
        throw PlatformError(SimError::InvalidArgument,
                            QStringLiteral("Invalid name \"%1\".").arg(name.left(200)));
    Transaction transaction(*m_db);
    Query(*m_db, "INSERT INTO named_objects(object_class, owner_id, name) VALUES(?1, ?2, ?3)")
        .bind(1, objectClass)
        .bind(2, ownerId)
        .bind(3, name)
        .run();
    const qint64 id = m_db->lastInsertId();
    transaction.commit();
    return id;
}

void NetworkStore::addFault(const StoredFault &fault)
{
    // Called only for its check, which throws on a malformed path. Whether the device exists is
    // not tested here.
    splitStorePath(fault.devicePath);
    Transaction transaction(*m_db);
    Query(*m_db, "INSERT INTO faults(device_path, call, number, description, times) "
                 "VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind(1, fault.devicePath)
        .bind(2, fault.call)
        .bind(3, fault.number)
        .bind(4, fault.description)
        .bind(5, fault.times)
        .run();
    transaction.commit();
}

// The path is compared as a whole, so "Drives" does not clear the faults of "Drives/RZT1".
void NetworkStore::clearFaults(const QString &devicePath)
{
    Transaction transaction(*m_db);
    if (devicePath.isEmpty())
        Query(*m_db, "DELETE FROM faults").run();
    else
        Query(*m_db, "DELETE FROM faults WHERE device_path = ?1").bind(1, devicePath).run();
    transaction.commit();
}

// The columns are selected in the order of the StoredFault fields, because each row is built by
// position. Sorting by id returns the faults in the order they were added.
QList<NetworkStore::StoredFault> NetworkStore::faults()
{
    QList<StoredFault> result;
    Query query(*m_db, "SELECT device_path, call, number, description, times FROM faults "
                       "ORDER BY id");
    while (query.next())
        result.append({query.text(0), query.text(1), qint32(query.integer(2)), query.text(3),
                       int(query.integer(4))});
    return result;
}

// Lists each subsystem, then its devices with their blocks, then the subsystems inside it. The
// demo network begins with "Demo/System/Drives" and "Demo/System/Drives/RZT1". The network and the
// system have no line of their own.
QStringList NetworkStore::objectPaths()
{
    QStringList paths;
    const QString network = networkName();
    const qint64 system = firstSystemId();
    QString systemName;
    {
        Query query(*m_db, "SELECT name FROM systems WHERE id = ?1");
        query.bind(1, system);
        if (query.next())
            systemName = query.text(0);
    }
    // Walk subsystems depth first, in order of creation.
    struct Pending
    {
        qint64 id;
        QString path;
        int depth;
    };
    QList<Pending> stack;
    // Puts the subsystems directly below a parent on the stack, with their paths already complete.
    // The depth passed in is that of the children, not of the parent.
    auto children = [&](qint64 parent, const QString &prefix, int depth) {
        // A file made by other means may nest deeper than a network can be built.
        if (depth > kMaxSubsystemDepth)
            return;
        QList<Pending> found;
        Query query(*m_db,
                    "SELECT id, name FROM subsystems WHERE system_id = ?1 AND parent_id = ?2 "
                    "ORDER BY id");
        query.bind(1, system).bind(2, parent);
        while (query.next())
            found.append({query.integer(0), prefix + u'/' + query.text(1), depth});
        // The stack gives back the last entry first, so the children go on in reverse. With ids 2
        // and 5, 5 is pushed before 2, and 2 is visited first.
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            stack.append(*it);
    };
    // Depth 1 is the top level, which agrees with addSubsystem counting the names in a path.
    children(0, network + u'/' + systemName, 1);
    while (!stack.isEmpty()) {
        const Pending subsystem = stack.takeLast();
        paths.append(subsystem.path);
        // The number in each pair is the device's template id, not its own id, because the blocks
        // are looked up by template. Collecting the devices first ends their query before the
        // block queries begin.
        QList<std::pair<qint64, QString>> devices;
        {
            Query query(*m_db, "SELECT id, name, template_id FROM devices WHERE subsystem_id = ?1 "
                               "ORDER BY id");
            query.bind(1, subsystem.id);
            while (query.next())
                devices.append({query.integer(2), subsystem.path + u'/' + query.text(1)});
        }
        for (const auto &[templateId, devicePath] : devices) {
            paths.append(devicePath);
            // Blocks belong to the template, so two devices made from the same one show the same
            // block names.
            Query blocks(*m_db, "SELECT name FROM blocks WHERE template_id = ?1 ORDER BY id");
            blocks.bind(1, templateId);
            while (blocks.next())
                paths.append(devicePath + u'/' + blocks.text(0));
        }
        // The children land above the siblings still waiting on the stack, so a whole branch is
        // finished before the next one starts.
        children(subsystem.id, subsystem.path, subsystem.depth + 1);
    }
    return paths;
}
