/*
 * Two maps are drawn as one picture: the source map takes over the destination map's view on every
 * draw and puts its own sections, moved by the merge offset, on top. Each map reads from a
 * MergeMapWorld, which keeps unshifted copies of cells and track and applies the offset whenever
 * it is asked. SetMergeOffset passes the offset to that world, so drawing and the overlap test use
 * the same shifted cells.
 */
#include "merge/MergeMiniMaps.h"

#include "controls/IButton.h"
#include "controls/IRadio.h"
#include "draw/DisplayInterface.h"

#include <set>
#include <utility>

namespace
{
// Edge of a ground cell in metres, which turns cell numbers into world coordinates.
constexpr double kCell = 720.0;

// What neither merge map shows or does.
void QuietMap(IMiniMap& map)
{
    for (const char* name : {"display-options-menu", "display-industry-names", "display-object-labels",
                             "display-named-objects", "display-terrain-objects", "display-trackside-labels",
                             "display-consist"})
        map.SetProperty(name, "false");
    map.m_moveEditorCamera = false;
    map.m_allowRotation = false;
    map.m_drawBackground = false;
    map.m_displayScrollButtons = false;
    map.m_displayZoomButtons = 0;
    map.m_displayCompass = false;
    map.m_offerMapBackgroundItem = false;
    // Controls may be absent, so each one is tested before it is hidden.
    for (int32_t i = 0; i < 4; ++i)
        if (IElement* button = map.GetScrollButton(i))
            button->SetVisible(false);
    if (IRadio* zoom = map.GetZoomIn())
        zoom->SetVisible(false);
    if (IRadio* zoom = map.GetZoomOut())
        zoom->SetVisible(false);
    if (IButton* options = map.GetOptionsButton())
        options->SetVisible(false);
}
} // namespace

MergeMapWorld::MergeMapWorld(std::vector<Cell> cells, std::function<double()> clock, std::vector<MiniMapStretch> track)
    : m_cells(std::move(cells)), m_track(std::move(track)), m_clock(std::move(clock))
{
}

void MergeMapWorld::SetOffset(int16_t x, int16_t y)
{
    m_offsetX = x;
    m_offsetY = y;
}

MiniMapBox MergeMapWorld::GetGroundBounds() const
{
    MiniMapBox box;
    for (const MiniMapSection& s : GetSections()) {
        // Both corners of each cell are added, as a section covers a whole cell. Cell 3 with an
        // offset of 2 becomes cell 5 and spans 3600 to 4320.
        box.Extend(double(s.cellX) * kCell, double(s.cellY) * kCell);
        box.Extend(double(s.cellX + 1) * kCell, double(s.cellY + 1) * kCell);
    }
    return box;
}

std::vector<MiniMapSection> MergeMapWorld::GetSections() const
{
    std::vector<MiniMapSection> sections;
    sections.reserve(m_cells.size());
    for (const Cell& c : m_cells)
        sections.push_back(MiniMapSection{int32_t(c.first) + m_offsetX, int32_t(c.second) + m_offsetY});
    return sections;
}

std::vector<MiniMapStretch> MergeMapWorld::GetStretches() const
{
    // The shift is applied to a copy; changing m_track itself would add the offset again on every
    // call.
    std::vector<MiniMapStretch> track = m_track;
    const double dx = double(m_offsetX) * kCell, dy = double(m_offsetY) * kCell;
    for (MiniMapStretch& s : track) {
        s.cellX += m_offsetX;
        s.cellY += m_offsetY;
        // Bounds are in metres and the reference cell in cells, so both must move by the same
        // amount. Empty bounds stay untouched, since shifting their limits would mean nothing.
        if (!s.bounds.IsEmpty()) {
            s.bounds.x0 += dx;
            s.bounds.x1 += dx;
            s.bounds.y0 += dy;
            s.bounds.y1 += dy;
        }
    }
    return track;
}

IMiniMapMergeDst::IMiniMapMergeDst()
{
    QuietMap(*this);
    m_scale = 0.8f;
}

IMiniMapMergeSrc::IMiniMapMergeSrc()
{
    QuietMap(*this);
    m_scale = 60.0f;
    m_backgroundOpacity = 0.6f;
}

void IMiniMapMergeSrc::SetMergeOffset(int16_t x, int16_t y)
{
    m_offsetX = x;
    m_offsetY = y;
    m_gridCellOffset[0] = float(x);
    m_gridCellOffset[1] = float(y);
    // With no world bound, or one of another kind, the cast gives null and only the map's own
    // offset changes.
    if (auto* world = dynamic_cast<MergeMapWorld*>(GetWorld()))
        world->SetOffset(x, y);
}

void IMiniMapMergeSrc::Draw(DisplayInterface& display)
{
    m_redDrawn = 0;
    if (!m_link || !GetWorld() || !IsVisible())
        return;
    // The destination's view, so both maps show the same ground.
    m_scale = m_link->m_scale;
    m_viewScale = m_link->m_viewScale;
    m_heading = m_link->m_heading;
    m_target = m_link->m_target;
    m_centre = m_link->m_centre;
    display.PushState();
    if (display.ClipToRect(left, top, right, bottom)) {
        UpdateViewTransform();
        // The inner state confines the lowered opacity to the ground, so the red squares that
        // follow are drawn at full strength. The track gets a state of its own for the same
        // reason.
        display.PushState();
        display.MultiplyOpacity(m_backgroundOpacity);
        DrawGround(display, true);
        display.PopState();
        DrawOverlap(display);
        display.PushState();
        display.MultiplyOpacity(m_trackOpacity);
        DrawTrack(display);
        display.PopState();
    }
    display.PopState();
}

void IMiniMapMergeSrc::DrawOverlap(DisplayInterface& display)
{
    // Worked out anew on each draw, so moving the source clear of the destination takes the
    // overlap back.
    m_overlap = false;
    const MiniMapWorld* destination = m_link->GetWorld();
    if (!destination)
        return;
    std::set<std::pair<int32_t, int32_t>> taken;
    for (const MiniMapSection& s : destination->GetSections())
        taken.emplace(s.cellX, s.cellY);
    display.SetTextureMode(false);
    // These cells already include the offset: a source section at (3, 1) moved by (-1, 0) is
    // looked up as (2, 1).
    for (const MiniMapSection& s : GetWorld()->GetSections()) {
        if (!taken.count({s.cellX, s.cellY}))
            continue;
        m_overlap = true;
        const double x0 = double(s.cellX) * kCell, y0 = double(s.cellY) * kCell;
        const UIPoint p[4] = {Project(MiniMapPoint{x0, y0, 0}), Project(MiniMapPoint{x0 + kCell, y0, 0}),
                              Project(MiniMapPoint{x0 + kCell, y0 + kCell, 0}),
                              Project(MiniMapPoint{x0, y0 + kCell, 0})};
        for (const UIPoint& at : p)
            display.AddVertex(at.x, at.y, 0, 0, 1.0f, 0.0f, 0.0f, 1.0f);
        display.FlushPolygon(true);
        ++m_redDrawn;
    }
    // Texturing was off for the plain red squares and is needed again by what is drawn next.
    display.SetTextureMode(true);
}
