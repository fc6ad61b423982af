/*
 * Builds the meshes a procedural track stretch draws. CreateStretchMeshes looks for a junction at
 * either end, lets it fill a build context, and turns that context into switch rails, blade sets
 * and custom sleeper and chair runs, while PlaceMeshes lays the plain parts over the ranges left
 * to them. Two kinds of result end up in the node: child meshes and blade sets it owns, and ids of
 * requests handed to the stitched-mesh sink. The ids are what the node's destructor needs to
 * withdraw those requests, so a request that got one must be recorded in the node.
 */
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "junction/JunctionGeometry.h"
#include "requests/StitchedMeshRequestJunctionRails.h"
#include "requests/StitchedMeshRequestRepeated.h"
#include "specs/SplineSpec29.h"
#include "splinemesh/ProceduralTrackMeshNode.h"
#include "splinemesh/SplineSpec29Mesh.h"
#include "stitched/StitchedMeshSink.h"

#include <algorithm>
#include <cmath>

// Takes down the blade sets, then the child meshes, then the sink requests. Blade sets are a
// member and would otherwise be destroyed after this body, once the requests had already been
// withdrawn. Without a world or a sink there is nothing to withdraw from, and the function ends
// after the first two steps.
ProceduralTrackMeshNode::~ProceduralTrackMeshNode()
{
    m_bladeSets.clear();
    ClearChildren();
    StitchedMeshSink* sink = m_world ? m_world->stitched : nullptr;
    if (!sink)
        return;
    for (uint64_t id : m_wingRails)
        sink->RemoveRequest(id);
    for (uint64_t id : m_checkRails)
        sink->RemoveRequest(id);
    for (uint64_t id : m_requests)
        sink->RemoveRequest(id);
}

namespace proceduraltrack {

// The piece of the stretch a rail of the switch covers, from two distances
// along the leg of the stretch end that leg enters by.
void PieceOnStretch(const JunctionBuildContext& context, const JunctionRailLeg& rail, TrackStretch& stretch, float a,
                    float b, float& start, float& length)
{
    // Zero start and length are the answer when neither end of the stretch matches the rail, so
    // callers can use the outputs unchecked.
    start = 0.0f;
    length = 0.0f;
    const float lo = std::fmin(a, b), hi = std::fmax(a, b);
    for (int e = 0; e < 2; ++e) {
        TrackLegPath* path = stretch.GetLegPath(e);
        // A stretch may touch a junction at both ends, so an end counts when its junction is the
        // rail's and its path is the very leg the rail belongs to. The first matching end settles
        // the result.
        if (context.junction[e] != rail.junction || !path || rail.junction->FindLeg(path) != int32_t(rail.leg))
            continue;
        const TrackLegPath::Segment* seg = path->GetSegment(stretch.GetLegPathIndex(e));
        if (!seg)
            continue;
        const float e0 = seg->startDistance, e1 = e0 + seg->length;
        // Clamping both distances to the segment cuts the rail to this stretch. With a segment
        // from 20 to 50 and rail distances 45 and 60, the piece is 45 to 50, so the length is 5. A
        // rail wholly outside clamps to one point and gets length 0.
        const float p0 = std::clamp(lo, e0, e1), p1 = std::clamp(hi, e0, e1);
        // The start is measured from the stretch's own beginning. In the example of 45 to 50 on a
        // segment from 20 to 50 it is 25 when the segment runs forward, and 50 - 50 = 0 when it is
        // reversed.
        start = seg->reversed ? e1 - p1 : p0 - e0;
        length = p1 - p0;
        return;
    }
}

// The bank of a rail piece given in stretch distances, as PieceOnStretch returns them. With no
// degree at either end the ramps keep their default values and RampFor is not called.
JunctionRailBank BankOver(const StretchSuperelevation& super, float start, float length)
{
    JunctionRailBank bank;
    if (super.degreeStart != 0.0f || super.degreeEnd != 0.0f)
        super.RampFor(start, length, bank.degree, bank.limit, bank.curvature);
    return bank;
}

} // namespace proceduraltrack

