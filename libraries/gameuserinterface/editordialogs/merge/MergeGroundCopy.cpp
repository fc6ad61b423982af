/*
 * Each source section is saved into a memory buffer and loaded from it into a new section of the
 * destination, so both grounds share one record format and no section pointers. A section that
 * fails at any step is logged and skipped, and the rest still go over.
 */
#include "merge/MergeGroundCopy.h"

#include "coordinates/WorldCoordinate.h"
#include "ground/Ground.h"
#include "log/ZelLogChannel.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamDynamicBuffer.h"

int32_t CopyMergeGround(Ground& source, Ground& destination, int16_t offsetX, int16_t offsetY)
{
    int32_t copied = 0;
    const int32_t count = source.CountSections();
    for (int32_t i = 0; i < count; ++i) {
        GSECTION* from = source.GetSectionByIndex(uint32_t(i));
        if (!from)
            continue;
        // Added as 32-bit values, so that cell 32767 moved by 1 gives 32768 and is refused here
        // instead of wrapping to -32768.
        const int32_t x = int32_t(from->CellX()) + offsetX;
        const int32_t y = int32_t(from->CellY()) + offsetY;
        if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
            Zel::LogWarning("CopyMergeGround> Cell (%d, %d) moves outside the grid", int(from->CellX()),
                            int(from->CellY()));
            continue;
        }
        from->LoadNow();
        CXStreamDynamicBuffer record;
        // Saving into memory must not move the section's record in its ground file.
        const int64_t offset = from->RecordOffset();
        const bool saved = from->IsLoaded() && from->SaveSection(record);
        from->SetRecordOffset(offset);
        if (!saved) {
            Zel::LogWarning("CopyMergeGround> Cell (%d, %d) could not be read", int(from->CellX()),
                            int(from->CellY()));
            continue;
        }
        GSECTION* made = destination.AddSection(PackedCellKey(int16_t(x), int16_t(y)), from->GetTypeTag());
        if (!made) {
            Zel::LogWarning("CopyMergeGround> Cell (%d, %d) of the destination already holds ground", x, y);
            continue;
        }
        // Saving left the buffer's position at the end of the record; loading has to begin at its
        // start.
        record.Seek(0, 0);
        if (made->GetTypeTag() != from->GetTypeTag() || !made->LoadSectionFromStream(record, Ground::kCurrentVersion)) {
            Zel::LogWarning("CopyMergeGround> Cell (%d, %d) could not be written", x, y);
            // A section that could not be filled is taken out again, so the cell doesn't keep
            // empty or half-read ground.
            destination.DeleteSection(made);
            continue;
        }
        made->InvalidateAreas(7);
        ++copied;
    }
    return copied;
}
