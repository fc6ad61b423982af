#include "junction/JunctionGeometry.h"
#include "requests/StitchedMeshRequestJunctionRails.h"
#include "specs/SplineSpec29.h"
#include "splinemesh/ProceduralTrackMeshNode.h"
#include "splinemesh/SplineSpec29Mesh.h"
#include "stitched/StitchedMeshSink.h"

#include <algorithm>
#include <cmath>

ProceduralTrackMeshNode::~ProceduralTrackMeshNode()
{
    ClearChildren();
    StitchedMeshSink* sink = m_world ? m_world->stitched : nullptr;
    if (!sink)
        return;
    for (uint64_t id : m_wingRails)
        sink->RemoveRequest(id);
    for (uint64_t id : m_checkRails)
        sink->RemoveRequest(id);
}

namespace proceduraltrack {

// The piece of the stretch a rail of the switch covers, from two distances
// along the leg of the stretch end that leg enters by.
void PieceOnStretch(const JunctionBuildContext& context, const JunctionRailLeg& rail, TrackStretch& stretch, float a,
                    float b, float& start, float& length)
{
    start = 0.0f;
    length = 0.0f;
    const float lo = std::fmin(a, b), hi = std::fmax(a, b);
    for (int e = 0; e < 2; ++e) {
        TrackLegPath* path = stretch.GetLegPath(e);
        if (context.junction[e] != rail.junction || !path || rail.junction->FindLeg(path) != int32_t(rail.leg))
            continue;
        const TrackLegPath::Segment* seg = path->GetSegment(stretch.GetLegPathIndex(e));
        if (!seg)
            continue;
        const float e0 = seg->startDistance, e1 = e0 + seg->length;
        const float p0 = std::clamp(lo, e0, e1), p1 = std::clamp(hi, e0, e1);
        start = seg->reversed ? e1 - p1 : p0 - e0;
        length = p1 - p0;
        return;
    }
}

JunctionRailBank BankOver(const StretchSuperelevation& super, float start, float length)
{
    JunctionRailBank bank;
    if (super.degreeStart != 0.0f || super.degreeEnd != 0.0f)
        super.RampFor(start, length, bank.degree, bank.limit, bank.curvature);
    return bank;
}

} // namespace proceduraltrack

void SplineSpec29ProceduralTrack::MakeJunctionRails(TrackStretch& stretch, const JunctionBuildContext& context,
                                                    ProceduralTrackMeshNode& node) const
{
    StitchedMeshSink* sink = node.GetWorld() ? node.GetWorld()->stitched : nullptr;
    if (!sink || context.railsState != kJunctionDone)
        return;
    const StretchSuperelevation super = StretchSuperelevation::FromStretch(stretch);
    const float offset = m_dims.halfGauge - m_dims.flangeway - m_dims.railWidth * 0.5f;
    for (const JunctionRailLeg* rail : context.railLegs) {
        if (!rail || !rail->junction)
            continue;
        const uint32_t s = rail->side & 1;
        TrackLegPath* leg = rail->junction->GetLeg(int(rail->leg));
        if (!leg)
            continue;
        const JunctionPair& pair = rail->junction->GetPair();
        const size_t k = size_t(s);
        const PartMesh& wingMesh = m_parts[s == 0 ? kWingRailLeft : kWingRailRight];
        if (wingMesh.state == 2) {
            const JunctionWingRail& wing = pair.wings[k];
            float start = 0.0f, length = 0.0f;
            proceduraltrack::PieceOnStretch(context, *rail, stretch, wing.splitDistance, wing.separationStart, start, length);
            auto* request = new StitchedMeshRequestTrackJunctionWingRail(
                wingMesh.asset, wingMesh.handle, leg->GetCellX(), leg->GetCellY(), wing, offset + 0.01f, m_dims.railWidth,
                wingMesh.length, s, proceduraltrack::BankOver(super, start, length));
            request->owner = &stretch;
            if (const uint64_t id = sink->AddRequest(request))
                node.AddWingRail(id);
        }
        const PartMesh& checkMesh = m_parts[s == 0 ? kCheckRailLeft : kCheckRailRight];
        if (checkMesh.state == 2) {
            const JunctionCheckRail& check = pair.checks[k];
            float start = 0.0f, length = 0.0f;
            proceduraltrack::PieceOnStretch(context, *rail, stretch, check.mirrorDistance, check.separationEnd, start, length);
            // The body runs between the two distances; a mesh without one
            // keeps its own length.
            const float flare = checkMesh.length > 0.0f ? checkMesh.length : std::fabs(check.separationEnd - check.mirrorDistance);
            auto* request = new StitchedMeshRequestTrackJunctionCheckRail(
                checkMesh.asset, checkMesh.handle, leg->GetCellX(), leg->GetCellY(), check, offset, flare, s,
                check.separationEnd, check.mirrorDistance, proceduraltrack::BankOver(super, start, length));
            request->owner = &stretch;
            if (const uint64_t id = sink->AddRequest(request))
                node.AddCheckRail(id);
        }
    }
}