// Hands the sink one wing rail and one check rail request for each usable rail leg of the context,
// as far as the matching part meshes are ready. Nothing is made until the junction's rails stage
// is done.
void SplineSpec29ProceduralTrack::MakeJunctionRails(TrackStretch& stretch, const JunctionBuildContext& context,
                                                    ProceduralTrackMeshNode& node) const
{
    StitchedMeshSink* sink = node.GetWorld() ? node.GetWorld()->stitched : nullptr;
    if (!sink || context.railsState != kJunctionDone)
        return;
    const StretchSuperelevation super = StretchSuperelevation::FromStretch(stretch);
    // Half the gauge less the flangeway and half the rail's own width. With a half gauge of 0.72,
    // a flangeway of 0.04 and a rail width of 0.07 this gives 0.645; the wing rail below gets 0.01
    // more, 0.655.
    const float offset = m_dims.halfGauge - m_dims.flangeway - m_dims.railWidth * 0.5f;
    for (const JunctionRailLeg* rail : context.railLegs) {
        if (!rail || !rail->junction)
            continue;
        // The low bit of the side picks both the left or right part mesh and the entry in the
        // pair's wings and checks, so the index stays at 0 or 1.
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
            // The piece on the stretch serves the bank alone; the request takes its geometry from
            // the wing record and the leg's cell.
            proceduraltrack::PieceOnStretch(context, *rail, stretch, wing.splitDistance, wing.separationStart, start, length);
            auto* request = new StitchedMeshRequestTrackJunctionWingRail(
                wingMesh.asset, wingMesh.handle, leg->GetCellX(), leg->GetCellY(), wing, offset + 0.01f, m_dims.railWidth,
                wingMesh.length, s, proceduraltrack::BankOver(super, start, length));
            request->owner = &stretch;
            // An id of 0 is not recorded, so the node's destructor asks the sink to remove just
            // the requests that were given an id.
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

// Makes one child mesh for each finished run of custom sleepers in the context. Each run gets a
// track part of its own whose LOD tree is a single leaf, so the mesh's Walk goes straight to
// BuildLeaf without subdividing.
void SplineSpec29ProceduralTrack::MakeCustomSleepers(SplineSpec29ProceduralTrack& sleepers, TrackStretch& stretch,
                                                     const JunctionBuildContext& context, ProceduralTrackMeshNode& node) const
{
    const PartMesh& record = m_parts[kSleeper];
    const StretchSuperelevation super = StretchSuperelevation::FromStretch(stretch);
    const float L = super.stretchLength > 0.0f ? super.stretchLength : stretch.GetLength();
    // Rise of the outer rail at distance x, linear between the two ends. From 0 to 0.1 over a
    // length of 100, x = 25 gives 0.025. The test on L keeps a stretch of zero length from
    // dividing by zero.
    const auto rise = [&super, L](float x) { return L > 0.0f ? super.riseStart + (super.riseEnd - super.riseStart) * x / L : 0.0f; };
    const uint32_t sleeperMesh = sleepers.FindMeshIndex(TagContainer::MakeTagName("sleeper_single"));
    for (const StretchChunkEntry& entry : context.customSleepers) {
        CustomSleeperChunk* chunk = entry.chunk.Get();
        if (!chunk || chunk->state != kJunctionDone)
            continue;
        if (!chunk->reference.spline)
            break;
        const size_t n = chunk->sleeperCentres.size();
        if (n == 0)
            continue;
        // The fractions of the run become sleeper indices: the first is rounded to the nearest,
        // the last cut down. With 11 sleepers and fractions 0.25 to 0.75 the products are 2.5 and
        // 7.5, so sleepers 3 to 7 are used, 5 in all. A narrow range can give last < first and is
        // skipped.
        const int64_t first = int64_t(float(n - 1) * entry.first + 0.5f);
        const int64_t last = int64_t(float(n - 1) * entry.last);
        if (last < first)
            continue;
        // The same fractions as distances along the chunk's reference spline. A chunk from 40 to
        // 60 with a first fraction of 0.25 starts at 45.
        const float A = entry.first * (chunk->end - chunk->start) + chunk->start;
        const float B = entry.last * (chunk->end - chunk->start) + chunk->start;
        SplineMeshParams params;
        params.InitFromStretch(stretch);
        params.spec = SpecReference(&sleepers);
        params.cellX = chunk->reference.cellX;
        params.cellY = chunk->reference.cellY;
        params.spline = chunk->reference.spline;
        params.sleeperChunk = CXAutoReference<DynamicReferenceCount>::Share(chunk);
        params.sleeperValue = 0;
        params.firstSleeper = first;
        params.sleeperCount = last - first + 1;
        // BuildLeaf uses this index in place of the leaf's own unless it is -1.
        params.meshIndexOverride = record.meshIndex;
        params.sleeperWidth = record.width;
        params.kind = TrackPartKind::Sleepers;
        params.start = A;
        params.length = B - A;
        if (super.degreeStart != 0.0f || super.degreeEnd != 0.0f)
            super.RampFor(A, B - A, params.degree, params.limit, params.curvature);
        // The ramp holds a start and a change, not two end values, hence the subtraction. It is
        // set even when the stretch has no degree.
        params.height = LinearRamp{rise(A), rise(B) - rise(A)};
        // The run's own track part: one sleeper mesh over the run.
        CXAutoReference<SplineSpec29TrackPartMixin> part =
            CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(new SplineSpec29TrackPartMixin(&sleepers));
        part->meshLength = B - A;
        part->lodTree = std::make_unique<SplineLODNode>();
        part->lodTree->leaf = true;
        part->lodTree->meshIndex = sleeperMesh == MeshTableSpecMixin::kNoMesh ? -1 : int32_t(sleeperMesh);
        const Zel::Vector3 a = chunk->PositionAt(A), b = chunk->PositionAt(B);
        auto mesh = std::make_unique<SplineSpec29Mesh>(params, part, B - A, a, b);
        mesh->SetPosition(Zel::Vector3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
        node.AddChild(std::move(mesh));
    }
}

// Requests the rail chairs of one side along the junction legs, one request per usable chunk
// entry. Side 0 is left and side 1 is right, matching the part chosen by the caller's track type.
void SplineSpec29ProceduralTrack::MakeJunctionChairs(uint32_t side, TrackStretch& stretch, const JunctionBuildContext& context,
                                                     ProceduralTrackMeshNode& node) const
{
    StitchedMeshSink* sink = node.GetWorld() ? node.GetWorld()->stitched : nullptr;
    const PartMesh& chair = m_parts[side == 0 ? kChairLeft : kChairRight];
    if (!sink || chair.state != 2)
        return;
    for (const StretchChunkEntry& entry : context.junctionChairs) {
        const CXAutoReference<CustomSleeperChunk>& chunk = entry.chunk;
        if (!chunk || chunk->state != kJunctionDone || entry.entry < 0 || size_t(entry.entry) >= chunk->legs.size())
            continue;
        // The rail data is laid out with four slots per leg, and the side picks among the first
        // two: entry 2 with side 1 reads slot 9. The entry has been checked against the legs just
        // above.
        const std::vector<Zel::Vector3>* rail = chunk->RailData(4 * size_t(entry.entry) + side);
        const TrackLegPath* leg = chunk->legs[size_t(entry.entry)].leg;
        if (!rail || rail->empty() || !leg)
            continue;
        const size_t m = rail->size();
        // Same rounding as for the custom sleepers, over the points of this rail. The earlier test
        // for an empty rail matters here, because m is unsigned and m - 1 would wrap round at 0.
        const int64_t first = int64_t(float(m - 1) * entry.first + 0.5f);
        const int64_t last = int64_t(float(m - 1) * entry.last);
        if (last < first)
            continue;
        auto* request = new StitchedMeshRequestTrackJunctionRailChairs(
            chair.handle, Zel::Vector3{1.0f, 1.0f, 1.0f}, chunk, uint32_t(entry.entry), side, uint64_t(first),
            uint64_t(last - first + 1), chair.length, leg->GetCellX(), leg->GetCellY(), &stretch);
        if (const uint64_t id = sink->AddRequest(request))
            node.AddRequest(id);
    }
}

// Builds up to one blade set per end of the stretch. Both blades and the stretcher must be ready,
// since a set is built from all three. The context is not const because a failed build is written
// back to it.
void SplineSpec29ProceduralTrack::MakeBladeSets(TrackStretch& stretch, JunctionBuildContext& context,
                                                ProceduralTrackMeshNode& node) const
{
    if (context.bladeState != kJunctionDone || m_parts[kBladeLeft].state != 2 || m_parts[kBladeRight].state != 2 ||
        m_parts[kStretcher].state != 2)
        return;
    const StretchSuperelevation super = StretchSuperelevation::FromStretch(stretch);
    const bool banks = super.degreeStart != 0.0f || super.degreeEnd != 0.0f;
    const auto config = [this](Part part) {
        const PartMesh& m = m_parts[part];
        JunctionBladeConfig c;
        c.mesh = m.handle;
        c.bladeLength = m.length;
        c.railWidth = m.width;
        c.smallestWidth = m.extra;
        c.taperLength = m.taper;
        c.frameCount = m.frameCount;
        return c;
    };
    const JunctionBladeConfig right = config(kBladeRight), left = config(kBladeLeft);
    JunctionStretcherConfig bar;
    bar.mesh = m_parts[kStretcher].handle;
    bar.length = m_parts[kStretcher].length;
    bar.width = m_parts[kStretcher].width;
    bar.frameCount = m_parts[kStretcher].frameCount;
    SplineMeshParams at;
    at.InitFromStretch(stretch);
    for (int e = 0; e < 2; ++e) {
        if (!context.hasBlades[e] || !context.blades[e][0] || !context.blades[e][1] || !context.stretcher[e] ||
            !context.junction[e])
            continue;
        // Blade 0 is paired with the right-hand config and blade 1 with the left-hand one in the
        // configs array below, so records, profiles and configs must keep this order.
        const JunctionBladeRecord* records[2] = {context.blades[e][0], context.blades[e][1]};
        JunctionBankProfile bank[3];
        const JunctionBankProfile* profiles[2] = {nullptr, nullptr};
        const JunctionBankProfile* barProfile = nullptr;
        // Null profiles tell Build that the stretch has no bank. Otherwise the pointers refer to
        // the local bank array and are good only for this round of the loop.
        if (banks) {
            for (int k = 0; k < 2; ++k) {
                super.RampFor(records[k]->start, records[k]->end - records[k]->start, bank[k].degree, bank[k].limit,
                              bank[k].curvature);
                profiles[k] = &bank[k];
            }
            const float p = context.stretcher[e]->position;
            // The bar's ramp is centred on its position: at position 12 with length 0.4 it covers
            // 11.8 to 12.2.
            super.RampFor(p - bar.length * 0.5f, bar.length, bank[2].degree, bank[2].limit, bank[2].curvature);
            barProfile = &bank[2];
        }
        const JunctionBladeConfig* configs[2] = {&right, &left};
        auto set = std::make_unique<JunctionBladeSet>(node.GetWorld());
        if (!set->Build(at.cellX, at.cellY, configs, records, profiles, bar, *context.stretcher[e], barProfile, m_dims)) {
            // The set that failed is dropped by its unique_ptr, and the context no longer reports
            // blades at this end.
            context.hasBlades[e] = 0;
            continue;
        }
        set->ShowIn(node.GetWorld() ? node.GetWorld()->blades : nullptr);
        const JunctionGeometry* j = context.junction[e];
        TrackVertex* vertex = j->GetCel() ? j->GetCel()->GetTrackVertex(j->GetVertexId()) : nullptr;
        set->Initialise(vertex && vertex->GetDirection() != 0 ? 2 : 0, j->GetCel(), j->GetVertexId());
        node.AddBladeSet(std::move(set));
    }
}

// Returns a node in any case; for a track type other than ballast it has no meshes. The ballast
// spec is the one that places the parts attached to it, so they are all gathered under one node.
std::unique_ptr<TrackMeshNode> SplineSpec29ProceduralTrack::CreateStretchMeshes(TrackStretch& stretch, float t0, float t1)
{
    auto node = std::make_unique<ProceduralTrackMeshNode>(TrackMeshWorld::ForCel(stretch.GetWorldCel()));
    if (GetTrackType() != Zel::PString("ballast"))
        return node;

    JunctionBuildContext context;
    // End 0 is tried first and end 1 only if that finds nothing, so a single junction runs the
    // stages and fills the context for the stretch.
    JunctionGeometry* junction = FindJunctionFromEnd(stretch, 0);
    if (!junction)
        junction = FindJunctionFromEnd(stretch, 1);
    if (m_dims.state == kJunctionDone && junction) {
        // The order matters: the stages and the context fill come first because the rail and blade
        // builders read their states and records from the context.
        junction->RunStages(m_dims, context);
        junction->FillStretchContext(stretch, m_dims, context);
        MakeJunctionRails(stretch, context, *node);
        MakeBladeSets(stretch, context, *node);
    }

    PlaceMeshes(*this, stretch, *node, t0, t1, TrackPartKind::Ballast, 0.0f);
    const auto placeOver = [&](SplineSpec29& part, float a, float b, TrackPartKind kind, float lateral) {
        // The test is needed because PlaceMeshes lays at least one copy even over an empty range.
        if (a != b)
            PlaceMeshes(part, stretch, *node, a, b, kind, lateral);
    };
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
            // With custom sleepers available the plain ones keep to the context's plain range and
            // the custom runs are added beside it; otherwise the plain sleepers cover the whole of
            // t0 to t1.
            if (m_parts[kSleeper].state == 2 && context.sleeperState == kJunctionDone) {
                placeOver(*part, context.plainStart, context.plainEnd, TrackPartKind::Sleepers, 0.0f);
                if (context.customSleepersNeeded)
                    MakeCustomSleepers(*part, stretch, context, *node);
            } else
                PlaceMeshes(*part, stretch, *node, t0, t1, TrackPartKind::Sleepers, 0.0f);
            break;
        case TrackPartKind::ChairsLeft:
        case TrackPartKind::ChairsRight: {
            const TrackPartKind kind = TrackPartKindFromTrackType(part->GetTrackType());
            // The plain range applies as soon as the chair stage is done, even if this side has no
            // junction chair mesh. That mesh is a condition for the extra chairs alone.
            if (context.chairState == kJunctionDone) {
                placeOver(*part, context.plainStart, context.plainEnd, kind, attached->lateralOffset);
                const uint32_t side = kind == TrackPartKind::ChairsLeft ? 0 : 1;
                if (m_parts[side == 0 ? kChairLeft : kChairRight].state == 2 && context.junctionChairsNeeded)
                    MakeJunctionChairs(side, stretch, context, *node);
            } else
                PlaceMeshes(*part, stretch, *node, t0, t1, kind, attached->lateralOffset);
            break;
        }
        case TrackPartKind::RailLeft:
        case TrackPartKind::RailRight: {
            // Where the blades lie the plain rail gives way to them.
            const TrackPartKind kind = TrackPartKindFromTrackType(part->GetTrackType());
            const float* range = kind == TrackPartKind::RailLeft ? context.leftRail : context.rightRail;
            // The same three parts MakeBladeSets asks for. If one is not ready no blades are laid,
            // and the plain rail must run through the whole range.
            if (m_parts[kBladeLeft].state == 2 && m_parts[kBladeRight].state == 2 && m_parts[kStretcher].state == 2)
                placeOver(*part, range[0], range[1], kind, attached->lateralOffset);
            else
                PlaceMeshes(*part, stretch, *node, t0, t1, kind, attached->lateralOffset);
            break;
        }
        default:
            break;
        }
    }
    return node;
}
