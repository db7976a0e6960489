/*
 * Tests a registry kept in SQLite files, one hive file for each root, and the splitting of key
 * paths into names. Each store test has its own temporary folder with a RegistryStore on it,
 * creates or opens keys to get handles, and then reads and writes through those handles. Several
 * tests go past that one store to prove what is really on disk: they open a hive with SQLite
 * directly, put a second store on the same folder, or run two writer processes at once.
 */
#include "TestSupport.h"

#include "RegistryPath.h"
#include "RegistryStore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Root handles are made without a store, so these constants serve the store of each test.
const RegistryKey kMachine = RegistryKey::rootKey(RegistryRoot::LocalMachine);
const RegistryKey kUser = RegistryKey::rootKey(RegistryRoot::CurrentUser);

// Adds the terminating NUL to the data itself, as the store keeps bytes exactly as given:
// sz("1.3") is four bytes.
QByteArray sz(const char *text)
{
    return QByteArray(text) + '\0';
}

class RegistryStoreTest : public ::testing::Test
{
protected:
    // Must be declared before the store, which takes its path. Members are destroyed in reverse
    // order, so the store is also gone before the folder is removed.
    QTemporaryDir folder{testStateDir() + QStringLiteral("/hives-XXXXXX")};
    RegistryStore store{folder.path()};

    // Also returns the existing key if the path is already there. A failure is recorded with
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    RegistryKey create(const RegistryKey &parent, const QString &path)
    {
        RegistryKey key;
        EXPECT_EQ(store.createKey(parent, path, key), RegistryResult::Ok) << path.toStdString();
        return key;
    }
    RegistryResult open(const RegistryKey &parent, const QString &path, RegistryKey &key)
    {
        return store.openKey(parent, path, key);
    }
    // Asks twice: first without a buffer to learn the size, then with one of exactly that size.
    // The 'x' filling makes bytes that were not written visible. "<missing>" keeps an absent value
    // apart from an empty one, and `type` is left untouched in that case.
    QByteArray read(const RegistryKey &key, const QString &name, RegistryType *type = nullptr)
    {
        RegistryValueInfo info;
        if (store.queryValue(key, name, info) != RegistryResult::Ok)
            return "<missing>";
        QByteArray data(info.size, 'x');
        EXPECT_EQ(store.queryValue(key, name, info, &data), RegistryResult::Ok);
        if (type)
            *type = info.type;
        return data;
    }
    // Stops at the first result that is not Ok, so an error would show as a list that is too
    // short.
    QStringList subkeys(const RegistryKey &key)
    {
        QStringList names;
        QString name;
        for (qint32 i = 0; store.enumKey(key, i, name) == RegistryResult::Ok; ++i)
            names.append(name);
        return names;
    }
};

