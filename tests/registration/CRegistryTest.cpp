/*
 * Checks string values, key deletion, subkey enumeration and per-user settings of the registry
 * wrapper against the fixture's store, which can be told to refuse chosen names. MachineSetting
 * and AppSetting write with a third argument and read without it. Each kind of call reports
 * trouble its own way: writes through the shared last error number, deletes by returning false,
 * reads and enumeration with an empty string. The fixture's helpers put and inspect data without
 * going through the class, so a test can tell what was stored from what the class reports.
 */
#include "RegistrationFixture.h"

namespace {

const QString kPath = QStringLiteral("SOFTWARE\\Welvane\\Test");

using CRegistryTest = RegistryFixture;

// Default and named value live side by side in one key: the named one is empty until written, and
// writing it leaves the default alone. The stored form takes 24 bytes, 23 characters and the NUL.
TEST_F(CRegistryTest, TheEmptyValueNameIsTheDefaultValue)
{
    CRegistry reg;
    reg.MachineSetting(kPath, QString(), QStringLiteral("Quorvex.TarvosPlugInAPI"));
    EXPECT_EQ(reg.MachineSetting(kPath, QString()), QStringLiteral("Quorvex.TarvosPlugInAPI"));
    EXPECT_EQ(reg.MachineSetting(kPath, QStringLiteral("Name")), QString());
    reg.MachineSetting(kPath, QStringLiteral("Name"), QStringLiteral("other"));
    EXPECT_EQ(reg.MachineSetting(kPath, QString()), QStringLiteral("Quorvex.TarvosPlugInAPI"));
    // Strings are written with their terminating NUL.
    EXPECT_EQ(raw(kPath, QString()), QByteArray("Quorvex.TarvosPlugInAPI\0", 24));
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(CRegistryTest, OnlyStringDataIsReadAndOnlyUpToItsFirstNul)
{
    // The data goes straight into the store, so shapes the class would not write itself can be
    // read. Lengths are given because a literal alone would end at its first NUL. The UTF-8 case
    // has 8 bytes: two letters, two characters of two bytes each, one letter and the NUL; its
    // literal is split so that the "e" is not taken into the hex escape.
    const struct
    {
        const char *name;
        RegistryType type;
        QByteArray data;
        QString expected;
    } cases[] = {
        {"nul inside", RegistryType::String, QByteArray("abc\0def\0", 8), QStringLiteral("abc")},
        {"no terminator", RegistryType::String, QByteArray("plain"), QStringLiteral("plain")},
        {"only nul", RegistryType::String, QByteArray(1, '\0'), QString()},
        {"empty", RegistryType::String, QByteArray(), QString()},
        {"number", RegistryType::Number, RegistryStore::numberData(1234), QString()},
        {"utf-8", RegistryType::String,
         QByteArray("Gr\xc3\xbc\xc3\x9f"
                    "e\0",
                    8),
         QString::fromUtf8("Grüße")},
    };
    CRegistry reg;
    for (const auto &c : cases) {
        put(kPath, QString::fromLatin1(c.name), c.type, c.data);
        EXPECT_EQ(reg.MachineSetting(kPath, QString::fromLatin1(c.name)), c.expected) << c.name;
    }
    EXPECT_EQ(reg.MachineSetting(kPath, QStringLiteral("missing")), QString());
    // The value exists one level up, so this shows that a missing key reads as empty and does not
    // fall back to its parent.
    EXPECT_EQ(reg.MachineSetting(kPath + u"\\Missing", QStringLiteral("number")), QString());

    reg.MachineSetting(kPath, QStringLiteral("written"),
                       QStringLiteral("left") + QChar(u'\0') + u"right");
    EXPECT_EQ(reg.MachineSetting(kPath, QStringLiteral("written")), QStringLiteral("left"));
}

TEST_F(CRegistryTest, WritingCreatesEveryMissingLevel)
{
    CRegistry reg;
    reg.MachineSetting(QStringLiteral("One\\Two\\Three\\Four"), QStringLiteral("v"),
                       QStringLiteral("x"));
    EXPECT_EQ(LastErrorNumber(), 0);
    // The last spelling mixes letter case, since keys are found without regard to it; the value
    // name "V" below is treated the same way.
    for (const char *path : {"One", "One\\Two", "One\\Two\\Three", "ONE\\two\\Three\\four"})
        EXPECT_TRUE(exists(QString::fromLatin1(path))) << path;
    EXPECT_EQ(reg.MachineSetting(QStringLiteral("one\\two\\three\\four"), QStringLiteral("V")),
              QStringLiteral("x"));
}

TEST_F(CRegistryTest, AFailedWriteLeavesTheErrorNumberAndThrowsNothing)
{
    // Refusal goes by value name, so "Fine" can still be written to the same key.
    registry.unwritable = QStringList{QStringLiteral("Locked")};
    CRegistry reg;
    reg.MachineSetting(kPath, QStringLiteral("Locked"), QStringLiteral("x"));
    // Written out as a number to pin the value callers see. The next check finds it again under
    // its constant name, because the record was not cleared in between.
    EXPECT_EQ(LastErrorNumber(), -2147220991);
    EXPECT_EQ(raw(kPath, QStringLiteral("Locked")), "<missing>");

    // A later good write does not clear the record; only the caller does.
    reg.MachineSetting(kPath, QStringLiteral("Fine"), QStringLiteral("x"));
    EXPECT_EQ(LastErrorNumber(), CRegistry::RegistryWriteFailed);
    SetLastErrorNumber(0);
    // The per-user write reports its failure through the same record as the machine-wide one.
    reg.AppSetting(QStringLiteral("Options"), QStringLiteral("Locked"), QStringLiteral("x"));
    EXPECT_EQ(LastErrorNumber(), CRegistry::RegistryWriteFailed);
    // A path that no key can have fails too.
    SetLastErrorNumber(0);
    // The text holds two separators in a row, which leaves an empty key name between them.
    reg.MachineSetting(QStringLiteral("Bad\\\\Path"), QStringLiteral("v"), QStringLiteral("x"));
    EXPECT_EQ(LastErrorNumber(), CRegistry::RegistryWriteFailed);
}

TEST_F(CRegistryTest, DeletingRemovesAThreeLevelTreeAndNothingElse)
{
    for (const char *path : {"Tree", "Tree\\A", "Tree\\A\\B", "Tree\\A\\B\\C", "Tree\\Side"})
        putText(QString::fromLatin1(path), QStringLiteral("v"), QStringLiteral("1"));
    // Shares its first letters with the deleted key, so a delete that matched by prefix instead of
    // by whole key name would take it too.
    putText(QStringLiteral("Treehouse"), QStringLiteral("v"), QStringLiteral("kept"));

    CRegistry reg;
    EXPECT_TRUE(reg.DeleteMachineKey(QStringLiteral("TREE")));
    EXPECT_FALSE(exists(QStringLiteral("Tree")));
    EXPECT_EQ(raw(QStringLiteral("Treehouse"), QStringLiteral("v")), QByteArray("kept\0", 5));

    // The key is already gone, and deleting something that is not there returns false.
    EXPECT_FALSE(reg.DeleteMachineKey(QStringLiteral("Tree")));
    EXPECT_FALSE(reg.DeleteMachineKey(QStringLiteral("Never\\There")));
}

TEST_F(CRegistryTest, AnUndeletableSubkeyStopsTheDeleteWithFalse)
{
    // Locked sits on the fourth level, counting Tree as the first, so four tries down and four
    // back give the limit of 8 below. Next and Z sort after the locked key at their levels and
    // must not be reached.
    for (const char *path : {"Tree\\A\\B\\Locked", "Tree\\A\\B\\Next", "Tree\\Z"})
        putText(QString::fromLatin1(path), QStringLiteral("v"), QStringLiteral("1"));
    registry.undeletable = QStringList{QStringLiteral("Locked")};

    CRegistry reg;
    EXPECT_FALSE(reg.DeleteMachineKey(QStringLiteral("Tree")));
    // One try per level on the way down and one on the way back: no retrying.
    EXPECT_LE(registry.deleteCalls, 8);
    EXPECT_TRUE(exists(QStringLiteral("Tree\\A\\B\\Locked")));
    // The delete stopped at the locked key: what comes after it is untouched.
    EXPECT_TRUE(exists(QStringLiteral("Tree\\A\\B\\Next")));
    EXPECT_TRUE(exists(QStringLiteral("Tree\\Z")));
}

// An empty path and a lone separator both name the root itself, and a delete there would take
// every key with it.
TEST_F(CRegistryTest, DeletingTheWholeHiveIsRefused)
{
    putText(QStringLiteral("Keep"), QStringLiteral("v"), QStringLiteral("1"));
    CRegistry reg;
    EXPECT_FALSE(reg.DeleteMachineKey(QString()));
    EXPECT_FALSE(reg.DeleteMachineKey(QStringLiteral("\\")));
    EXPECT_TRUE(exists(QStringLiteral("Keep")));
}

// The position belongs to the CRegistry object and is set by FindFirstMachineKey. Names come back
// sorted without regard to letter case, whatever order they were added in, and an empty name marks
// the end.
TEST_F(CRegistryTest, SubkeyEnumerationEndsWithEmptyNamesAndStartsOver)
{
    for (const char *name : {"gamma", "Alpha", "beta"})
        putText(QStringLiteral("List\\") + QString::fromLatin1(name), QStringLiteral("v"),
                QStringLiteral("1"));
    putText(QStringLiteral("Leaf"), QStringLiteral("v"), QStringLiteral("1"));

    // Without a first call to FindFirstMachineKey there is no position, so the next key is simply
    // empty.
    CRegistry fresh;
    EXPECT_EQ(fresh.GetNextMachineKey(), QString());

    CRegistry reg;
    EXPECT_EQ(reg.FindFirstMachineKey(QStringLiteral("list")), QStringLiteral("Alpha"));
    EXPECT_EQ(reg.GetNextMachineKey(), QStringLiteral("beta"));
    EXPECT_EQ(reg.GetNextMachineKey(), QStringLiteral("gamma"));
    EXPECT_EQ(reg.GetNextMachineKey(), QString());
    EXPECT_EQ(reg.GetNextMachineKey(), QString());
    // A key added after the end does not revive the finished enumeration.
    putText(QStringLiteral("List\\Delta"), QStringLiteral("v"), QStringLiteral("1"));
    EXPECT_EQ(reg.GetNextMachineKey(), QString());

    EXPECT_EQ(reg.FindFirstMachineKey(QStringLiteral("List")), QStringLiteral("Alpha"));
    EXPECT_EQ(reg.GetNextMachineKey(), QStringLiteral("beta"));
    EXPECT_EQ(reg.FindFirstMachineKey(QStringLiteral("Leaf")), QString());
    EXPECT_EQ(reg.FindFirstMachineKey(QStringLiteral("Missing")), QString());
    // The listing before stopped at "beta" with more keys to come. A search that finds nothing
    // must drop it, or this call would go on with List.
    EXPECT_EQ(reg.GetNextMachineKey(), QString());
}

// The section name is appended to a fixed applet path under the current user's root. The same path
// read under the machine root finds nothing, which shows that the two roots are kept apart.
TEST_F(CRegistryTest, AppSettingLivesBelowTheAppletKeyOfTheCurrentUser)
{
    const QString appletKey = QStringLiteral(
        "SOFTWARE\\Welvane\\Drossel\\Applets\\Brontell Variable Speed Drive plug-in\\Options");
    CRegistry reg;
    reg.AppSetting(QStringLiteral("Options"), QStringLiteral("X"), QStringLiteral("value"));
    EXPECT_EQ(raw(appletKey, QStringLiteral("X"), RegistryRoot::CurrentUser),
              QByteArray("value\0", 6));
    EXPECT_EQ(raw(appletKey, QStringLiteral("X")), "<missing>");
    EXPECT_EQ(reg.AppSetting(QStringLiteral("OPTIONS"), QStringLiteral("x")),
              QStringLiteral("value"));
    EXPECT_EQ(reg.MachineSetting(appletKey, QStringLiteral("X")), QString());
}

} // namespace
