// The parameter editor without its window: typed values checked before anything is sent,
// the table's filter, and the session against the simulated drives — reads, writes proven
// by reading back, undo, comparisons, backups and another program on the same drive.
#include "DriveEngine.h"
#include "EditorSession.h"
#include "LocalDriveHost.h"
#include "NetworkStore.h"
#include "ParameterFilter.h"
#include "PresetCodec.h"
#include "TextHelpers.h"
#include "ToolFixture.h"
#include "ValueCheck.h"

#include <gtest/gtest.h>

namespace {

using RowState = ParameterTableModel::RowState;

// Lets the simulated drives answer until the session has nothing left to do.
void settle(ToolFixture &f, EditorSession &session)
{
    // The loop is bounded at 20000 steps of run(10), so a session that stays busy ends in a failed
    // assertion and not in a hang. An idle session costs no step, as isBusy() is asked first.
    for (int k = 0; k < 20000 && session.isBusy(); ++k)
        f.net.run(10);
    // A fatal assertion returns from this helper alone; the calling test goes on with its next
    // line.
    ASSERT_FALSE(session.isBusy());
}

// What the drive holds now, asked by a session of its own.
std::optional<qint32> driveHolds(ToolFixture &f, const QString &path, int number)
{
    // The value comes from the drive through a second session and not from the editor's table, so
    // a table that is wrong cannot confirm itself. The session is closed on return.
    DriveSession other(
        *f.net.server, u"Demo"_qs, path, [](const QString &) {}, false);
    // The family is the one the drive reports, so the helper works for any family. `number` must
    // exist in that family's list, because the result of find() is dereferenced without a check.
    const DriveParameter *parameter = ParameterList::family(other.link().family()).find(number);
    return other.read(*parameter).value;
}

// Another program sets parameter `number` of `device` ("Drives/RZT1") as the drive
// window's Learn does, through the drives' host.
void writeFromAnotherProgram(ToolFixture &f, const QString &device, int number, qint32 value)
{
    // The cast gives null when the drives are served by something other than a LocalDriveHost. The
    // assertions here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    auto *host = dynamic_cast<LocalDriveHost *>(simDrivesOf(*f.net.server));
    ASSERT_NE(host, nullptr);
    const QString file = NetworkStore::fileFor(f.net.folder, u"Demo"_qs);
    // A device that is not found becomes id 0, which the next assertion turns into a failure
    // before anything is written.
    const qint64 id = NetworkStore::open(file)->findDevice(device).value_or(0);
    ASSERT_NE(id, 0);
    // The write goes to the host's engine directly, past the session under test, which can
    // therefore learn of it only from the drives' side.
    host->engine().write(
        file, id, u"nviParamCmd"_qs,
        PresetWriteCommand(QString::number(number), QString::number(value), NowStamp()),
        {u"vsd-params"_qs, u":1.77"_qs});
}

} // namespace

