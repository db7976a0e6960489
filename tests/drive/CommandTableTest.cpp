/*
 * Checks the command table after FillCommandTable has filled it: drive entries in slots 0 to 5 and
 * an empty slot 6. The table is static state shared by the tests, so the fixture clears and
 * refills it before each one. Entries are then read back by slot number and compared as exact
 * texts, because order, spacing and letter case all count.
 */
#include "CommandTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CommandTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing first ensures that the entries a test sees come from this fill and not from an
        // earlier test.
        CommandTable::clearForTest();
        FillCommandTable();
    }
};

TEST_F(CommandTableTest, SixModelsInOrderAndEmptySlotSix)
{
    const QStringList programIds = {
        QStringLiteral("800008360A040602"), QStringLiteral("800008360A040102"),
        QStringLiteral("800008360A040302"), QStringLiteral("8000083C0A040403"),
        QStringLiteral("8000083C0A040404"), QStringLiteral("8000085114020407")};
    const QStringList templates = {
        QStringLiteral("Brontell RZTKEVFT"),     QStringLiteral("Brontell RZTKEV78"),
        QStringLiteral("Brontell RZTKEV12"),     QStringLiteral("Brontell RZTKEVFT10-3"),
        QStringLiteral("Brontell RZTKEVFT10-4"), QStringLiteral("Brontell FTX")};
    // Both lists are indexed by slot, so swapping two models fails here even if each entry is
    // right in itself.
    for (int slot = 0; slot < 6; ++slot) {
        const CommandEntry &e = CommandTable::entry(slot);
        EXPECT_EQ(e.lCommandId, 13);
        EXPECT_EQ(e.lObjectClassId, 28);
        EXPECT_EQ(e.sDescription, QStringLiteral("Configure Variable Speed Drive"));
        EXPECT_TRUE(e.bDefault);
        EXPECT_EQ(e.lCollectionKind, 3);
        EXPECT_EQ(e.sProgramId, programIds.at(slot));
        EXPECT_EQ(e.sTemplateName, templates.at(slot));
        EXPECT_TRUE(e.sFXObjectName.isEmpty());
    }
    EXPECT_EQ(CommandTable::entry(6), CommandEntry());
}

TEST_F(CommandTableTest, ApplicationNamesKeepTheirExactSpacing)
{
    EXPECT_EQ(CommandTable::entry(0).sAppName,
              QStringLiteral("Brontell RZT6000 FTP Configure Variable Speed Drive"));
    EXPECT_EQ(CommandTable::entry(2).sAppName,
              QStringLiteral("Brontell RZT6000 TP1250 Configure Variable Speed Drive"));
    // Slot 3 has no blank before its bracket, while slot 4 below has one. Making the two alike
    // would break the match.
    EXPECT_EQ(CommandTable::entry(3).sAppName,
              QStringLiteral("Brontell RZT6000 FTP Configure Variable Speed Drive(3)"));
    EXPECT_EQ(CommandTable::entry(4).sAppName,
              QStringLiteral("Brontell RZT6000 FTP Configure Variable Speed Drive (4)"));
    EXPECT_EQ(CommandTable::entry(5).sAppName,
              QStringLiteral("Brontell QX100 FT-XP Configure Variable Speed Drive"));
}

TEST_F(CommandTableTest, ProgramIdsMatchOnlyAsExactText)
{
    // The id of slot 3 in lower case. The last check turns it back to upper case to prove that
    // only the case differs.
    const QString lower = QStringLiteral("8000083c0a040403");
    int matches = 0;
    for (int slot = 0; slot < CommandTable::kSlots; ++slot)
        matches += CommandTable::entry(slot).sProgramId == lower ? 1 : 0;
    EXPECT_EQ(matches, 0);
    EXPECT_EQ(CommandTable::entry(3).sProgramId, lower.toUpper());
}

TEST_F(CommandTableTest, FillingAgainWritesTheSameAndOutOfRangeIsAnError)
{
    const CommandEntry before = CommandTable::entry(5);
    // A second fill must leave slot 5 equal to the copy taken before it.
    FillCommandTable();
    EXPECT_EQ(CommandTable::entry(5), before);
    // Slots 0 to 6 are valid, so 7 is the first index past the end.
    EXPECT_THROW(CommandTable::entry(7), std::out_of_range);
    EXPECT_THROW(CommandTable::entry(-1), std::out_of_range);
}

} // namespace
