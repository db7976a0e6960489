/*
 * Checks how an object path string is cut into components and how those components, with a class
 * number, lead to an object in a simulated network. SplitObjectPath fills an ObjectPathParts,
 * PathComponent reads one component's key from it by a 1-based index, and ResolveObject combines
 * the parts with a PlugInState to find the object. The first tests need only strings; the
 * ResolveTest ones run against a NetsimFixture whose server, network and system are copied into
 * the state before each test. Bad paths and failed lookups are expected to give an empty string or
 * a null object, while a path with too many components makes the split throw.
 */
#include "TestSupport.h"

#include "NetsimFixture.h"
#include "ObjectPath.h"
#include "PlatformError.h"
#include "PlugInState.h"
#include "SimFaults.h"

#include <gtest/gtest.h>

namespace {

// The component count is reported twice, as the return value and as iPathCount, and both must
// equal the list's size. EXPECT rather than ASSERT lets the list still be returned for comparison
// when they differ.
QStringList split(const QString &path)
{
    ObjectPathParts parts;
    const qint16 count = SplitObjectPath(path, parts);
    EXPECT_EQ(count, parts.asPathParts.size());
    EXPECT_EQ(count, parts.iPathCount);
    return parts.asPathParts;
}

TEST(ObjectPathTest, SplitFollowsThePathGrammar)
{
    // Only spaces count as blanks: "Sub\t/\tDev" keeps both tabs. A component made of blanks alone
    // is empty once its leading blanks are gone, so "Net/ /Sub" ends after "Net" just as
    // "Net//Sub" would.
    const struct
    {
        QString path;
        QStringList parts;
    } cases[] = {
        {QStringLiteral("Net/Sys/Sub/Dev/Block"),
         {QStringLiteral("Net"), QStringLiteral("Sys"), QStringLiteral("Sub"),
          QStringLiteral("Dev"), QStringLiteral("Block")}},
        {QString(), {}},
        // A leading "/" gives no components; a trailing one adds none.
        {QStringLiteral("/Net/Sys"), {}},
        {QStringLiteral("Net/Sys/"), {QStringLiteral("Net"), QStringLiteral("Sys")}},
        // Splitting stops at the first empty component.
        {QStringLiteral("Net//Sub/Dev/Block"), {QStringLiteral("Net")}},
        {QStringLiteral("Net/ /Sub"), {QStringLiteral("Net")}},
        // The first component keeps its blanks; later ones lose their leading blanks
        // and keep those before the next "/"; the last is trimmed.
        {QStringLiteral("  Net / Sys  /  Dev 1  "),
         {QStringLiteral("  Net "), QStringLiteral("Sys  "), QStringLiteral("Dev 1")}},
        // Without "/" the path is one component, unchanged.
        {QStringLiteral("  Dev 1  "), {QStringLiteral("  Dev 1  ")}},
        {QStringLiteral("Sub\t/\tDev"), {QStringLiteral("Sub\t"), QStringLiteral("\tDev")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(split(c.path), c.parts);
    }
}

TEST(ObjectPathTest, MoreComponentsThanTheCountHoldsIsAFailureOfTheSplit)
{
    QStringList components;
    for (int i = 0; i < kMaxPathComponents; ++i)
        components.append(QString::number(i % 10));
    // Reused for the failing split below, so it still holds a full-length path when that call
    // starts; the final checks then show that the old components were dropped too.
    ObjectPathParts parts;
    EXPECT_EQ(SplitObjectPath(components.join(u'/'), parts), kMaxPathComponents);
    // Component n holds the digit (n - 1) % 10, so "6" fits only a limit ending in 7, such as
    // 32767, the largest qint16. Changing the limit may need a new digit here.
    EXPECT_EQ(PathComponent(kMaxPathComponents, parts), QStringLiteral("6"));

    components.append(QStringLiteral("x"));
    // A try block instead of EXPECT_THROW gives access to the error's number and text. ADD_FAILURE
    // is reached only when nothing is thrown.
    try {
        SplitObjectPath(components.join(u'/'), parts);
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.number(), 6);
        EXPECT_EQ(error.description(), QStringLiteral("Overflow"));
    }
    // Nothing of the failed path is left to resolve.
    EXPECT_EQ(parts.iPathCount, 0);
    EXPECT_TRUE(parts.asPathParts.isEmpty());
}

TEST(ObjectPathTest, ComponentKeyIsTheTextAfterTheFirstColon)
{
    ObjectPathParts parts;
    SplitObjectPath(QStringLiteral("Dev 1:42/Dev 1:/Dev 1/a:b:c/Dev: 7  /Dev 1:   "), parts);
    ASSERT_EQ(parts.iPathCount, 6);
    EXPECT_EQ(PathComponent(1, parts), QStringLiteral("42"));
    // With nothing after the colon, the whole component is returned instead of an empty key.
    EXPECT_EQ(PathComponent(2, parts), QStringLiteral("Dev 1:"));
    EXPECT_EQ(PathComponent(3, parts), QStringLiteral("Dev 1"));
    EXPECT_EQ(PathComponent(4, parts), QStringLiteral("b:c"));
    // The split leaves "Dev: 7  " with its trailing blanks, so the key " 7  " is trimmed when it
    // is read.
    EXPECT_EQ(PathComponent(5, parts), QStringLiteral("7"));
    // The last component is trimmed first, so its colon is kept.
    EXPECT_EQ(PathComponent(6, parts), QStringLiteral("Dev 1:"));
    // Valid indexes are 1 to 6 here. Zero, a negative index, the one just past the count and the
    // qint16 maximum must all give an empty string rather than read outside the list.
    for (const qint16 outside : {qint16(0), qint16(-1), qint16(7), qint16(32767)})
        EXPECT_EQ(PathComponent(outside, parts), QString()) << outside;
}

class ResolveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.oObjectServer = net.server.get();
        state.oNetwork = net.network;
        state.oSystem = net.system;
    }

