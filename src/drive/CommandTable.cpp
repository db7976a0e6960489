/*
 * Holds the process-wide table of drive models and fills it from constant data. FillCommandTable
 * must run before entry() gives useful data, since entry() checks only the slot range and returns
 * a blank entry from an unfilled table. The table and its filled flag are function-local statics,
 * created on first use and shared by all callers.
 */
#include "CommandTable.h"

#include <stdexcept>

std::array<CommandEntry, CommandTable::kSlots> &CommandTable::storage()
{
    static std::array<CommandEntry, kSlots> table;
    return table;
}

bool &CommandTable::filled()
{
    static bool isFilled = false;
    return isFilled;
}

const CommandEntry &CommandTable::entry(int slot)
{
    // Slot 6 passes this check although filling leaves it blank, because the limit is the table
    // size and not the number of filled slots.
    if (slot < 0 || slot >= kSlots)
        throw std::out_of_range("command table slot out of range");
    return storage()[size_t(slot)];
}

bool CommandTable::isFilled()
{
    return filled();
}

void CommandTable::clearForTest()
{
    // Slots are overwritten in place, so references obtained from entry() stay valid but now show
    // blank values.
    storage().fill(CommandEntry());
    filled() = false;
}

void FillCommandTable()
{
    struct Model
    {
        const char16_t *appName;
        const char16_t *programId;
        const char16_t *templateName;
    };
    // RZT models first: the window takes slot 5 and above as the QX family.
    static constexpr Model models[CommandTable::kFilledSlots] = {
        {u"Brontell RZT6000 FTP Configure Variable Speed Drive", u"800008360A040602",
         u"Brontell RZTKEVFT"},
        {u"Brontell RZT6000 TP78 Configure Variable Speed Drive", u"800008360A040102",
         u"Brontell RZTKEV78"},
        {u"Brontell RZT6000 TP1250 Configure Variable Speed Drive", u"800008360A040302",
         u"Brontell RZTKEV12"},
        {u"Brontell RZT6000 FTP Configure Variable Speed Drive(3)", u"8000083C0A040403",
         u"Brontell RZTKEVFT10-3"},
        {u"Brontell RZT6000 FTP Configure Variable Speed Drive (4)", u"8000083C0A040404",
         u"Brontell RZTKEVFT10-4"},
        {u"Brontell QX100 FT-XP Configure Variable Speed Drive", u"8000085114020407",
         u"Brontell FTX"},
    };
    auto &table = CommandTable::storage();
    for (int slot = 0; slot < CommandTable::kFilledSlots; ++slot) {
        CommandEntry &entry = table[size_t(slot)];
        // The six entries differ only in application name, program id and template name; the other
        // fields are the same for each model.
        entry.lCommandId = 13;
        entry.lObjectClassId = 28;
        entry.sAppName = QString::fromUtf16(models[slot].appName);
        entry.sDescription = QStringLiteral("Configure Variable Speed Drive");
        entry.bDefault = true;
        entry.lCollectionKind = 3;
        entry.sProgramId = QString::fromUtf16(models[slot].programId);
        entry.sTemplateName = QString::fromUtf16(models[slot].templateName);
        entry.sFXObjectName.clear();
    }
    // Set last, so the flag stays false if building a text above throws during a first fill.
    CommandTable::filled() = true;
}

void AfterNetworkOpen(const QString &networkName)
{
    Q_UNUSED(networkName);
}

void AfterCommandRegistered(qint16 slotIndex)
{
    Q_UNUSED(slotIndex);
}
