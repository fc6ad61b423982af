#pragma once

#include "merge/DlgMergeRoute.h"

#include "map/IMiniMap.h"

#include <cstdint>
#include <functional>
#include <vector>

// One route's ground sections and track as a merge map shows them: read
// once, when the merge opened (the map reads no world after that), each
// shifted by the offset given (the source's place beside the destination).
class MergeMapWorld final : public MiniMapWorld
{
public:
    using Cell = MergeRouteServices::Cell;
    MergeMapWorld(std::vector<Cell> cells, std::function<double()> clock, std::vector<MiniMapStretch> track = {});

    void SetOffset(int16_t x, int16_t y);
    double GetClock() const override { return m_clock ? m_clock() : 0.0; }
    MiniMapBox GetGroundBounds() const override;
    std::vector<MiniMapSection> GetSections() const override;
    std::vector<MiniMapStretch> GetStretches() const override;
    bool HasObjects() const override { return false; }

private:
    std::vector<Cell> m_cells;
    std::vector<MiniMapStretch> m_track;
    std::function<double()> m_clock;
    int16_t m_offsetX = 0, m_offsetY = 0;
};

// The merge window's map of the open route: zoom 0.8, no background, none
// of the map's own controls or option layers, and its view stays off the
// editor's camera.
class IMiniMapMergeDst : public IMiniMap
{
public:
    IMiniMapMergeDst();
};

// The other route's map, drawn over the destination's with the same view:
// its sections where the merge offset puts them, half seen through, a red
// square over each one that lands on a destination section (then the map
// reports an overlap), and its track over them. It takes no pointer input: clicks reach what
// lies beneath it.
class IMiniMapMergeSrc : public IMiniMap
{
public:
    IMiniMapMergeSrc();

    // The source's shift in cells; the grid's labels follow it.
    void SetMergeOffset(int16_t x, int16_t y);
    int16_t GetMergeOffsetX() const { return m_offsetX; }
    int16_t GetMergeOffsetY() const { return m_offsetY; }
    // The destination map whose view (zoom, target, centre, heading) this
    // map takes each frame; none: nothing is drawn.
    void Link(const IMiniMap* destination) { m_link = destination; }
    bool IsOverlapping() const { return m_overlap; }
    int32_t GetRedSquaresDrawn() const { return m_redDrawn; }

    bool HitTest(UIPoint) const override { return false; }
    void Draw(DisplayInterface& display) override;

private:
    void DrawOverlap(DisplayInterface& display);

    const IMiniMap* m_link = nullptr;
    int16_t m_offsetX = 0, m_offsetY = 0;
    bool m_overlap = false;
    int32_t m_redDrawn = 0;
};
