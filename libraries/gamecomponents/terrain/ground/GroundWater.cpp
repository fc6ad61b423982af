#include "ground/Ground.h"

#include "sections/GSECTION.h"

#include <cmath>

const KUID Ground::kDefaultWater = KUID(-1, 6342, 127);

void Ground::SelectWater()
{
    KUID k = StoredWaterKUID();
    if (!k.IsNull() && !m_host.WaterAssetExists(k))
        k = KUID::Null();
    if (k.IsNull()) {
        k = m_host.SessionWaterKUID();
        if (!k.IsNull() && !m_host.WaterAssetExists(k))
            k = KUID::Null();
    }
    SetWaterAsset(k);
}

void Ground::SetWaterAsset(const KUID& kuid)
{
    {
        std::lock_guard<std::mutex> hold(m_waterLock);
        if (kuid == m_activeWater && !kuid.IsNull())
            return;
        m_activeWater = kuid;
        if (!m_host.WaterAssetExists(m_activeWater))
            m_activeWater = kDefaultWater;
    }
    RefreshWaterInBox(WorldBox(), true);
}

KUID Ground::ActiveWaterKUID() const
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    return m_activeWater;
}

void Ground::SetWaterColour(const float colour[4])
{
    std::lock_guard<std::mutex> hold(m_waterLock);
    for (int i = 0; i < 4; ++i)
        m_waterColour[i] = colour[i];
}

void Ground::RefreshWaterInBox(const WorldBox& box, bool loadedOnly)
{
    std::vector<GSECTION*> marked;
    {
        std::shared_lock<std::shared_mutex> list(m_listLock);
        if (box.IsEmpty()) {
            for (GSECTION* s : m_sections) {
                if (s != nullptr && (!loadedOnly || s->IsLoaded()))
                    marked.push_back(s);
            }
        } else {
            int16_t minX = 0;
            int16_t minY = 0;
            int16_t maxX = 0;
            int16_t maxY = 0;
            box.CellRange(minX, minY, maxX, maxY);
            // Bounded: a box wider than the cell range the world can hold is refused.
            if (int(maxX) - int(minX) > 4096 || int(maxY) - int(minY) > 4096)
                return;
            for (int cy = minY; cy <= maxY; ++cy) {
                for (int cx = minX; cx <= maxX; ++cx) {
                    GSECTION* s = FindByCellListLocked(PackedCellKey(int16_t(cx), int16_t(cy)));
                    if (s != nullptr && s->IsLoaded())
                        marked.push_back(s);
                }
            }
        }
    }
    for (GSECTION* s : marked)
        s->MarkModified();
}

GSECTION* Ground::WaterSectionAt(WorldCoordinate& position, int& ix, int& iy)
{
    position.NormaliseIfNeeded();
    GSECTION* s = FindSection(position, false, nullptr);
    if (s == nullptr)
        return nullptr;
    ix = int(std::floor(position.x / 20.0f));
    iy = int(std::floor(position.y / 20.0f));
    return s;
}

GWATER* Ground::SetWaterHeightAt(WorldCoordinate position, float height)
{
    int ix = 0;
    int iy = 0;
    GSECTION* s = WaterSectionAt(position, ix, iy);
    return s != nullptr ? s->SetWaterHeight(ix, iy, height) : nullptr;
}

bool Ground::ClearWaterAt(WorldCoordinate position)
{
    int ix = 0;
    int iy = 0;
    GSECTION* s = WaterSectionAt(position, ix, iy);
    return s != nullptr && s->ClearWater(ix, iy);
}
