/*
 * Fills a drive context from a functional block and recognises the drive model by its program id.
 * The device is found first, because the model and the option records are both read from it; if
 * that step fails, the later ones work with whatever device the context already held.
 */
#include "DriveOpening.h"

#include "CommandTable.h"
#include "PlatformError.h"

qint16 MatchTemplateIndex(const QString &programId, qint16 current)
{
    qint16 index = current;
    for (int slot = 0; slot < CommandTable::kSlots; ++slot) {
        if (CommandTable::entry(slot).sProgramId == programId)
            index = qint16(slot);
    }
    return index;
}

bool IsQXTemplate(qint16 templateIndex)
{
    return templateIndex >= CommandTable::kFirstQXSlot;
}

void OpenDriveObjects(DriveContext &context, const Ref<FendixObject> &block)
{
    context.oFXObject = block;

    FailureStretch ignored;
    // The block's owner is the interface's block collection, whose Parent is the
    // device interface, whose Parent is the device.
    ignored.run([&] {
        const Ref<PlatformObject> owner = requireObject(requireObject(block)->Owner());
        const Ref<PlatformObject> deviceInterface = requireObject(owner->Parent());
        context.oDevice = requireObjectAs<AppDevice>(deviceInterface->Parent());
    });
    ignored.run([&] {
        context.iTemplateIndex =
            MatchTemplateIndex(requireObject(context.oDevice)->programId(), context.iTemplateIndex);
    });
    for (const char16_t *key : kDeviceRecordKeys) {
        ignored.run([&] {
            const QString name = QString::fromUtf16(key);
            const Ref<DeviceRecordCollection> records =
                requireObject(requireObject(context.oDevice)->DeviceRecords());
            // The lookup has its own stretch, so a failing Item yields an empty handle and leads
            // to Add instead of ending the whole step.
            FailureStretch lookup;
            const Ref<DeviceRecord> existing =
                lookup.value([&] { return records->Item(name); }, Ref<DeviceRecord>());
            if (!existing)
                records->Add(name);
        });
    }
}
