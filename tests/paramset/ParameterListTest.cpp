/*
 * Checks the parameter lists of the RZT and QX families from two sides: against the list files
 * they are shipped in, and against the simulated drive that serves the same numbers. The
 * FamilyList tests run once for each family, with a bool choosing the list, the file and the
 * simulated drive together so that they cannot get mixed. A separate test feeds the parser a small
 * made-up list to show which lines it leaves out and how it reports them.
 */
#include "ParameterList.h"

#include "Clock.h"
#include "SimulatedDrive.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Access = DriveParameter::Access;

// Reads the list from the Qt resources built into the test program, not from disk. A failed open
// is recorded but does not stop the test.
QString listFile(const char16_t *family)
{
    QFile file(QStringLiteral(":/parameters/") + QString::fromUtf16(family) +
               QStringLiteral(".params"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

class FamilyList : public ::testing::TestWithParam<bool>
{
protected:
    bool qx() const { return GetParam(); }
    SimulatedDrive::Family simFamily() const
    {
        return qx() ? SimulatedDrive::Family::QX : SimulatedDrive::Family::RZT;
    }
    // Goes through familyName so that the spelling of the family comes from ParameterList itself;
    // the lookup is exact, and a name in other letters finds an empty list.
    const ParameterList &list() const
    {
        return ParameterList::family(ParameterList::familyName(qx()));
    }
};

// Names the instances RZT and QX instead of 0 and 1, so a failure tells which family it belongs
// to.
INSTANTIATE_TEST_SUITE_P(BothFamilies, FamilyList, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "QX" : "RZT"); });

TEST_P(FamilyList, TheShippedFileReadsWithoutFaultAndCoversTheWindowsParameters)
{
    QStringList errors;
    const ParameterList parsed =
        ParameterList::parse(listFile(qx() ? ParameterList::kQX : ParameterList::kRZT), &errors);
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(parsed.size(), list().size());
    // A lower bound, so parameters can be added to the list without touching this test.
    EXPECT_GE(list().size(), 40);

    // The ten rows of the drive window are settings; the store and the motor
    // adaptation are commands the tool never writes.
    for (int row = 0; row < 10; ++row) {
        const DriveParameter *parameter =
            list().find(SimulatedDrive::rowParameter(simFamily(), row));
        ASSERT_NE(parameter, nullptr) << "row " << row;
        EXPECT_TRUE(parameter->isWritable()) << "row " << row;
    }
    ASSERT_NE(list().find(107), nullptr);
    EXPECT_EQ(list().find(107)->access, Access::Command);
    ASSERT_NE(list().find(971), nullptr);
    EXPECT_EQ(list().find(971)->access, Access::Command);
    EXPECT_EQ(list().find(803)->label(), QStringLiteral("Maximum receive time (s)"));
    int readOnly = 0;
    for (const DriveParameter &parameter : list().parameters())
        readOnly += parameter.access == Access::ReadOnly;
    EXPECT_GE(readOnly, 5);
}

TEST_P(FamilyList, TheSimulatedDriveServesEveryListedDefaultAndKeepsReadOnlyValues)
{
    const QMap<int, qint32> defaults = SimulatedDrive::defaultParameters(simFamily());
    for (const DriveParameter &parameter : list().parameters()) {
        // Checked before the value: QMap::value gives 0 for a missing number, which would pass
        // unnoticed wherever the listed default is 0.
        ASSERT_TRUE(defaults.contains(parameter.number)) << parameter.number;
        EXPECT_EQ(defaults.value(parameter.number), parameter.defaultValue) << parameter.number;
    }

    // The clock comes before the drive because locals are destroyed in reverse order: the drive is
    // gone before the virtual clock is taken away.
    VirtualClock clock;
    ScopedClock scoped(clock);
    SimulatedDrive drive(simFamily());
    // The same kind of write is sent to a read-only parameter and to a setting. 1500 keeps its
    // default, while 803 takes the value in the last of the four bytes, 7.
    drive.writeInput(QStringLiteral("nviParamCmd"),
                     QStringLiteral("LN_LEARN_CURRENT 1500 <0 0 0 7> 1 00:00:00:00"));
    drive.writeInput(QStringLiteral("nviParamCmd"),
                     QStringLiteral("LN_LEARN_CURRENT 803 <0 0 0 7> 1 00:00:00:00"));
    EXPECT_EQ(drive.parameter(1500), list().find(1500)->defaultValue) << "a reading takes no value";
    EXPECT_EQ(drive.parameter(803), 7);
}

TEST(ParameterList, BadLinesAreReportedWithTheirNumbersAndLeftOut)
{
    QStringList errors;
    const ParameterList parsed =
        ParameterList::parse(QStringLiteral("# comment\n"
                                            "1\trw\t0\t5\t0\t-\tLanguage\n"
                                            "2\trx\t0\t5\t0\t-\tBad access\n"
                                            "3\trw\t0\t5\t9\t-\tDefault outside its range\n"
                                            "1\trw\t0\t5\t0\t-\tTwice\n"
                                            "4 rw 0 5 0 - Blanks instead of tabs\n"),
                             &errors);
    EXPECT_EQ(parsed.size(), 1);
    ASSERT_EQ(errors.size(), 4);
    EXPECT_TRUE(errors[0].startsWith(u"line 3:"));
    EXPECT_TRUE(errors[3].startsWith(u"line 6:"));
    EXPECT_EQ(ParameterList::family(QStringLiteral("rzt")).size(), 0) << "family names are exact";
}

} // namespace
