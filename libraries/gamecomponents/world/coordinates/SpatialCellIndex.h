#pragma once

#include "coordinates/WorldBox.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class WorldListItem;

// Registers each item in every 720 m cell its bounds touch, so that a box
// query visits only the items of the cells it covers. The index does not own
// the items; its owner (the owner of the list) keeps it beside the list.
// No lock: the owner's thread does all changes and queries, and must not
// change the index while one of its own queries is live.
class SpatialCellIndex
{
public:
    using CellSet = std::set<WorldListItem*>;

    SpatialCellIndex() = default;
    ~SpatialCellIndex() { Clear(); }
    SpatialCellIndex(const SpatialCellIndex&) = delete;
    SpatialCellIndex& operator=(const SpatialCellIndex&) = delete;

    // By the item's current bounds; a null item is ignored.
    void Insert(WorldListItem* item);
    // From every cell it was registered in, whatever the item's bounds are
    // now (the index remembers an item's cells, so this visits only those).
    void Remove(WorldListItem* item);
    void Update(WorldListItem* item)
    {
        Remove(item);
        Insert(item);
    }
    void Clear();

    size_t CellCount() const { return m_cells.size(); }
    // The items registered in one cell (null when it holds none).
    const CellSet* CellAt(int16_t cellX, int16_t cellY) const;
    int64_t OpenQueries() const { return m_openQueries.load(); }

private:
    friend class SpatialBoxQuery;
    std::map<uint32_t, CellSet*> m_cells;
    // The cells each registered item is in.
    std::unordered_map<const WorldListItem*, std::vector<uint32_t>> m_itemCells;
    std::atomic<int64_t> m_openQueries{0};
};

// The items of an index whose bounds meet a box, used as a loop:
//   for (SpatialBoxQuery q(index, box); q.IsValid(); q.Next()) use(q.Current());
// The box is copied. An item registered in several covered cells is given
// once for each of them; callers must not rely on any order.
class SpatialBoxQuery
{
public:
    // Boxes covering more cells than this walk the occupied cells instead.
    static constexpr int64_t kDirectLookupCells = 16;

    SpatialBoxQuery(SpatialCellIndex& index, const WorldBox& box);
    ~SpatialBoxQuery();
    SpatialBoxQuery(const SpatialBoxQuery&) = delete;
    SpatialBoxQuery& operator=(const SpatialBoxQuery&) = delete;

    bool IsValid() const { return !m_candidates.empty(); }
    WorldListItem* Current() const { return IsValid() ? *m_position : nullptr; }
    void Next() { SkipToMatch(false); }

    // Whether construction walked the occupied cells rather than looking cells up.
    bool WalkedOccupiedCells() const { return m_walked; }

private:
    void SkipToMatch(bool testCurrent);

    SpatialCellIndex& m_index;
    WorldBox m_box;
    std::set<const SpatialCellIndex::CellSet*> m_candidates;
    SpatialCellIndex::CellSet::const_iterator m_position;
    bool m_walked = false;
};