// Each case pairs a typed text with either the value it must give or a part of the reason it must
// be refused with.
TEST(ValueCheck, RefusesBeforeSendingWithTheRangeNamed)
{
    const ParameterList &rzt = ParameterList::family(u"RZT"_qs);
    const DriveParameter &maximum = *rzt.find(202); // rw, 10 to 4000 (0.1 Hz)
    struct Case
    {
        const DriveParameter *parameter;
        QString typed;
        std::optional<qint32> value;
        QString refusalPart;
    };
    // The read-only and command samples are picked by access kind, the first of each in the list,
    // so the test depends on no particular number for them.
    const DriveParameter *readOnly = nullptr;
    const DriveParameter *command = nullptr;
    for (const DriveParameter &p : rzt.parameters()) {
        if (!readOnly && p.access == DriveParameter::Access::ReadOnly)
            readOnly = &p;
        if (!command && p.access == DriveParameter::Access::Command)
            command = &p;
    }
    // Both pointers are dereferenced in the loop below, so a family lacking either kind has to
    // stop the test here.
    ASSERT_TRUE(readOnly && command);
    // 10 and 4000 are the ends of the range, 9 and 4001 one step beyond. 4294967306 is 2^32 + 10:
    // cut to 32 bits it would be 10 and pass, so the range has to be checked on the wide number.
    // Twenty nines do not fit 64 bits and count as no number at all. The escape character must
    // come back as visible text, not raw.
    const QList<Case> cases = {
        {&maximum, u"10"_qs, 10, {}},
        {&maximum, u" 4000 "_qs, 4000, {}},
        {&maximum, u"9"_qs, std::nullopt, u"outside the range"_qs},
        {&maximum, u"4001"_qs, std::nullopt, u"10 to 4000 (0.1 Hz)"_qs},
        {&maximum, u"99999999999999999999"_qs, std::nullopt, u"not a whole number"_qs},
        {&maximum, u"4294967306"_qs, std::nullopt, u"outside the range"_qs},
        {&maximum, u"12.5"_qs, std::nullopt, u"not a whole number"_qs},
        {&maximum, u""_qs, std::nullopt, u"not a whole number"_qs},
        {&maximum, u"\x1b[2J"_qs, std::nullopt, u"\\x1B"_qs},
        {readOnly, u"1"_qs, std::nullopt, u"read-only"_qs},
        {command, u"1"_qs, std::nullopt, u"is a command"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const ValueCheck check = CheckValue(*c.parameter, c.typed);
        EXPECT_EQ(check.value, c.value);
        // Value and refusal exclude each other: an accepted text leaves the refusal empty, a
        // refused one gives a reason that ends by saying nothing was sent.
        if (c.value) {
            EXPECT_TRUE(check.refusal.isEmpty());
        } else {
            EXPECT_TRUE(check.refusal.contains(c.refusalPart)) << check.refusal.toStdString();
            EXPECT_TRUE(check.refusal.endsWith(u"nothing was sent."_qs));
        }
    }
}

TEST(ParameterFilter, SearchesNumbersAndWordsOfNamesAndHidesUnchangedRows)
{
    const ParameterList &rzt = ParameterList::family(u"RZT"_qs);
    ParameterTableModel model(rzt);
    ParameterFilter filter;
    filter.setSourceModel(&model);
    // Reads the numbers through the filter in display order, afresh at each call, so it reflects
    // whatever search, group or changed-only setting is in force.
    const auto shown = [&filter] {
        QList<int> numbers;
        for (int row = 0; row < filter.rowCount(); ++row)
            numbers.append(
                filter.index(row, 0).data(ParameterTableModel::ParameterNumberRole).toInt());
        return numbers;
    };
    struct Case
    {
        QString search;
        QList<int> expected;
    };
    // Letter case and extra blanks do not matter, and a word may be cut short, as "freq" is. Text
    // that matches nothing gives an empty table, not the full one.
    for (const Case &c : QList<Case>{{u"202"_qs, {202}},
                                     {u"MAXIMUM freq"_qs, {202}},
                                     {u"  motor   POLES "_qs, {108}},
                                     {u"99999"_qs, {}},
                                     {u"-1"_qs, {}}}) {
        SCOPED_TRACE(c.search.toStdString());
        filter.setSearch(c.search);
        EXPECT_EQ(shown(), c.expected);
    }
    // Digits match the start of a number as well as text within a name, so each row shown must
    // satisfy one of the two.
    filter.setSearch(u"10"_qs);
    for (int number : shown())
        EXPECT_TRUE(QString::number(number).startsWith(u"10"_qs) ||
                    rzt.find(number)->name.contains(u"10"_qs));
    // Without this the loop above would also pass on an empty result.
    EXPECT_TRUE(shown().contains(102));

    filter.setSearch({});
    // A group is the hundreds of the number: group 2 holds 200 to 299. The search is cleared first
    // because both conditions would otherwise apply together.
    filter.setGroup(2);
    for (int number : shown())
        EXPECT_EQ(number / 100, 2);
    EXPECT_FALSE(shown().isEmpty());

    // Group -1 lifts the limit to one group.
    filter.setGroup(-1);
    filter.setChangedOnly(true);
    // No value has been set yet, and an unknown value does not count as changed.
    EXPECT_EQ(shown(), QList<int>());
    model.setValue(202, 500, RowState::Read); // the default
    model.setValue(201, 30, RowState::Read);  // not the default
    EXPECT_EQ(shown(), QList<int>{201});
    EXPECT_EQ(model.changedCount(), 1);
}

// The stages build on each other: 202 starts at 500, is written to 600, stays at 600 through the
// refused and dropped writes, and returns to 500 by undo. Moving a stage changes what the later
// ones expect.
TEST(EditorSession, ReadsEveryParameterAndProvesEachWriteByReadingItBack)
{
    ToolFixture f;
    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    ASSERT_TRUE(session.connectionProblem().isEmpty()) << session.connectionProblem().toStdString();
    QList<std::pair<int, int>> progress;
    // Connected before readAll() so that no report is missed. The reports reach {count, count}
    // when all is read, and a closing {0, 0} says that nothing is under way.
    QObject::connect(&session, &EditorSession::progress, [&progress](int done, int total) {
        progress.append({done, total});
    });
    session.readAll();
    settle(f, session);
    const ParameterTableModel &model = session.model();
    const int count = model.rowCount();
    ASSERT_GT(count, 0);
    EXPECT_TRUE(progress.contains(std::pair{count, count}));
    EXPECT_EQ(progress.last(), (std::pair{0, 0}));
    for (const DriveParameter &p : model.list().parameters())
        EXPECT_EQ(model.state(p.number), RowState::Read) << p.number;
    EXPECT_EQ(model.value(202), driveHolds(f, kRztPath, 202));

    // In range: written, then shown as confirmed once read back.
    EXPECT_EQ(session.edit(202, u"600"_qs), QString());
    // An empty string from edit() only means the text was accepted. The write and the reading back
    // happen while the drives run, so the state is checked after settling.
    settle(f, session);
    EXPECT_EQ(model.state(202), RowState::Confirmed);
    EXPECT_EQ(model.value(202), 600);
    EXPECT_EQ(driveHolds(f, kRztPath, 202), 600);
    ASSERT_EQ(session.journal().size(), 1);
    // The journal keeps the value from before the write; undo further down brings back this 500.
    EXPECT_EQ(session.journal()[0].before, 500);
    EXPECT_EQ(session.journal()[0].result, RowState::Confirmed);

    // Refused ones send nothing: the command variable keeps the last command.
    const auto command = f.net.driveVariable(u"RZT1"_qs, u"nviParamCmd"_qs);
    // Taken before the refused edits, to be compared once they have all been tried.
    const QString lastCommand = command->value();
    for (const auto &[number, typed] : QList<std::pair<int, QString>>{{202, u"4001"_qs},
                                                                      {202, u"-5"_qs},
                                                                      {1500, u"1"_qs},
                                                                      {107, u"1"_qs},
                                                                      {9999, u"1"_qs}}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(session.edit(number, typed).isEmpty());
        // An idle session shows that the refusal queued no work.
        EXPECT_FALSE(session.isBusy());
    }
    // Gives the drives time to act, so that a command sent late would still show up in the
    // variable.
    f.net.run(500);
    EXPECT_EQ(command->value(), lastCommand);
    EXPECT_EQ(session.journal().size(), 1);

    // A drive that drops the write: the row says what the drive holds.
    f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::IgnoreWrite);
    // 700 is within the range, so the edit is accepted; the loss only shows when the value is read
    // back.
    EXPECT_EQ(session.edit(202, u"700"_qs), QString());
    settle(f, session);
    EXPECT_EQ(model.state(202), RowState::NotTaken);
    EXPECT_EQ(model.value(202), 600);
    EXPECT_EQ(model.note(202), u"wrote 700, the drive holds 600"_qs);
    // Undo is a write too and would be dropped like the last one if the fault stayed on.
    f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::None);

    // Undo writes the earlier value back, proven the same way.
    QString why;
    // Entry 0 is the write from 500 to 600, not the dropped 700, so the value goes back to 500.
    ASSERT_TRUE(session.undo(0, why)) << why.toStdString();
    settle(f, session);
    EXPECT_EQ(model.value(202), 500);
    EXPECT_EQ(model.state(202), RowState::Confirmed);
    EXPECT_EQ(driveHolds(f, kRztPath, 202), 500);
    // An entry can be undone once; asking again is refused.
    EXPECT_FALSE(session.undo(0, why));
}

