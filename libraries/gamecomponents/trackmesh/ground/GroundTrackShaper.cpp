/*
 * Brushes the ground under single track samples towards the track's height, collects the area each
 * successful stroke touched, and reads terrain heights back for the track.
 */
#include "ground/GroundTrackShaper.h"

#include "ground/Ground.h"
#include "sections/GSECTION.h"

#include <cmath>
#include <utility>

GroundTrackShaper::GroundTrackShaper(Ground& ground, Brush brush, ObjectsUpdate objects)
    : m_ground(ground), m_brush(std::move(brush)), m_objects(std::move(objects))
{
}

bool GroundTrackShaper::ShapeTrackSample(const WorldCoordinate& sample, float targetHeight,
                                         const Zel::Vector3& direction, float width, float radius,
                                         GroundUndoHistory* undo, WorldBox& changed)
{
    // The comparison is negated so that a NaN radius is refused together with zero and negative
    // ones; nothing is brushed or merged then.
    if (!m_brush || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(targetHeight))
        return false;
    Stroke stroke;
    stroke.centre = sample;
    stroke.centre.NormaliseIfNeeded();
    // The stroke is centred on the present ground, so the sample's own z is dropped; the wanted
    // height travels in targetHeight.
    stroke.centre.z = m_ground.GetHeightAt(stroke.centre);
    stroke.forward = direction;
    stroke.halfLength = width;
    stroke.targetHeight = targetHeight;
    stroke.radius = radius;
    if (m_brush(m_ground, undo, stroke) <= 0)
        return false;
    WorldBox area;
    area.InitAround(stroke.centre, radius);
    changed.Merge(area);
    return true;
}

void GroundTrackShaper::GroundShaped(const WorldBox& changed)
{
    if (m_objects && !changed.IsEmpty())
        m_objects(changed);
}

bool GroundTrackHeights::GetHeightAt(const WorldCoordinate& position, float& height) const
{
    GSECTION* section = m_ground.FindSection(position, true);
    if (!section)
        return false;
    const float h = m_ground.GetHeightAt(position);
    // On failure height keeps the caller's value.
    if (!section->IsLoaded() || !std::isfinite(h))
        return false;
    height = h;
    return true;
}
