/*
 * Keeps two maps in step, from cell to items and from item to cells, so that removal does not
 * depend on the item's present bounds. A query collects the sets of the covered cells once, in its
 * constructor, then walks them one after another and tests each item's bounds as they are at that
 * moment. It holds pointers and an iterator into those sets, which is why the index must stay
 * unchanged while a query is live.
 */
#include "coordinates/SpatialCellIndex.h"

#include "items/WorldListItem.h"

void SpatialCellIndex::Insert(WorldListItem* item)
{
    if (!item)
        return;
    WorldBox box;
    item->GetBounds(box);
    int16_t x0, y0, x1, y1;
    box.CellRange(x0, y0, x1, y1);
    std::vector<uint32_t>* keys = nullptr;
    // The counters are 32-bit because a 16-bit one could not step past a last cell of 32767.
    for (int32_t cy = y0; cy <= y1; ++cy) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            const uint32_t key = PackedCellKey(int16_t(cx), int16_t(cy));
            CellSet*& cell = m_cells[key];
            if (!cell)
                cell = new CellSet();
            // A repeated insert adds nothing here, which keeps an item's key list free of
            // duplicates.
            if (!cell->insert(item).second)
                continue;
            if (!keys)
                keys = &m_itemCells[item];
            keys->push_back(key);
        }
    }
}

void SpatialCellIndex::Remove(WorldListItem* item)
{
    if (!item)
        return;
    const auto found = m_itemCells.find(item);
    if (found == m_itemCells.end())
        return;
    for (const uint32_t key : found->second) {
        const auto it = m_cells.find(key);
        if (it == m_cells.end())
            continue;
        it->second->erase(item);
        // Sets that run empty are dropped, so CellAt can answer null and a query can take the
        // first item of a set unchecked.
        if (it->second->empty()) {
            delete it->second;
            m_cells.erase(it);
        }
    }
    // This comes last because the loop above reads the keys from this entry.
    m_itemCells.erase(found);
}

void SpatialCellIndex::Clear()
{
    for (auto& [key, cell] : m_cells)
        delete cell;
    m_cells.clear();
    m_itemCells.clear();
}

const SpatialCellIndex::CellSet* SpatialCellIndex::CellAt(int16_t cellX, int16_t cellY) const
{
    const auto it = m_cells.find(PackedCellKey(cellX, cellY));
    return it == m_cells.end() ? nullptr : it->second;
}

SpatialBoxQuery::SpatialBoxQuery(SpatialCellIndex& index, const WorldBox& box) : m_index(index), m_box(box)
{
    m_index.m_openQueries.fetch_add(1);
    int16_t x0, y0, x1, y1;
    m_box.CellRange(x0, y0, x1, y1);
    // Counted in 64 bits, since the full 65536 by 65536 range does not fit in 32. A 4 by 4 box is
    // still looked up cell by cell; a 5 by 4 box walks the occupied cells.
    const int64_t cells = (int64_t(y1) - y0 + 1) * (int64_t(x1) - x0 + 1);
    if (cells > kDirectLookupCells) {
        m_walked = true;
        for (const auto& [key, cell] : m_index.m_cells)
            if (m_box.CoversCell(int16_t(key & 0xFFFF), int16_t(key >> 16)))
                m_candidates.insert(cell);
    } else {
        for (int32_t cy = y0; cy <= y1; ++cy)
            for (int32_t cx = x0; cx <= x1; ++cx)
                if (const SpatialCellIndex::CellSet* cell = m_index.CellAt(int16_t(cx), int16_t(cy)))
                    m_candidates.insert(cell);
    }
    if (!m_candidates.empty()) {
        m_position = (*m_candidates.begin())->begin();
        SkipToMatch(true);
    }
}

SpatialBoxQuery::~SpatialBoxQuery()
{
    m_index.m_openQueries.fetch_sub(1);
}

// With testCurrent true the item at the position may itself be the answer; Next passes false to
// step beyond it first. Exhausted sets leave m_candidates, and an empty m_candidates is what ends
// the query.
void SpatialBoxQuery::SkipToMatch(bool testCurrent)
{
    while (!m_candidates.empty()) {
        const SpatialCellIndex::CellSet* cell = *m_candidates.begin();
        if (testCurrent && m_position != cell->end()) {
            WorldBox bounds;
            (*m_position)->GetBounds(bounds);
            if (bounds.Intersects(m_box))
                return;
        }
        testCurrent = true;
        if (m_position != cell->end())
            ++m_position;
        if (m_position == cell->end()) {
            m_candidates.erase(m_candidates.begin());
            if (m_candidates.empty())
                return;
            m_position = (*m_candidates.begin())->begin();
        }
    }
}