TEST(EditorSession, ACancelledOrUnansweredReadShowsNothingAsConfirmed)
{
    ToolFixture f;
    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    session.readAll();
    // Long enough for some reads but not for all, which the two counts after the loop verify.
    f.net.run(700);
    session.cancelReads();
    settle(f, session);
    const ParameterTableModel &model = session.model();
    int read = 0;
    for (const DriveParameter &p : model.list().parameters()) {
        const RowState state = model.state(p.number);
        EXPECT_TRUE(state == RowState::Read || state == RowState::NotRead) << p.number;
        read += state == RowState::Read ? 1 : 0;
        // A value is present exactly when the row is marked as read, so a cancelled row cannot
        // show a number.
        EXPECT_EQ(model.value(p.number).has_value(), state == RowState::Read);
    }
    EXPECT_GT(read, 0);
    EXPECT_LT(read, model.rowCount());

    // The drive falls silent half-way: what was not read is marked, nothing confirmed.
    f.when(u"RZT1"_qs, u"LN_RECALL 200 "_qs,
           [&] { f.faults().setDriveFault(u"Drives/RZT1"_qs, SimFaults::DriveFault::NoAnswer); });
    // Rows are read in order: 100 is answered before the drive falls silent at 200, while 202
    // comes after it and fails.
    session.readAll();
    settle(f, session);
    EXPECT_EQ(model.state(100), RowState::Read);
    EXPECT_EQ(model.state(202), RowState::Failed);
    // A failed read leaves no value in the row, even if the cancelled pass had already read it.
    EXPECT_FALSE(model.value(202));
    EXPECT_TRUE(session.drive().stopped());
    // A write now is not proven, and the row says so.
    EXPECT_EQ(session.edit(202, u"600"_qs), QString());
    settle(f, session);
    // Only the claim of confirmation is ruled out; which other state the row takes is left open.
    EXPECT_NE(model.state(202), RowState::Confirmed);
    EXPECT_FALSE(model.value(202));
}

