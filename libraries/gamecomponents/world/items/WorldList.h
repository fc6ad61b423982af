#pragma once

#include "items/BlockArray.h"
#include "items/WorldBaseItem.h"
#include "items/WorldListItem.h"

#include <cstdint>
#include <set>
#include <vector>

class CXStream;
class ResultsLog;
class SpatialCellIndex;
class W2WorldState;

// The items of one kind in a world, by id. An id is free, occupied or
// reserved: reserved ids (of items removed while an undo handle named them)
// are not handed out by the free-id search until UnreserveId, but AddWithId
// may still place an item there, which is how undo restores it.
//
// Ids come from files (downloaded routes), so they are bounded: an id at or
// above kMaxId is refused with a log line rather than growing the table to it.
//
// No lock: a list belongs to the thread that runs its world. The item registry
// (a process-wide mutex) is the only shared thing it touches.
class WorldList : public BlockArray<WorldListItem*>, public WorldBaseItem
{
public:
    // The largest id count a list takes; far above any real world.
    static constexpr uint32_t kMaxId = 1u << 24;

    // Add modes.
    static constexpr int32_t kModeEven = 0;
    static constexpr int32_t kModeOdd = 1;
    static constexpr int32_t kModeLowest = 2;

    // Load flags.
    static constexpr uint32_t kLoadOnlyOrdinary = 1;
    static constexpr uint32_t kLoadProfileData = 4;
    static constexpr uint32_t kLoadMoveToEven = 8;
    static constexpr uint32_t kLoadMoveToOdd = 16;
    static constexpr uint32_t kLoadMoveExisting = 64;
    static constexpr uint32_t kLoadMatchByKUID = 128;

    // Stream constants.
    static constexpr uint32_t kFormat = 5;
    static constexpr uint32_t kEndMarker = 0xFFFFFFFF;
    static constexpr uint32_t kBlockTag = 0xFEEDCEEB;
    static constexpr uint32_t kMaxRecordSize = 0xFFFFFF;
    static constexpr uint32_t kProfileBlockVersion = 5;
    static constexpr uint32_t kGameStateBlockVersion = 5;
    static constexpr uint32_t kJunctionBlockVersion = 1;

    WorldList(W2WorldState* owner, int32_t dataVersion, uint8_t listClass);
    using WorldBaseItem::Load;
    using WorldBaseItem::LoadGameState;
    using WorldBaseItem::LoadProfileData;
    using WorldBaseItem::SaveProfileData;
    ~WorldList() override;

    // A free id of the mode (0 even, 1 odd, 2 the lower of both; other values
    // count as 1); kWorldNoId, changing nothing, when the item already has a
    // list or no id of the mode is left below kMaxId.
    uint32_t Add(WorldListItem* item, int32_t mode);
    // False when the item has a list, the slot is taken or the id is out of range.
    bool AddWithId(WorldListItem* item, uint32_t id);
    // The item must belong to this list.
    void Remove(WorldListItem* item);
    // Removes and deletes every item; ids all free again. The handle count stays.
    void RemoveAll();

    WorldListItem* GetItem(uint32_t id) const
    {
        WorldListItem* const* slot = Find(id);
        return slot ? *slot : nullptr;
    }
    uint32_t CountItems() const;

    uint32_t FindFreeId(int32_t mode);
    // As FindFreeId, and moves the cursor past it: the caller places an item
    // there with AddWithId or ChangeId.
    uint32_t TakeFreeId(int32_t mode);
    void UnreserveId(uint32_t id);
    bool IsReserved(uint32_t id) const { return m_reservedIds.count(id) != 0; }

    void CountHandle() { ++m_handleCount; }
    void UncountHandle()
    {
        if (m_handleCount)
            --m_handleCount;
    }
    uint64_t HandleCount() const { return m_handleCount; }

    void PushDataVersion(int32_t version);
    // Unmatched pops are ignored.
    void PopDataVersion();
    int32_t GetDataVersion() const { return m_dataVersion; }
    void SetDataVersion(int32_t version) { m_dataVersion = version; }

    void CheckReferences() override;
    void CollectDependencies(KUIDSet& set, uint32_t mask) override;
    // Deletes the items whose category mask k has (k & mask) == (value & mask).
    virtual void DeleteItems(uint32_t mask, uint32_t value);

    // Streams: format-5 list streams with their profile block, game-state
    // and junction-direction blocks.
    virtual void Load(CXStream& stream, bool clear, uint32_t flags);
    // False ends the list: the end marker, an unusable record, or a stream
    // that did not end where the record said.
    bool LoadSingleItem(CXStream& stream, WorldListItem*& item, uint32_t format, uint32_t flags);
    void LoadProfileData(CXStream& stream, uint32_t flags);
    virtual void SaveItems(CXStream& stream, uint32_t mask, uint32_t value);
    void SaveSingleItem(CXStream& stream, WorldListItem* item);
    void SaveProfileData(CXStream& stream, uint32_t mask, uint32_t value);
    void SaveGameState(CXStream& stream) override;
    void LoadGameState(CXStream& stream, ResultsLog* log);
    void SaveJunctionDirectionData(CXStream& stream) override;
    void LoadJunctionDirectionData(CXStream& stream) override;

    // Visits the occupied slots in id order, up to the bound read at the
    // start; the visitor may delete the item it is given.
    template <typename F>
    void ForEach(F&& visit) const
    {
        const uint64_t bound = m_slotCount;
        for (uint64_t id = NextPagedId(0, bound); id < bound; id = NextPagedId(id + 1, bound))
            if (WorldListItem* item = GetItem(uint32_t(id)))
                visit(item);
    }

    // Changes whenever an item joins or leaves the list (an id change is
    // both), and differs between lists: a caller that keeps what it found in
    // a list (by item) walks it again only when the stamp differs from the
    // one it read then. Never 0.
    uint64_t GetMembershipStamp() const { return m_membershipStamp; }
    W2WorldState* GetOwner() const { return m_owner; }
    uint32_t GetIdBound() const { return uint32_t(m_slotCount); }
    uint8_t GetListClass() const { return m_listClass; }
    SpatialCellIndex* GetSpatialIndex() const { return m_spatialIndex; }
    void SetSpatialIndex(SpatialCellIndex* index) { m_spatialIndex = index; }
    uint32_t NextEvenId() const { return m_nextEvenId; }
    uint32_t NextOddId() const { return m_nextOddId; }

private:
    uint32_t& CursorOf(int32_t mode) { return mode == kModeEven ? m_nextEvenId : m_nextOddId; }
    bool IsUsable(uint32_t id) const;
    uint32_t SearchFrom(uint32_t& cursor);
    // Makes the bound cover id in one step; false when id is out of range.
    bool GrowTo(uint32_t id, bool inPairs);
    void Place(WorldListItem* item, uint32_t id);

    W2WorldState* m_owner;
    uint8_t m_listClass;
    SpatialCellIndex* m_spatialIndex = nullptr;
    int32_t m_dataVersion;
    std::vector<int32_t> m_versionStack;
    uint32_t m_nextEvenId = 0;
    uint32_t m_nextOddId = 1;
    std::set<uint32_t> m_reservedIds;
    uint64_t m_handleCount = 0;
    uint64_t m_membershipStamp;
};