std::unique_ptr<TrackMeshNode> SplineSpec29ProceduralTrack::CreateStretchMeshes(TrackStretch& stretch, float t0, float t1)
{
    auto node = std::make_unique<ProceduralTrackMeshNode>(TrackMeshWorld::ForCel(stretch.GetWorldCel()));
    if (GetTrackType() != Zel::PString("ballast"))
        return node;

    JunctionBuildContext context;
    JunctionGeometry* junction = FindJunctionFromEnd(stretch, 0);
    if (!junction)
        junction = FindJunctionFromEnd(stretch, 1);
    if (m_dims.state == kJunctionDone && junction) {
        junction->RunStages(m_dims, context);
        junction->FillStretchContext(stretch, m_dims, context);
        MakeJunctionRails(stretch, context, *node);
    }

    PlaceMeshes(*this, stretch, *node, t0, t1, TrackPartKind::Ballast, 0.0f);
    const auto placeOver = [&](SplineSpec29& part, float a, float b, TrackPartKind kind, float lateral) {
        if (a != b)
            PlaceMeshes(part, stretch, *node, a, b, kind, lateral);
    };
    // Blade sets are not built here, so the plain rails keep their full
    // length rather than leave a gap where the blades would lie.
    for (auto& attached : GetVisualOnlySplines()) {
        SpecReference ref = attached->GetSpec();
        auto* part = ref.As<SplineSpec29ProceduralTrack>();
        if (!part)
            continue;
        switch (TrackPartKindFromTrackType(part->GetTrackType())) {
        case TrackPartKind::Other:
            PlaceMeshes(*part, stretch, *node, t0, t1, TrackPartKind::Other, attached->lateralOffset);
            break;
        case TrackPartKind::Sleepers:
            if (m_parts[kSleeper].state == 2 && context.sleeperState == kJunctionDone)
                placeOver(*part, context.plainStart, context.plainEnd, TrackPartKind::Sleepers, 0.0f);
            else
                PlaceMeshes(*part, stretch, *node, t0, t1, TrackPartKind::Sleepers, 0.0f);
            break;
        case TrackPartKind::ChairsLeft:
        case TrackPartKind::ChairsRight: {
            const TrackPartKind kind = TrackPartKindFromTrackType(part->GetTrackType());
            if (context.chairState == kJunctionDone)
                placeOver(*part, context.plainStart, context.plainEnd, kind, attached->lateralOffset);
            else
                PlaceMeshes(*part, stretch, *node, t0, t1, kind, attached->lateralOffset);
            break;
        }
        case TrackPartKind::RailLeft:
        case TrackPartKind::RailRight:
            PlaceMeshes(*part, stretch, *node, t0, t1, TrackPartKindFromTrackType(part->GetTrackType()),
                        attached->lateralOffset);
            break;
        default:
            break;
        }
    }
    return node;
}