// An offline drive still gives a usable session object with a table, whereas an unknown drive or
// network makes the constructor throw.
TEST(EditorSession, AnOfflineDriveKeepsItsTableAndIsTriedAgainOnDemand)
{
    ToolFixture f;
    const QString rzt2 = u"Demo/System/Drives/RZT2/VSD"_qs;
    EditorSession session(*f.net.server, u"Demo"_qs, rzt2);
    EXPECT_TRUE(session.connectionProblem().contains(u"soft offline"_qs))
        << session.connectionProblem().toStdString();
    EXPECT_GT(session.model().rowCount(), 0);
    session.readAll();
    // With no connection readAll() queues nothing, so the session is idle at once.
    EXPECT_FALSE(session.isBusy());
    EXPECT_FALSE(session.edit(202, u"600"_qs).isEmpty());

    f.net.device(u"RZT2"_qs)->setState(DeviceState::ConfiguredOnline);
    // The same session is kept: readAll() tries the connection again, and the problem is cleared
    // before any value has arrived.
    session.readAll();
    EXPECT_TRUE(session.connectionProblem().isEmpty());
    settle(f, session);
    EXPECT_EQ(session.model().state(202), RowState::Read);

    EXPECT_THROW(EditorSession(*f.net.server, u"Demo"_qs, u"Demo/System/Drives/None/VSD"_qs),
                 Refused);
    EXPECT_THROW(EditorSession(*f.net.server, u"Nowhere"_qs, kRztPath), Refused);
}

