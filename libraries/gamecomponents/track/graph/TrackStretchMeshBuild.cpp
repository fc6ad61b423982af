/*
 * Cuts a stretch into equal segments, walks them along the spline and hands the spec's mesh maker
 * one group of segments at a time. The constructor fixes the segment count, length and ratio;
 * Build moves the walker and gathers points and tangents; EmitGroup turns the open group into a
 * piece under the root. Progress is kept in members, so a Build stopped by its limit goes on at
 * the next call, even in the middle of a group.
 */
#include "graph/TrackStretchMeshBuild.h"

#include "graph/TrackStretch.h"

#include <algorithm>
#include <cmath>

namespace stretchmesh {

WorldCoordinate::Vector OffsetFrom(const WorldCoordinate& at, const WorldCoordinate::CellPair& cell)
{
    // The cell difference is added in metres, so points from different cells share one frame.
    // Height has no cell part.
    return {CellDifferenceMetres(at.cellX, cell.x) + at.x, CellDifferenceMetres(at.cellY, cell.y) + at.y, at.z};
}

float Dot(const Zel::Vector3& a, const Zel::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace stretchmesh

TrackStretchMeshBuild::TrackStretchMeshBuild(TrackStretch& stretch, TrackStretchMeshMaker& maker)
    : m_stretch(stretch), m_maker(maker), m_root(std::make_unique<TrackStretchMeshPart>()),
      m_walker(stretch.GetWorldCel(), stretch.GetId(), 0.0f, 1)
{
    const float length = stretch.GetLength();
    const float specLength = maker.GetSegmentLength();
    // For 100 m and a spec length of 30 m: floor(3.33) = 3 segments of 33.3 m, ratio 1.11. A 10 m
    // stretch gets one segment and ratio 0.33.
    m_segmentCount = specLength > 0.0f ? std::max(1, int32_t(std::floor(length / specLength))) : 1;
    m_segmentLength = length / float(m_segmentCount);
    m_ratio = specLength > 0.0f ? m_segmentLength / specLength : 1.0f;
}

bool TrackStretchMeshBuild::Build(int32_t maxSegments)
{
    const WorldCoordinate::CellPair cell = m_stretch.GetReferenceCell();
    const int32_t perPiece = std::max(1, m_maker.GetSegmentsPerPiece());
    int32_t walked = 0;
    while (!IsDone() && (maxSegments <= 0 || walked < maxSegments)) {
        // A new group opens where the last one closed, so neighbouring pieces share that point and
        // tangent.
        if (m_groupSegments == 0) {
            m_points.assign(1, stretchmesh::OffsetFrom(m_walker.GetSplineCoordinate(), cell));
            m_firstTangent = m_walker.GetDirection();
            m_tangents.assign(1, m_firstTangent);
        }
        // The last segment ends exactly at the stretch's end.
        if (m_done + 1 == m_segmentCount)
            m_walker.distance = m_stretch.GetLength();
        else
            m_walker.distance += m_segmentLength;
        ++m_done;
        ++m_groupSegments;
        ++walked;
        m_lastTangent = m_walker.GetDirection();
        // At most five points are kept, but m_lastTangent follows the walker to the group's end.
        if (m_groupSegments <= 4) {
            m_points.push_back(stretchmesh::OffsetFrom(m_walker.GetSplineCoordinate(), cell));
            m_tangents.push_back(m_lastTangent);
        }
        // The last group may be short: 10 segments at 4 per piece give 4, 4 and 2.
        if (m_groupSegments == perPiece || m_done == m_segmentCount)
            EmitGroup(m_done - 1);
    }
    return IsDone();
}

void TrackStretchMeshBuild::EmitGroup(int32_t lastSegment)
{
    TrackStretchPieceInput input;
    input.points = m_points;
    input.segments = m_groupSegments;
    if (lastSegment != 0 || m_stretch.GetPreviousStretch())
        input.endFlags |= TrackStretchPieceInput::kEndAfterStart;
    if (lastSegment != m_segmentCount - 1 || m_stretch.GetNextStretch())
        input.endFlags |= TrackStretchPieceInput::kEndBeforeEnd;
    if (m_stretch.GetParentBridge())
        input.endFlags |= TrackStretchPieceInput::kEndOnBridge;
    input.ratio = m_ratio;
    if (m_maker.TilesByDistance()) {
        if (m_stretch.GetBridgeMode() == 2 ||
            (m_stretch.GetStateFlags() & (TrackStretch::kFlagFixedHeight | TrackStretch::kFlagRaised)))
            input.endFlags |= TrackStretchPieceInput::kEndFixedHeight;
        input.tangents = m_tangents;
        // Taken before this piece's length is added, so the first piece starts at 0.
        input.runningDistance = m_running;
        input.length = float(m_groupSegments) * m_segmentLength;
        m_running += input.length;
    } else {
        input.straight = stretchmesh::Dot(m_firstTangent, m_lastTangent) > kStraightDot;
    }
    // The maker may return no piece; the group is closed all the same.
    if (std::unique_ptr<TrackStretchMeshPart> piece = m_maker.MakePiece(input))
        m_root->AddChild(std::move(piece));
    m_groupSegments = 0;
}

std::unique_ptr<TrackStretchMeshPart> TrackStretchMeshBuild::TakeMesh()
{
    if (!IsDone())
        return nullptr;
    // The root is given away once; a second call returns null.
    return std::move(m_root);
}
