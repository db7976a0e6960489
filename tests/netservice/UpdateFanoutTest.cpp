// Who gets which update from the network service, without a bus: each client object
// sees only its own tags, and a client that does not confirm has its updates held and
// coalesced instead of growing the service.
#include "UpdateFanout.h"
#include "PlatformError.h"
#include "SimErrors.h"

#include <gtest/gtest.h>

namespace {

using Key = UpdateFanout::ClientKey;

struct Sent
{
    Key client;
    UpdateFanout::Batch batch;
};

struct Fanout
{
    explicit Fanout(UpdateFanout::Limits limits = {})
        : fanout(limits, [this](const Key &client, const UpdateFanout::Batch &batch) {
            sent.append({client, batch});
        })
    {
    }
    // What the client was sent, as "tag=value" in order, and forgets it.
    QStringList takeFor(const Key &client)
    {
        QStringList seen;
        for (auto it = sent.begin(); it != sent.end();) {
            if (it->client != client) {
                ++it;
                continue;
            }
            for (const auto &update : it->batch.updates)
                seen.append(QStringLiteral("%1=%2").arg(update.tag).arg(update.value));
            it = sent.erase(it);
        }
        return seen;
    }

    QList<Sent> sent;
    UpdateFanout fanout;
};

const DriveVariable kSpeed{QStringLiteral("/n/Demo.db"), 7, QStringLiteral("nvoSpeed")};
const DriveVariable kStatus{QStringLiteral("/n/Demo.db"), 7, QStringLiteral("nvoDrvStatus")};
const DriveVariable kOtherDrive{QStringLiteral("/n/Demo.db"), 8, QStringLiteral("nvoSpeed")};
const DriveVariable kOtherNetwork{QStringLiteral("/n/Plant.db"), 7, QStringLiteral("nvoSpeed")};

TEST(UpdateFanout, EachClientSeesOnlyWhatItTaggedUnderItsOwnTag)
{
    Fanout f;
    const Key window{QStringLiteral(":1.5"), QStringLiteral("/c/1")};
    const Key recorder{QStringLiteral(":1.5"), QStringLiteral("/c/2")};
    const Key tool{QStringLiteral(":1.9"), QStringLiteral("/c/1")};
    f.fanout.setTag(window, kSpeed, 11);
    f.fanout.setTag(recorder, kSpeed, 4);
    f.fanout.setTag(recorder, kOtherDrive, 5);
    f.fanout.setTag(tool, kOtherNetwork, 6);

    struct Step
    {
        const char *what;
        DriveVariable variable;
        QString value;
        QStringList window, recorder, tool;
    };
    const QList<Step> steps = {
        {"two clients of one variable",
         kSpeed,
         QStringLiteral("50"),
         {u"11=50"_qs},
         {u"4=50"_qs},
         {}},
        {"another drive, same variable name",
         kOtherDrive,
         QStringLiteral("7"),
         {},
         {u"5=7"_qs},
         {}},
        {"another network, same device id",
         kOtherNetwork,
         QStringLiteral("1"),
         {},
         {},
         {u"6=1"_qs}},
        {"a variable nobody tagged", kStatus, QStringLiteral("0x1"), {}, {}, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        f.fanout.valueChanged(step.variable, step.value);
        f.fanout.flush();
        EXPECT_EQ(f.takeFor(window), step.window);
        EXPECT_EQ(f.takeFor(recorder), step.recorder);
        EXPECT_EQ(f.takeFor(tool), step.tool);
        EXPECT_TRUE(f.sent.isEmpty());
    }

    // A tag given again replaces the old one; one taken away ends the updates, and
    // the connection's other object keeps its own.
    f.fanout.setTag(window, kSpeed, 12);
    f.fanout.setTag(recorder, kSpeed, 0);
    f.fanout.valueChanged(kSpeed, QStringLiteral("60"));
    f.fanout.flush();
    EXPECT_EQ(f.takeFor(window), QStringList{u"12=60"_qs});
    EXPECT_EQ(f.takeFor(recorder), QStringList{});

    // A connection that leaves takes all its objects' tags along.
    f.fanout.removeConnection(QStringLiteral(":1.5"));
    EXPECT_FALSE(f.fanout.hasClient(window));
    EXPECT_FALSE(f.fanout.hasClient(recorder));
    f.fanout.valueChanged(kSpeed, QStringLiteral("70"));
    f.fanout.valueChanged(kOtherNetwork, QStringLiteral("2"));
    f.fanout.flush();
    EXPECT_EQ(f.takeFor(tool), QStringList{u"6=2"_qs});
    EXPECT_TRUE(f.sent.isEmpty());
}

TEST(UpdateFanout, ASlowClientsUpdatesAreHeldAndCoalescedTillItConfirms)
{
    Fanout f({/*maxInFlight*/ 8, /*maxPending*/ 6});
    const Key slow{QStringLiteral(":1.5"), QStringLiteral("/c/1")};
    const Key quick{QStringLiteral(":1.6"), QStringLiteral("/c/1")};
    f.fanout.setTag(slow, kSpeed, 1);
    f.fanout.setTag(slow, kStatus, 2);
    f.fanout.setTag(quick, kSpeed, 9);

    // Batches go out, every fourth asking for a confirmation that the slow client
    // never gives; the quick one answers each question.
    int batches = 0;
    quint64 asked = 0;
    for (int i = 0; i < 20; ++i) {
        f.fanout.valueChanged(kSpeed, QString::number(i));
        f.fanout.flush();
        for (const Sent &sent : std::as_const(f.sent)) {
            if (sent.client == slow) {
                ++batches;
                if (sent.batch.askConfirmation)
                    asked = sent.batch.sequence;
            } else if (sent.batch.askConfirmation) {
                f.fanout.confirmed(quick, sent.batch.sequence, true);
            }
        }
        f.sent.clear();
    }
    EXPECT_EQ(batches, 8) << "no more than the batches it may leave unconfirmed";
    EXPECT_EQ(asked, 4u) << "one question open at a time";

    // Meanwhile its updates wait; too many of them keep only each tag's latest.
    f.fanout.valueChanged(kStatus, QStringLiteral("0x10"));
    for (int i = 20; i < 30; ++i)
        f.fanout.valueChanged(kSpeed, QString::number(i));
    f.fanout.valueChanged(kStatus, QStringLiteral("0x11"));
    f.fanout.flush();
    EXPECT_TRUE(f.takeFor(slow).isEmpty());
    f.takeFor(quick);

    // Its answer lets the held updates go, in one batch, with the count of those
    // coalesced away.
    f.fanout.confirmed(slow, asked, true);
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent.first().client, slow);
    const quint32 dropped = f.sent.first().batch.dropped;
    const QStringList held = f.takeFor(slow);
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(held.last(), u"2=0x11"_qs);
    EXPECT_TRUE(held.contains(u"1=29"_qs));
    EXPECT_LE(held.size(), 6);
    // Each of the 24 updates it missed is either among those held or counted.
    EXPECT_EQ(quint32(held.size()) + dropped, 24u) << held.join(u' ').toStdString();
}

TEST(UpdateFanout, AQuestionLeftUnansweredIsAskedAgainAndLimitsHold)
{
    Fanout f({/*maxInFlight*/ 4, /*maxPending*/ 100});
    const Key client{QStringLiteral(":1.5"), QStringLiteral("/c/1")};
    f.fanout.setTag(client, kSpeed, 1);
    for (int i = 0; i < 6; ++i) {
        f.fanout.valueChanged(kSpeed, QString::number(i));
        f.fanout.flush();
    }
    ASSERT_EQ(f.sent.size(), 4);
    ASSERT_TRUE(f.sent.last().batch.askConfirmation);
    f.sent.clear();
    // The question timed out: nothing is known, but the held update goes with a new
    // question rather than being held for ever.
    f.fanout.confirmed(client, 4, false);
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_TRUE(f.sent.first().batch.askConfirmation);
    EXPECT_EQ(f.takeFor(client), (QStringList{u"1=4"_qs, u"1=5"_qs}));

    // Bounds a hostile client cannot pass; a refused object costs nothing.
    const auto number = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const PlatformError &error) {
            return error.number();
        }
        return 0;
    };
    for (int i = 1; i < NetworkServiceProtocol::kMaxClientsPerConnection; ++i)
        f.fanout.watchInputs({client.first, QStringLiteral("/w/%1").arg(i)}, {kSpeed.network, 7},
                             true);
    const Key beyond{client.first, QStringLiteral("/w/last")};
    EXPECT_EQ(number([&] { f.fanout.setTag(beyond, kSpeed, 3); }), SimError::TooMany);
    EXPECT_FALSE(f.fanout.hasClient(beyond));
    EXPECT_EQ(f.fanout.inputWatchers({kSpeed.network, 7}).size(),
              NetworkServiceProtocol::kMaxClientsPerConnection - 1);
    // Another connection has its own allowance.
    EXPECT_EQ(number([&] {
                  f.fanout.setTag({QStringLiteral(":1.6"), client.second}, kSpeed, 3);
              }),
              0);
    // Watches taken away free the objects again.
    f.fanout.watchInputs({client.first, QStringLiteral("/w/1")}, {kSpeed.network, 7}, false);
    EXPECT_FALSE(f.fanout.hasClient({client.first, QStringLiteral("/w/1")}));
    EXPECT_EQ(number([&] { f.fanout.setTag(beyond, kSpeed, 3); }), 0);
}

} // namespace
