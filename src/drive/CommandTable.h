#pragma once

#include <QString>

#include <array>

// One command that the plug-in answers and, by its slot, one drive model it covers.
struct CommandEntry
{
    qint32 lCommandId = 0;
    qint32 lObjectClassId = 0;
    QString sAppName;
    QString sDescription;
    bool bDefault = false;
    // 1 object server, 2 system, 3 the template of sProgramId, 4 one block of it.
    qint32 lCollectionKind = 0;
    QString sProgramId;
    QString sTemplateName;
    QString sFXObjectName;

    bool operator==(const CommandEntry &) const = default;
};

// The process-wide table of seven slots; slots 0 to 5 are the product line's drive
// models, slot 6 stays empty. The slot index is the model's template index: 5 and
// above is the QX family.
class CommandTable
{
public:
    static constexpr int kSlots = 7;
    // Slots that the command lookup and registration use.
    static constexpr int kFilledSlots = 6;
    static constexpr int kFirstQXSlot = 5;

    // Throws std::out_of_range outside 0..6.
    static const CommandEntry &entry(int slot);
    static bool isFilled();
    // Empties every slot (tests only: the table is otherwise never cleared).
    static void clearForTest();

private:
    friend void FillCommandTable();
    static std::array<CommandEntry, kSlots> &storage();
    static bool &filled();
};

// Writes the six drive models into slots 0 to 5; filling again writes the same.
void FillCommandTable();

// Customisation hooks; this product line needs neither.
void AfterNetworkOpen(const QString &networkName);
void AfterCommandRegistered(qint16 slotIndex);