    // Splits into the shared parts member, replacing the previous path, so successive calls don't
    // affect each other. The count is ignored: an empty or short path goes on to ResolveObject,
    // which must cope with it.
    Ref<PlatformObject> resolve(qint16 objectClassId, const QString &path)
    {
        SplitObjectPath(path, parts);
        return ResolveObject(objectClassId, state, parts);
    }

    // Declared before state, so it is destroyed after it; state.oObjectServer is a plain pointer
    // obtained from net.server.
    NetsimFixture net{QStringLiteral("resolve")};
    PlugInState state;
    ObjectPathParts parts;
};

TEST_F(ResolveTest, AFunctionalBlockIsFoundWithinTheOpenNetworkWhateverTheLeadingComponents)
{
    const Ref<FendixObject> expected = net.block(QStringLiteral("RZT1"));
    // The block is located by the last three components, so "Demo/System", "OtherNet/Sys" or no
    // prefix at all lead to the same one. "Dev 1:RZT1" works through its key, "RZT1".
    for (const QString &path :
         {QStringLiteral("Demo/System/Drives/RZT1/VSD"), QStringLiteral("OtherNet/Sys/Drives/RZT1/VSD"),
          QStringLiteral("Drives/RZT1/VSD"), QStringLiteral("Demo/System/Drives/Dev 1:RZT1/VSD ")}) {
        SCOPED_TRACE(path.toStdString());
        const auto block = std::dynamic_pointer_cast<FendixObject>(resolve(28, path));
        // Must be an ASSERT, since the next lines dereference block.
        ASSERT_TRUE(block);
        EXPECT_EQ(block->name(), QStringLiteral("VSD"));
        // Climbs from the block back to its device, because a block named VSD also exists under
        // QX1 and the name alone wouldn't prove the right one was found.
        EXPECT_EQ(block->Owner()->Parent()->Parent()->name(), QStringLiteral("RZT1"));
    }
    // Each path breaks one condition: unknown device, unknown block, or too few components.
    // "Demo//Drives/RZT1/VSD" belongs to the last group, as the split stops after "Demo".
    for (const QString &path :
         {QStringLiteral("Demo/System/Drives/RZT9/VSD"), QStringLiteral("Demo/System/Drives/RZT1/Other"),
          QStringLiteral("Demo//Drives/RZT1/VSD"), QStringLiteral("RZT1/VSD"), QStringLiteral("VSD"),
          QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(resolve(28, path), nullptr);
    }
}

TEST_F(ResolveTest, EachObjectClassResolvesToItsObject)
{
    // A resultClass of -1 means only that some object must come back. Rows with an empty path
    // cover classes resolved from the state alone, without any component.
    const struct
    {
        qint16 objectClassId;
        QString path;
        qint16 resultClass;
        QString name; // empty: not checked
    } cases[] = {
        {1, QString(), ObjectClass::Network, QStringLiteral("Demo")},
        {2, QString(), -1, QString()},
        {3, QString(), ObjectClass::System, QStringLiteral("System")},
        {4, QString(), -1, QString()},
        {5, QStringLiteral("Demo/System/Drives"), ObjectClass::Subsystem, QStringLiteral("Drives")},
        {6, QStringLiteral("Demo/System/Drives"), -1, QString()},
        {7, QStringLiteral("Demo/System/Drives/QX1"), ObjectClass::AppDevice, QStringLiteral("QX1")},
        {8, QStringLiteral("Demo/System/Drives"), -1, QString()},
        {10, QStringLiteral("Demo/System/Drives"), -1, QString()},
        {13, QString(), -1, QString()},
        {17, QString(), -1, QString()},
        {18, QString(), ObjectClass::Connections, QString()},
        {19, QStringLiteral("Drives/QX1/VSD"), ObjectClass::Interface, QString()},
        {21, QString(), ObjectClass::TemplateLibrary, QString()},
        {29, QStringLiteral("Drives/QX1/VSD"), -1, QString()},
        {36, QStringLiteral("Templates/Brontell FTX"), ObjectClass::DeviceTemplate,
         QStringLiteral("Brontell FTX")},
        {37, QString(), -1, QString()},
        {33, QString(), -1, QString()},
        {35, QString(), -1, QString()},
        {39, QString(), -1, QString()},
        {41, QString(), -1, QString()},
        {43, QString(), -1, QString()},
        {44, QString(), ObjectClass::Error, QString()},
        {52, QString(), ObjectClass::RecoveryStatus, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.objectClassId);
        const Ref<PlatformObject> object = resolve(c.objectClassId, c.path);
        ASSERT_NE(object, nullptr);
        if (c.resultClass >= 0) {
            EXPECT_EQ(object->objectClass(), c.resultClass);
        }
        if (!c.name.isEmpty()) {
            EXPECT_EQ(object->name(), c.name);
        }
    }
    // The table checks class 8 only for a non-null result, so the collection's element type and
    // its size are checked here.
    EXPECT_EQ(std::dynamic_pointer_cast<Collection<AppDevice>>(
                  resolve(8, QStringLiteral("Demo/System/Drives")))
                  ->Count(),
              4);
}

TEST_F(ResolveTest, UnservedClassesAndPlatformFailuresGiveNoObject)
{
    // The path is one that finds a block for class 28, so a null result here comes from the class
    // number.
    for (const qint16 objectClassId : {0, 11, 14, 20, 22, 30, 49, 50, 60, -1, 32767})
        EXPECT_EQ(resolve(objectClassId, QStringLiteral("Demo/System/Drives/RZT1/VSD")), nullptr)
            << objectClassId;

    // A failing lookup on the way is swallowed.
    simFaultsOf(*net.server)
        ->failCall(QStringLiteral("Drives/RZT1"), SimFaults::Call::Lookup, 1234,
                   QStringLiteral("lookup refused"));
    // The fault is set on the device Drives/RZT1, which lies on the way to the block. The same
    // lookup through QX1 must still succeed, showing that the failure stays with one device.
    EXPECT_EQ(resolve(28, QStringLiteral("Demo/System/Drives/RZT1/VSD")), nullptr);
    EXPECT_NE(resolve(28, QStringLiteral("Demo/System/Drives/QX1/VSD")), nullptr);

    // Without an open network nothing is found, and nothing throws.
    const PlugInState closed;
    // Splits directly and passes closed to ResolveObject, since resolve() would use the filled
    // state. The path itself is good, as the QX1 lookup above shows, so only the missing network
    // can cause the null results.
    SplitObjectPath(QStringLiteral("Demo/System/Drives/QX1/VSD"), parts);
    for (const qint16 objectClassId : {1, 2, 3, 5, 7, 19, 28, 44})
        EXPECT_EQ(ResolveObject(objectClassId, closed, parts), nullptr) << objectClassId;
}

} // namespace
