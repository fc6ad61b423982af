/*
 * Gives the shared item protocol its do-nothing defaults, so a kind overrides just what it stores,
 * and turns class ids into printable text for logs.
 */
#include "items/WorldBaseItem.h"

void WorldBaseItem::Load(CXStream&) {}
void WorldBaseItem::Save(CXStream&) {}
void WorldBaseItem::CheckReferences() {}
void WorldBaseItem::CollectDependencies(KUIDSet&, uint32_t) {}
void WorldBaseItem::LoadProfileData(CXStream&) {}
void WorldBaseItem::SaveProfileData(CXStream&) {}
void WorldBaseItem::LoadGameState(CXStream&) {}
void WorldBaseItem::SaveGameState(CXStream&) {}
void WorldBaseItem::LoadJunctionDirectionData(CXStream&) {}
void WorldBaseItem::SaveJunctionDirectionData(CXStream&) {}

WorldClassIdText::WorldClassIdText(uint32_t classId)
{
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so 0x41420043 becomes "AB.C".
        const uint8_t byte = uint8_t(classId >> (24 - 8 * i));
        text[i] = byte >= 0x20 && byte <= 0x7E ? char(byte) : '.';
    }
    text[4] = 0;
}
