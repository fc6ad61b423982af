/*
 * Adapts a stretch to the spatial hierarchy: bounds, build steps and unloading are passed straight
 * on to the stretch, and the node itself holds only a reference, so the stretch has to outlive it.
 */
#include "graph/TrackStretchSpatialNode.h"

#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"

#include <string>

TrackStretchSpatialNode::TrackStretchSpatialNode(TrackStretch& stretch) : m_stretch(stretch)
{
    SetVisibilityClass(0);
}

void TrackStretchSpatialNode::ComputeBounds(SpatialRect& rect)
{
    rect = m_stretch.GetSpatialRect();
}

int32_t TrackStretchSpatialNode::PrepareShow()
{
    return m_stretch.BuildStep();
}

void TrackStretchSpatialNode::OnHide()
{
    m_stretch.OnSpatialUnload();
}

CXString TrackStretchSpatialNode::GetSpatialName()
{
    TrackSpecMarks marks;
    if (!m_stretch.GetTrackSpecMarks(marks))
        return CXString("TrackStretch");
    return CXString(("TrackStretch " + marks.description).c_str());
}