TEST(EditorSession, ComparesWithABackupAndTakesItsValuesBack)
{
    ToolFixture f;
    const QString backup = f.file(u"rzt1.txt"_qs);
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);
    // Another program changes a value after the backup.
    const QString changed = f.file(u"changed.txt"_qs);
    // The change goes into a copy, so `backup` keeps 500 while the drive is restored to 650.
    ToolFixture::edit(backup, changed, {{202, 650}});
    ASSERT_EQ(f.run({u"restore"_qs, u"Demo"_qs, kRztPath, changed}).code, 0);

    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    QStringList messages;
    QObject::connect(&session, &EditorSession::message,
                     [&messages](const QString &text) { messages.append(text); });
    session.readAll();
    settle(f, session);
    ASSERT_EQ(session.compareWithFile(backup), QString());
    const ParameterTableModel &model = session.model();
    EXPECT_EQ(model.value(202), 650);
    EXPECT_EQ(model.compared(202), 500);
    EXPECT_EQ(model.differenceCount(), 1);
    EXPECT_TRUE(model.differs(model.rowOf(202)));
    EXPECT_FALSE(model.comparisonSource().contains(u"another drive"_qs));

    // Parameter 100 already equals the backup, so only 202 is written and counted.
    EXPECT_EQ(session.takeCompared({202, 100}), 1);
    settle(f, session);
    EXPECT_EQ(model.state(202), RowState::Confirmed);
    EXPECT_EQ(model.differenceCount(), 0);
    EXPECT_EQ(f.run({u"diff"_qs, u"Demo"_qs, kRztPath, backup}).code, 0);

    // Files that are not taken leave the comparison as it was, each named why.
    const QString text = ToolFixture::read(backup);
    const QString cut = f.file(u"cut.txt"_qs);
    // Half a file stands for a backup that was cut off.
    ToolFixture::write(cut, text.left(text.size() / 2));
    const QString handEdited = f.file(u"hand.txt"_qs);
    // A plain text replacement leaves the old checksum in place, which is what the refusal must
    // name.
    ToolFixture::write(handEdited, QString(text).replace(u"\n202\t500"_qs, u"\n202\t501"_qs));
    // Proves that the replacement found its line; otherwise the file would be an intact backup and
    // be accepted.
    ASSERT_NE(ToolFixture::read(handEdited), text);
    const QString otherFamily = f.file(u"qx1.txt"_qs);
    ASSERT_EQ(f.run({u"backup"_qs, u"Demo"_qs, kQxPath, otherFamily}).code, 0);
    struct Case
    {
        QString file;
        QString why;
    };
    for (const Case &c : QList<Case>{{cut, u"refused"_qs},
                                     {handEdited, u"checksum"_qs},
                                     {otherFamily, u"QX family"_qs},
                                     {f.file(u"missing.txt"_qs), u"refused"_qs}}) {
        SCOPED_TRACE(c.file.toStdString());
        const QString refusal = session.compareWithFile(c.file);
        EXPECT_TRUE(refusal.contains(c.why)) << refusal.toStdString();
        // The first 13 characters are "Backup " and "rzt1.t", so the comparison from before the
        // refused file is still the one shown.
        EXPECT_EQ(model.comparisonSource().left(13), u"Backup rzt1.t"_qs);
    }

    // Another drive's file is named as such.
    const QString rzt2 = f.file(u"rzt2.txt"_qs);
    ToolFixture::write(rzt2, QString(text).replace(u"RZT1"_qs, u"RZT2"_qs));
    // An edit without changes renews the checksum that the replaced name made stale; otherwise the
    // file would be refused like the hand-edited one.
    ToolFixture::edit(rzt2, rzt2, {});
    ASSERT_EQ(session.compareWithFile(rzt2), QString());
    EXPECT_TRUE(model.comparisonSource().contains(u"another drive: Demo/System/Drives/RZT2/VSD"_qs))
        << model.comparisonSource().toStdString();
}

TEST(EditorSession, AWriteByAnotherProgramIsReadAgain)
{
    ToolFixture f;
    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    session.readAll();
    settle(f, session);
    ASSERT_NO_FATAL_FAILURE(writeFromAnotherProgram(f, u"Drives/RZT1"_qs, 202, 777));
    f.net.run(50);
    // Nothing asked the session to read, so being busy shows that it noticed the foreign write by
    // itself.
    EXPECT_TRUE(session.isBusy());
    settle(f, session);
    EXPECT_EQ(session.model().value(202), 777);
    // The state is Read and not Confirmed, because this session did not write the value.
    EXPECT_EQ(session.model().state(202), RowState::Read);
    // Its own writes are not news.
    EXPECT_EQ(session.edit(202, u"778"_qs), QString());
    // If the session took its own write for a foreign one, the row would be read again and lose
    // its Confirmed state.
    settle(f, session);
    EXPECT_EQ(session.model().state(202), RowState::Confirmed);
}

