/*
 * Spreads requests for holes in the ground over the sections they may touch, and marks section
 * areas as out of date when a display setting changes. Area holes and removals are queued for the
 * world thread, whereas portal holes are added at once. Sections are picked by testing their boxes
 * against a box around the hole.
 */
#include "ground/Ground.h"

#include "sections/GSECTION.h"
#include "sections/GroundHole.h"

namespace {

// The position is a copy, so normalising it leaves the caller's alone. Height is left unbounded
// because only x and y decide which sections are touched.
WorldBox BoxAround(WorldCoordinate p, float halfX, float halfY)
{
    p.Normalise();
    WorldBox box;
    box.empty = 0;
    box.cellX = p.cellX;
    box.cellY = p.cellY;
    box.minX = p.x - halfX;
    box.maxX = p.x + halfX;
    box.minY = p.y - halfY;
    box.maxY = p.y + halfY;
    box.SetUnboundedZ();
    return box;
}

} // namespace

// The ground is the owner of its jobs, which capture it, so the host can withdraw them by that
// key.
void Ground::QueueJob(std::function<void()> job)
{
    m_host.PostToWorldThread(this, std::move(job));
}

void Ground::RequestAreaHoles(const void* owner, WorldCoordinate position, int kind, int width, int depth, bool force)
{
    QueueJob([this, owner, position, kind, width, depth, force] {
        // A width of 4 reaches 4 x 5 + 720 = 740 to each side. The section list is read when the
        // job runs, not when it was requested.
        const WorldBox box = BoxAround(position, float(width) * 5.0f + 720.0f, float(depth) * 5.0f + 720.0f);
        for (GSECTION* s : ListedSections()) {
            if (s->GetSectionWorldBox().IntersectsXY(box))
                s->AddAreaHole(owner, position, kind, width, depth, force);
        }
    });
}

void Ground::RequestHoleRemoval(const void* owner, int kind)
{
    QueueJob([this, owner, kind] {
        for (GSECTION* s : ListedSections())
            s->RemoveHole(owner, kind);
    });
}

void Ground::AddPortalHoles(const void* owner, WorldCoordinate position, const float direction[3], int kind,
                            float heightOffset, float slope)
{
    const WorldBox box = BoxAround(position, 10.0f, 10.0f);
    for (GSECTION* s : ListedSections()) {
        if (s->GetSectionWorldBox().IntersectsXY(box))
            s->AddPortalHole(owner, position, direction, kind, heightOffset, slope);
    }
}

void Ground::UpdateDigHole(const void* object, WorldCoordinate placed, const int8_t digHole[2])
{
    // One size of zero or less is enough to remove the hole: {4, 0} does.
    if (digHole[0] <= 0 || digHole[1] <= 0) {
        RemoveDigHole(object);
        return;
    }
    RequestAreaHoles(object, placed, GroundHole::kArea, digHole[0], digHole[1], false);
}

void Ground::RemoveDigHole(const void* object)
{
    RequestHoleRemoval(object, GroundHole::kArea);
}

void Ground::SetAreaDisplayMode(uint8_t mode)
{
    // The exchange gives the previous mode, so setting the same one again invalidates nothing.
    if (m_areaDisplayMode.exchange(mode) == mode)
        return;
    for (GSECTION* s : ListedSections())
        s->InvalidateAreas(1);
}

void Ground::ApplySceneryDetail(int detail)
{
    if (m_sceneryDetail.exchange(detail) == detail)
        return;
    for (GSECTION* s : ListedSections())
        s->InvalidateAreas(7);
}
