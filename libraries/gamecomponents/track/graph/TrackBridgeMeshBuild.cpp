/*
 * Turns a bridge's track curve into mesh pieces over several calls. The constructor fixes how the
 * bridge is cut, and each Build call moves a cursor on from the distance the last call reached,
 * hands the maker one input per piece and hangs the results under one root. Where the end pieces
 * meet the track is remembered on the way, as the holes are cut after the last piece, perhaps in a
 * later call. The caller repeats Build until it answers true, then takes the mesh.
 */
#include "graph/TrackBridgeMeshBuild.h"

#include "graph/TrackBridge.h"
#include "graph/Trackpos.h"

#include <cmath>

namespace bridgemesh {

// The cells between the two places are added in x and y, so a piece that crosses a cell border
// keeps continuous offsets; height has no cell part.
WorldCoordinate::Vector OffsetFrom(const WorldCoordinate& at, const WorldCoordinate::CellPair& cell)
{
    return {CellDifferenceMetres(at.cellX, cell.x) + at.x, CellDifferenceMetres(at.cellY, cell.y) + at.y, at.z};
}

// How far into a tunnel its end's slope is measured: further along a
// diagonal, where the ground grid is crossed at a slant.
constexpr float kSlopeRunStraight = 10.0f;
constexpr float kSlopeRunDiagonal = 14.0f;
// Both direction parts must exceed this in size: (0.7, 0.7) counts as diagonal, (0.99, 0.05) as
// straight.
constexpr float kDiagonal = 0.1f;

} // namespace bridgemesh

TrackBridgeMeshBuild::TrackBridgeMeshBuild(TrackBridge& bridge, TrackBridgeMeshMaker& maker, TrackBridgeHoles* holes)
    : m_bridge(bridge), m_maker(maker), m_holes(holes), m_root(std::make_unique<TrackStretchMeshPart>())
{
    m_plan = BridgePiecePlan::Make(bridge.GetLength(), maker.GetSectionLength(), maker.GetEndLength(),
                                   bridge.GetPreviousStretch() != nullptr, bridge.GetNextStretch() != nullptr);
}

bool TrackBridgeMeshBuild::Build()
{
    // A call after the last piece returns here, before the hole cutting below, so the holes are
    // cut once.
    if (IsDone())
        return true;
    const WorldCoordinate::CellPair cell = m_bridge.GetReferenceCell();
    const float length = m_bridge.GetLength();
    Trackpos cursor(m_bridge.GetWorldCel(), m_bridge.GetId(), m_distance, 1);
    const int32_t last = PieceCount() - 1;
    for (int32_t made = 0; made < kPiecesPerCall && !IsDone(); ++made) {
        const int32_t i = m_built;
        TrackBridgePieceInput input;
        input.bridge = &m_bridge;
        input.startPiece = i == 0 && m_plan.startPiece;
        input.endPiece = i == last && m_plan.endPiece;
        const WorldCoordinate from = cursor.GetSplineCoordinate();
        input.start = bridgemesh::OffsetFrom(from, cell);
        input.startDirection = cursor.GetDirection();
        input.length = m_plan.pieces[size_t(i)];
        input.distance = m_distance;
        if (input.startPiece) {
            m_endAt[0] = from;
            m_endDirection[0] = input.startDirection;
        }
        // The last piece ends exactly at the bridge's end.
        m_distance = i == last ? length : m_distance + input.length;
        // The cursor stays here for the next pass, so a piece starts at the very point and
        // direction where the one before it ended.
        cursor.distance = m_distance;
        const WorldCoordinate to = cursor.GetSplineCoordinate();
        input.end = bridgemesh::OffsetFrom(to, cell);
        input.endDirection = cursor.GetDirection();
        if (input.endPiece) {
            m_endAt[1] = to;
            m_endDirection[1] = input.endDirection;
        }
        if (i == 0 && !m_bridge.GetPreviousStretch())
            input.neighbourFlags &= ~TrackBridgePieceInput::kTrackBefore;
        if (i == last && !m_bridge.GetNextStretch())
            input.neighbourFlags &= ~TrackBridgePieceInput::kTrackAfter;
        input.sectionScale = m_plan.sectionScale;
        if (std::unique_ptr<TrackStretchMeshPart> piece = m_maker.MakePiece(input))
            m_root->AddChild(std::move(piece));
        // Counted even when the maker gave no piece, otherwise the build would not reach its end.
        ++m_built;
    }
    // A plan of 40 pieces takes three calls, of 17, 17 and 6; the third goes on to the holes.
    if (!IsDone())
        return false;
    if (m_holes && m_maker.GetHeight() > 0.0f) {
        if (m_plan.startPiece)
            CutHole(0);
        if (m_plan.endPiece)
            CutHole(1);
    }
    return true;
}

void TrackBridgeMeshBuild::CutHole(int32_t key)
{
    CutEndHole(m_bridge, *m_holes, key, m_endAt[key], m_endDirection[key], m_maker.GetHeight());
}

void TrackBridgeMeshBuild::CutEndHole(TrackBridge& bridge, TrackBridgeHoles& holes, int32_t key,
                                      const WorldCoordinate& at, const Zel::Vector3& onwards, float height)
{
    const float length = bridge.GetLength();
    const Zel::Vector3& d = onwards;
    const float run = std::fabs(d.x) > bridgemesh::kDiagonal && std::fabs(d.y) > bridgemesh::kDiagonal
                          ? bridgemesh::kSlopeRunDiagonal
                          : bridgemesh::kSlopeRunStraight;
    Trackpos cursor(bridge.GetWorldCel(), bridge.GetId(), key == 0 ? 0.0f : length, 1);
    const WorldCoordinate p0 = cursor.GetSplineCoordinate();
    // A stretch shorter than the run is measured over its whole length: at 6 m, key 0 samples at 6
    // and key 1 at 0.
    const float inside = key == 0 ? std::fmin(run, length) : std::fmax(length - run, 0.0f);
    cursor.distance = inside;
    const WorldCoordinate p1 = cursor.GetSplineCoordinate();
    const WorldCoordinate::CellPair cell = bridge.GetReferenceCell();
    const WorldCoordinate::Vector a = bridgemesh::OffsetFrom(p0, cell), b = bridgemesh::OffsetFrom(p1, cell);
    const float across = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    float slope = across > 0.0f ? (a.z - b.z) / across : 0.0f;
    // Here a lies further along than b, so the sign is turned: an end at height 5 with height 6
    // ten metres inside gives -0.1, then 0.1 lost per metre.
    if (key == 1)
        slope = -slope;
    const Zel::Vector3 outward = key == 0 ? Zel::Vector3{-d.x, -d.y, -d.z} : d;
    holes.SetHole(bridge, at, outward, key, height, slope);
}

std::unique_ptr<TrackStretchMeshPart> TrackBridgeMeshBuild::TakeMesh()
{
    // Ownership goes to the caller, so a second call gives null although the build is done.
    if (!IsDone())
        return nullptr;
    return std::move(m_root);
}