TEST(EditorSession, ComparesWithASisterDriveLiveAndCopiesFromIt)
{
    ToolFixture f;
    const QString rzt2 = u"Demo/System/Drives/RZT2/VSD"_qs;
    // RZT2 is offline in the fixture and has to be online before its values can be read or
    // written.
    f.net.device(u"RZT2"_qs)->setState(DeviceState::ConfiguredOnline);
    {
        // The sister's session lives in its own block, so it is closed before the editor session
        // opens.
        DriveSession sister(
            *f.net.server, u"Demo"_qs, rzt2, [](const QString &) {}, false);
        QString why;
        ASSERT_TRUE(sister.write(*ParameterList::family(u"RZT"_qs).find(202), 900, why));
        f.net.run(200);
    }
    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    EXPECT_TRUE(session.compareWithDrive(kQxPath).contains(u"QX family"_qs));
    EXPECT_TRUE(session.compareWithDrive(kRztPath).contains(u"this window"_qs));
    session.readAll();
    // The comparison starts while the full read is still under way; the single settle() below
    // waits for both.
    ASSERT_EQ(session.compareWithDrive(rzt2), QString());
    settle(f, session);
    const ParameterTableModel &model = session.model();
    EXPECT_EQ(model.compared(202), 900);
    EXPECT_TRUE(model.differs(model.rowOf(202)));

    // Another program writes the sister drive: its column follows.
    ASSERT_NO_FATAL_FAILURE(writeFromAnotherProgram(f, u"Drives/RZT2"_qs, 202, 950));
    // A short run lets the news of the write arrive; settling at once could find the session still
    // idle and return too early.
    f.net.run(50);
    settle(f, session);
    EXPECT_EQ(model.compared(202), 950);

    // The value taken is the 950 that the column now shows, not the 900 it held when the
    // comparison began.
    EXPECT_EQ(session.takeCompared({202}), 1);
    settle(f, session);
    EXPECT_EQ(model.value(202), 950);
    EXPECT_EQ(model.state(202), RowState::Confirmed);
    EXPECT_EQ(driveHolds(f, kRztPath, 202), 950);
}

TEST(EditorSession, SavesABackupThatVsdParamsReadsAndCountsDefaultsBeforeResetting)
{
    ToolFixture f;
    EditorSession session(*f.net.server, u"Demo"_qs, kRztPath);
    // Before anything is read, each writable parameter counts as unknown, so the plan does not
    // pass them off as being at their defaults.
    EXPECT_EQ(session.defaultsPlan().unknown,
              int(std::count_if(session.model().list().parameters().cbegin(),
                                session.model().list().parameters().cend(),
                                [](const DriveParameter &p) { return p.isWritable(); })));
    session.readAll();
    settle(f, session);
    ASSERT_EQ(session.edit(202, u"610"_qs), QString());
    // This edit is made while the one before it is still pending; both are carried out during the
    // settling that follows.
    ASSERT_EQ(session.edit(201, u"20"_qs), QString());
    settle(f, session);

    const QString saved = f.file(u"saved.txt"_qs);
    ASSERT_EQ(session.saveBackup(saved), QString());
    // The command-line tool accepts the saved file and finds no difference from the drive, so the
    // editor's backups and the tool's are interchangeable.
    EXPECT_EQ(f.run({u"diff"_qs, u"Demo"_qs, kRztPath, saved}).code, 0);
    const ParameterSet set = ReadParameterSetFile(saved);
    EXPECT_EQ(set.find(202)->value, 610);
    EXPECT_EQ(set.path, session.drive().path());
    EXPECT_FALSE(session.saveBackup(f.file(u"no/such/folder.txt"_qs)).isEmpty());

    const EditorSession::DefaultsPlan plan = session.defaultsPlan();
    EXPECT_EQ(plan.unknown, 0);
    // The numbers come in ascending order, although 202 was edited first.
    EXPECT_EQ(plan.differing, (QList<int>{201, 202}));
    session.resetToDefaults(plan);
    settle(f, session);
    // A new plan is made from the values read back, so it shows the outcome of the reset and not
    // what was asked for.
    EXPECT_TRUE(session.defaultsPlan().differing.isEmpty());
    EXPECT_EQ(session.model().changedCount(), 0);
}