TEST(RegistryPathTest, SplitsKeyPaths)
{
    const QString longName(MaxRegistryKeyName, u'k');
    // nullopt means the path is refused. An empty path is valid and has no names. One backslash at
    // the end is dropped, but a leading one, a doubled one or a lone one would make an empty name
    // and is refused, as is a NUL character. A name may have exactly MaxRegistryKeyName
    // characters, not one more.
    const struct
    {
        QString path;
        std::optional<QStringList> names;
    } cases[] = {
        {QString(), QStringList()},
        {QStringLiteral("SOFTWARE"), QStringList{QStringLiteral("SOFTWARE")}},
        {QStringLiteral("A\\b c\\D"), QStringList{u"A"_qs, u"b c"_qs, u"D"_qs}},
        {QStringLiteral("A\\B\\"), QStringList{u"A"_qs, u"B"_qs}},
        {longName, QStringList{longName}},
        {longName + u'k', std::nullopt},
        {QStringLiteral("\\A"), std::nullopt},
        {QStringLiteral("A\\\\B"), std::nullopt},
        {QStringLiteral("\\"), std::nullopt},
        {QStringLiteral("A\\B\\\\"), std::nullopt},
        {QStringLiteral("A") + QChar(u'\0') + u"B", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitRegistryPath(c.path), c.names) << c.path.toStdString();
}

TEST_F(RegistryStoreTest, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    const RegistryKey key = create(kMachine, QStringLiteral("SOFTWARE\\Welvane\\Drossel"));
    RegistryKey again;
    ASSERT_EQ(open(kMachine, QStringLiteral("software\\WELVANE\\drossel"), again),
              RegistryResult::Ok);
    EXPECT_EQ(again.id, key.id);
    // Creating a key that exists in another spelling gives the same id, not a second key.
    EXPECT_EQ(create(kMachine, QStringLiteral("Software\\welvane\\DROSSEL")).id, key.id);
    EXPECT_EQ(subkeys(create(kMachine, QStringLiteral("software"))),
              QStringList{QStringLiteral("Welvane")});

    ASSERT_EQ(store.setValue(key, QStringLiteral("Version"), RegistryType::String, sz("1.3")),
              RegistryResult::Ok);
    // Replaces the value written just before. The enumeration below finds one value, under the
    // first spelling.
    ASSERT_EQ(store.setValue(key, QStringLiteral("VERSION"), RegistryType::String, sz("2.0")),
              RegistryResult::Ok);
    EXPECT_EQ(read(key, QStringLiteral("version")), sz("2.0"));
    QString name;
    RegistryValueInfo info;
    QByteArray data;
    ASSERT_EQ(store.enumValue(key, 0, name, info, data), RegistryResult::Ok);
    EXPECT_EQ(name, QStringLiteral("Version"));
    EXPECT_EQ(store.enumValue(key, 1, name, info, data), RegistryResult::NoMoreItems);

    // The hives are apart: the same path below the other root is another key.
    RegistryKey user;
    EXPECT_EQ(open(kUser, QStringLiteral("SOFTWARE"), user), RegistryResult::NotFound);
}

TEST_F(RegistryStoreTest, ValuesKeepTheirTypeAndBytesAndTheDefaultValueIsSeparate)
{
    const RegistryKey key = create(kMachine, QStringLiteral("Values"));
    // The length is given because the constructor would otherwise stop at the first NUL. "abc",
    // NUL, "def", NUL makes 8 bytes.
    const QByteArray withNul("abc\0def\0", 8);
    // An empty name stands for the key's default value.
    ASSERT_EQ(store.setValue(key, QString(), RegistryType::String, sz("default")),
              RegistryResult::Ok);
    ASSERT_EQ(store.setValue(key, QStringLiteral("Text"), RegistryType::String, withNul),
              RegistryResult::Ok);
    ASSERT_EQ(store.setValue(key, QStringLiteral("Count"), RegistryType::Number,
                             RegistryStore::numberData(0x01020304)),
              RegistryResult::Ok);
    ASSERT_EQ(store.setValue(key, QStringLiteral("Empty"), RegistryType::String, QByteArray()),
              RegistryResult::Ok);

    RegistryType type = RegistryType::None;
    EXPECT_EQ(read(key, QString(), &type), sz("default"));
    EXPECT_EQ(type, RegistryType::String);
    EXPECT_EQ(read(key, QStringLiteral("Text")), withNul);
    // Numbers are stored with the lowest byte first, so 0x01020304 reads back as 04 03 02 01.
    EXPECT_EQ(read(key, QStringLiteral("Count"), &type), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(type, RegistryType::Number);
    EXPECT_EQ(read(key, QStringLiteral("Empty")), QByteArray());
    EXPECT_EQ(read(key, QStringLiteral("Missing")), "<missing>");

    // A buffer too small gets nothing and learns the size needed.
    RegistryValueInfo info;
    QByteArray small(3, '\0');
    EXPECT_EQ(store.queryValue(key, QStringLiteral("Text"), info, &small),
              RegistryResult::MoreData);
    EXPECT_EQ(info.size, 8);

    // sz("12") is three bytes with its NUL, not the four that a number takes.
    EXPECT_EQ(store.setValue(key, QStringLiteral("Bad"), RegistryType::Number, sz("12")),
              RegistryResult::InvalidParameter);
    EXPECT_EQ(store.setValue(key, QStringLiteral("Bad"), RegistryType::None, sz("12")),
              RegistryResult::InvalidParameter);

    // A key without a default value has none, while its named values are there.
    const RegistryKey other = create(kMachine, QStringLiteral("Values\\Other"));
    ASSERT_EQ(store.setValue(other, QStringLiteral("Name"), RegistryType::String, sz("x")),
              RegistryResult::Ok);
    EXPECT_EQ(read(other, QString()), "<missing>");

    // Everything is in the files: a second store on the folder sees it.
    RegistryStore second(folder.path());
    RegistryKey seen;
    ASSERT_EQ(second.openKey(kMachine, QStringLiteral("VALUES"), seen), RegistryResult::Ok);
    info = {};
    EXPECT_EQ(second.queryValue(seen, QStringLiteral("count"), info), RegistryResult::Ok);
    EXPECT_EQ(info.type, RegistryType::Number);
}

TEST_F(RegistryStoreTest, AKeyWithSubkeysRefusesAPlainDelete)
{
    const RegistryKey parent = create(kMachine, QStringLiteral("Top\\Parent"));
    const RegistryKey child = create(parent, QStringLiteral("Child"));
    ASSERT_EQ(store.setValue(child, QStringLiteral("v"), RegistryType::String, sz("1")),
              RegistryResult::Ok);

    EXPECT_EQ(store.deleteKey(kMachine, QStringLiteral("Top\\Parent")),
              RegistryResult::AccessDenied);
    // The child still holds a value. Only subkeys stand in the way of a delete, values go with
    // their key.
    EXPECT_EQ(store.deleteKey(kMachine, QStringLiteral("top\\parent\\CHILD")), RegistryResult::Ok);
    EXPECT_EQ(store.deleteKey(kMachine, QStringLiteral("Top\\Parent\\Child")),
              RegistryResult::NotFound);
    EXPECT_EQ(store.deleteKey(kMachine, QStringLiteral("Top\\Parent")), RegistryResult::Ok);
    // An empty path means the given key itself, here the root of the hive, which still contains
    // Top.
    EXPECT_EQ(store.deleteKey(kMachine, QString()), RegistryResult::AccessDenied);

    // Handles of deleted keys stay dead, also when the name comes back.
    RegistryKey reborn = create(kMachine, QStringLiteral("Top\\Parent\\Child"));
    // Ids are not used again. If they were, the old handle would silently reach the new key.
    EXPECT_NE(reborn.id, child.id);
    RegistryValueInfo info;
    EXPECT_EQ(store.queryValue(child, QStringLiteral("v"), info), RegistryResult::KeyDeleted);
    // The new key is alive but starts without the old value, hence NotFound and not KeyDeleted.
    EXPECT_EQ(store.queryValue(reborn, QStringLiteral("v"), info), RegistryResult::NotFound);
    EXPECT_EQ(store.setValue(child, QStringLiteral("v"), RegistryType::String, sz("2")),
              RegistryResult::KeyDeleted);
    RegistryKey below;
    EXPECT_EQ(store.createKey(parent, QStringLiteral("More"), below), RegistryResult::KeyDeleted);
}

TEST_F(RegistryStoreTest, SubkeysAreEnumeratedByNameUntilNoneIsLeft)
{
    const RegistryKey key = create(kMachine, QStringLiteral("List"));
    for (const char *name : {"beta", "Alpha", "gamma"})
        create(key, QString::fromLatin1(name));
    // Sorted by name, though beta was created first. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(subkeys(key), (QStringList{u"Alpha"_qs, u"beta"_qs, u"gamma"_qs}));
    QString name;
    // Indexes start at 0, so with three subkeys 3 is the first one past the end.
    EXPECT_EQ(store.enumKey(key, 3, name), RegistryResult::NoMoreItems);
    EXPECT_EQ(store.enumKey(key, -1, name), RegistryResult::NoMoreItems);
    EXPECT_TRUE(name.isEmpty());
}

// A write that fails half-way leaves nothing of itself behind, and the store goes on.
TEST_F(RegistryStoreTest, AWriteCommitsWholeOrNotAtAll)
{
    // Makes sure that the hive file and its keys table exist before the trigger is put on that
    // table.
    create(kMachine, QStringLiteral("Ready"));
    sqlite3 *db = nullptr;
    const QString hive =
        folder.path() + u'/' + RegistryStore::hiveFileName(RegistryRoot::LocalMachine);
    ASSERT_EQ(sqlite3_open(hive.toUtf8().constData(), &db), SQLITE_OK);
    // The trigger is stored in the file, so it also acts on the store's own connection. ABORT
    // undoes only the failing insert. New and Levels, inserted before Boom, go away only if the
    // store rolls back its whole transaction.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.name = 'Boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    RegistryKey key;
    EXPECT_EQ(store.createKey(kMachine, QStringLiteral("New\\Levels\\Boom"), key),
              RegistryResult::StoreFailure);
    EXPECT_FALSE(key.isOpen());
    EXPECT_TRUE(store.lastFailure().contains(QStringLiteral("refused")));
    EXPECT_EQ(open(kMachine, QStringLiteral("New"), key), RegistryResult::NotFound);
    EXPECT_EQ(subkeys(kMachine), QStringList{QStringLiteral("Ready")});
    // The same store can still write, and the same levels can be made, so no half-open transaction
    // was left behind.
    create(kMachine, QStringLiteral("New\\Levels\\Fine"));
}

TEST_F(RegistryStoreTest, AFileThatIsNoHiveIsRefusedAndLeftAlone)
{
    const QString hive =
        folder.path() + u'/' + RegistryStore::hiveFileName(RegistryRoot::CurrentUser);
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Bytes that do not start with SQLite's file header, so the file cannot be taken for a
    // database.
    const QByteArray junk(4096, 'j');
    file.write(junk);
    file.close();

    RegistryKey key;
    EXPECT_EQ(store.createKey(kUser, QStringLiteral("A"), key), RegistryResult::StoreFailure);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The refused file must keep its content byte for byte, not be replaced by a new empty hive.
    EXPECT_EQ(file.readAll(), junk);
    // The other hive is not affected.
    create(kMachine, QStringLiteral("A"));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    const int count = 150;
    QProcess first;
    QProcess second;
    // Both processes are started before either is waited for, so that their writes overlap in the
    // same hive.
    for (auto [process, tag] : {std::pair{&first, "one"}, std::pair{&second, "two"}})
        process->start(QStringLiteral(REGISTRY_WRITER),
                       {folder.path(), QString::fromLatin1(tag), QString::number(count)});
    for (QProcess *process : {&first, &second}) {
        // The limit is two minutes, in milliseconds. Writers that block each other for good would
        // fail here instead of hanging the test.
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        // The writer prints the store's last failure to its error output, which is passed on here.
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }

    RegistryKey shared;
    // Both writers create this key, and they must end up sharing one.
    ASSERT_EQ(open(kMachine, QStringLiteral("Shared"), shared), RegistryResult::Ok);
    for (const char *tag : {"one", "two"}) {
        // The values one0 to one149 and two0 to two149 lie side by side in the shared key, each
        // holding its own number as text with a NUL.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(read(shared, QString::fromLatin1(tag) + QString::number(i)),
                      QByteArray::number(i) + '\0');
        RegistryKey own;
        ASSERT_EQ(open(shared, QString::fromLatin1(tag), own), RegistryResult::Ok);
        // Each writer also made Key0 to Key149 below its own tag, so a lost write would lower this
        // count.
        EXPECT_EQ(subkeys(own).size(), count);
    }
}

} // namespace
