#include "TestSupport.h"

#include "NetsimFixture.h"
#include "PlatformError.h"
#include "SimErrors.h"

#include <gtest/gtest.h>

// A system's transaction: its changes reach the database together at the commit, and
// not at all when it is cancelled or its connection goes away first.
namespace {

qint32 failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const PlatformError &error) {
        return error.number();
    }
    return 0;
}

int templateCount(ObjectServer &server)
{
    Ref<Network> network;
    Ref<NetSystem> system;
    openDemoOn(server, network, system);
    return system->templateLibrary()->deviceTemplates()->Count();
}

// A template with an application of its own: the changes of one registered command.
void addTemplateWithApplication(NetSystem &system, const QString &name)
{
    const Ref<DeviceTemplate> added = system.templateLibrary()->deviceTemplates()->Add(name, 1);
    added->Import(QStringLiteral(VSD_XIF_DIR "/RZTKEVFT.XIF"));
    const Ref<ComponentApp> app = added->componentApps()->Add(
        QStringLiteral("Configure"), QStringLiteral("Quorvex.TarvosPlugInAPI"), 28);
    app->setCommandId(13);
}

} // namespace

TEST(SystemTransaction, ChangesLandAtTheCommitOrNotAtAll)
{
    NetsimFixture net(QStringLiteral("transaction"));
    const std::unique_ptr<ObjectServer> other = net.newServer();
    const int before = templateCount(*other);

    net.system->StartTransaction();
    EXPECT_EQ(failureOf([&] { net.system->StartTransaction(); }), SimError::InvalidArgument);
    addTemplateWithApplication(*net.system, QStringLiteral("Cancelled"));
    // A change that fails inside leaves the transaction and its other changes open.
    EXPECT_NE(failureOf([&] {
                  net.system->templateLibrary()->deviceTemplates()->Item(1)->Import(
                      QStringLiteral("/nowhere/missing.XIF"));
              }),
              0);
    EXPECT_EQ(net.system->templateLibrary()->deviceTemplates()->Count(), before + 1);
    // Another connection does not see the open transaction's changes.
    EXPECT_EQ(templateCount(*other), before);
    net.system->CancelTransaction();
    EXPECT_EQ(net.system->templateLibrary()->deviceTemplates()->Count(), before);

    net.system->StartTransaction();
    addTemplateWithApplication(*net.system, QStringLiteral("Committed"));
    net.system->CommitTransaction();
    EXPECT_EQ(templateCount(*other), before + 1);
    EXPECT_EQ(failureOf([&] { net.system->CommitTransaction(); }), SimError::InvalidArgument);

    // A server that goes away with its transaction open leaves nothing of it.
    net.system->StartTransaction();
    addTemplateWithApplication(*net.system, QStringLiteral("Abandoned"));
    net.system.reset();
    net.network.reset();
    net.server.reset();
    EXPECT_EQ(templateCount(*other), before + 1);
}
