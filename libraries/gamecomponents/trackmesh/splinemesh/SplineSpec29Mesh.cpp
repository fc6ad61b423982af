/*
 * Places copies of a mesh along a stretch and keeps each one at the right level of detail.
 * PlaceMeshes fits the copies to the length and creates a SplineSpec29Mesh for each, which builds
 * itself at once and registers with the world for later updates. An update walks the track part's
 * LOD tree beside a tree of built parts, replacing a part where the chosen node has changed.
 * Replacements queue completions in the sink, and while these are outstanding further updates may
 * be held back. Collision actors belong to the first build and outlive later changes of detail.
 */
#include "splinemesh/SplineSpec29Mesh.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "math/ZelFastInvSqrt.h"
#include "system/CXRandomGenerator.h"
#include "resource/MeshResource.h"
#include "specs/SplineSpec29.h"
#include "stitched/StitchedMeshSink.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

Zel::Vector3 SplineMeshLerp(const Zel::Vector3& a, const Zel::Vector3& b, float t)
{
    return Zel::Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Unit vector by the table-driven reciprocal root (the straightness test).
Zel::Vector3 SplineMeshUnit(const Zel::Vector3& v)
{
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    // A zero vector comes back unchanged, so its dot product is 0 and the straightness test in
    // PlaceMeshes counts it as not straight.
    if (!(q > 0.0f))
        return v;
    const float k = Zel::FastInvSqrt(q);
    return Zel::Vector3{v.x * k, v.y * k, v.z * k};
}

// Counting starts at 1, which leaves 0 free to mean that a part has no actor, as Clear assumes.
uint64_t SplineMeshUniqueKey()
{
    static std::atomic<uint64_t> next{0};
    return ++next;
}

// The junction's height bias on the copy next to it: 1 or 2 mm down for the
// first and second diverging leg, so overlapping legs never fight.
float SplineMeshLegBias(TrackVertex* vertex, const TrackStretch& stretch)
{
    if (!vertex || vertex->CountLinks() < 3)
        return 0.0f;
    const int leg = vertex->GetDirectionOfStretch(int32_t(stretch.GetId()));
    return leg == 1 ? -0.002f : leg == 2 ? -0.001f : 0.0f;
}

} // namespace

// The world counts a completion from its construction to its destruction.
// StitchedMeshUpdatesAllowed reads that count, so the object's lifetime is what holds updates
// back.
StitchedMeshCompletionRequestSplineSpec29Mesh::StitchedMeshCompletionRequestSplineSpec29Mesh(TrackMeshWorld* world)
    : m_world(world)
{
    if (m_world)
        m_world->CompletionMade();
}

StitchedMeshCompletionRequestSplineSpec29Mesh::~StitchedMeshCompletionRequestSplineSpec29Mesh()
{
    if (m_world)
        m_world->CompletionDone();
}

// Updates run freely when no completion is outstanding or there is no sink. Otherwise they are
// allowed until the sink's frame counter passes the world's completion frame, so meshes updated in
// that same frame can still change together.
bool StitchedMeshUpdatesAllowed(const TrackMeshWorld* world)
{
    if (!world || world->OutstandingCompletions() <= 0 || !world->stitched)
        return true;
    return world->stitched->GetFrameCounter() <= world->CompletionFrame();
}

SplineSpec29Mesh::SplineSpec29Mesh(const SplineMeshParams& params,
                                   const CXAutoReference<SplineSpec29TrackPartMixin>& part, float nominalLength,
                                   const Zel::Vector3& start, const Zel::Vector3& end)
    : m_params(params), m_trackPart(part), m_start(start), m_end(end), m_nominalLength(nominalLength),
      m_root(CXAutoReference<TrackLODTreePart>::Adopt(new TrackLODTreePart))
{
    // The end points are the caller's and are used only while a copy is made, so the pointer must
    // not stay in the stored parameters.
    m_params.endPoints = nullptr;
    auto* spec = m_params.spec.As<SplineSpec29>();
    m_pfxCollisions = spec && spec->ArePfxCollisionsEnabled() ? 1 : 0;
    if (m_params.world)
        m_params.world->AddLODUpdater(this);
    // The first build happens here, while m_built is still unset; this is the one pass in which
    // BuildLeaf may add collision actors.
    UpdateLOD();
}

SplineSpec29Mesh::~SplineSpec29Mesh()
{
    // Clear leaves the actors alone once m_built is set, so the loop at the end removes them by
    // their stored keys.
    Clear(*m_root);
    if (m_params.world)
        m_params.world->RemoveLODUpdater(this);
    m_root.Reset();
    TrackMeshPhysics* physics = m_params.world ? m_params.world->physics : nullptr;
    for (uint64_t key : m_actorKeys)
        if (physics)
            physics->RemoveRigidActor(key);
}

bool SplineSpec29Mesh::UpdateLOD()
{
    TrackMeshWorld* world = m_params.world;
    if (world && world->stitched)
        m_stitchedFrame = world->stitched->GetFrameCounter();
    // A root without a node has never been built, and it goes ahead even while updates are held
    // back.
    if (!StitchedMeshUpdatesAllowed(world) && m_root->node)
        return false;
    const double now = world ? world->worldTime : 0.0;
    if (now >= m_nextSeasonCheck) {
        // The random gap of 10 to 11 keeps meshes made together from checking the season in the
        // same frame for ever.
        m_nextSeasonCheck = now + double(CXRandomFloat(10.0f, 11.0f));
        if (auto* spec = m_params.spec.As<SplineSpec29>())
            m_season = spec->EvaluateSeason(world, SplineMeshLerp(m_start, m_end, 0.5f));
    }
    Zel::Vector3 camera;
    // Brings the focus into the mesh's own cell, with cells 720 apart. A focus at x = 5 in cell 3
    // is at x = 725 for a mesh in cell 2.
    if (world)
        camera = Zel::Vector3{world->focus.x + float(world->focus.cellX - m_params.cellX) * 720.0f,
                              world->focus.y + float(world->focus.cellY - m_params.cellY) * 720.0f, world->focus.z};
    Walk(m_root, m_trackPart ? m_trackPart->lodTree.get() : nullptr, camera, 0.0f, 1.0f, false);
    m_built = 1;
    return true;
}

// Brings one slot of the built tree in line with the LOD node chosen for the range t0 to t1, then
// goes down into its children. A null node just empties the slot. With force set, the length,
// distance and tessellation tests are left out.
void SplineSpec29Mesh::Walk(CXAutoReference<TrackLODTreePart>& slot, const SplineLODNode* node,
                            const Zel::Vector3& camera, float t0, float t1, bool force)
{
    bool rebuild = false;
    if (node != slot->node) {
        if (slot->node) {
            // Queued only when something already built is being replaced, so a first build does
            // not hold back other meshes.
            if (m_params.world && m_params.world->stitched)
                m_params.world->stitched->AddCompletion(
                    new StitchedMeshCompletionRequestSplineSpec29Mesh(m_params.world));
            Clear(*slot);
            slot = CXAutoReference<TrackLODTreePart>::Adopt(new TrackLODTreePart);
        }
        slot->node = node;
        rebuild = true;
    }
    if (!node)
        return;
    TrackLODTreePart& part = *slot;
    if (node->IsLeaf()) {
        // A leaf is built once for its node; while the choice stays the same, later walks leave it
        // as it is.
        if (rebuild)
            BuildLeaf(part, node->meshIndex, t0, t1);
        return;
    }
    // The division into children is kept between walks and made again only for a new range or
    // after Clear has set childCount to -1.
    if (!(part.rangeStart == t0 && part.rangeEnd == t1 && part.childCount >= 0)) {
        part.rangeStart = t0;
        part.rangeEnd = t1;
        const int32_t m = node->subdivisions;
        if (m < 1)
            return;
        const Zel::Vector3 K{m_end.x - m_start.x, m_end.y - m_start.y, m_end.z - m_start.z};
        const float chord = std::sqrt(K.x * K.x + K.y * K.y + K.z * K.z);
        const float E = m_trackPart ? m_trackPart->meshLength : 0.0f;
        const float piece = (t1 - t0) * E / float(m);
        // The number of children follows the real chord, not the mesh's nominal length. With a
        // mesh length of 10, 4 subdivisions and a chord of 7.5 over the full range, a piece is 2.5
        // and the count is 3. The clamp keeps a stretched copy at 4.
        int32_t count = piece > 0.0f ? int32_t((t1 - t0) * chord / piece + 0.5f) : 1;
        count = std::clamp(count, 1, m);
        part.children.resize(size_t(count));
        const float step = (t1 - t0) / float(count);
        Zel::Vector3 p = SplineMeshLerp(m_start, m_end, t0);
        float previousEnd = t0;
        for (auto& child : part.children) {
            // Each child begins exactly where the one before ended, so rounding cannot open a gap
            // between neighbours.
            child.rangeStart = previousEnd;
            child.rangeEnd = previousEnd + step;
            previousEnd = child.rangeEnd;
            const Zel::Vector3 q{p.x + K.x * step, p.y + K.y * step, p.z + K.z * step};
            child.segmentStart = p;
            child.segmentEnd = q;
            child.lengthSquared = (K.x * K.x + K.y * K.y + K.z * K.z) * step * step;
            child.random = std::fmod(std::fabs(q.x * 23.5f + q.y * 314.15f + q.z), 0.5f) +
                           std::fmod(std::fabs(0.1f * q.x + 0.1f * q.y + 0.1f * q.z), 0.5f);
            p = q;
        }
        part.childCount = count;
    }
    const int32_t detail = std::min(m_params.world ? m_params.world->sceneryDetail : 1, 2);
    // Lower scenery detail makes things count as further away: the weight is 1 at detail 2, 1.5 at
    // 1 and 2 at 0. As it is squared below, a distanceSquared of 10000 switches at 100 for detail
    // 2 and at 50 for detail 0.
    const float weight = 1.0f + 0.5f * float(2 - detail);
    for (auto& child : part.children) {
        const Zel::Vector3 a = child.segmentStart, b = child.segmentEnd;
        const Zel::Vector3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
        const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        float u =
            len2 > 0.0f ? ((camera.x - a.x) * ab.x + (camera.y - a.y) * ab.y + (camera.z - a.z) * ab.z) / len2 : 0.0f;
        u = std::clamp(u, 0.0f, 1.0f);
        const Zel::Vector3 v = SplineMeshLerp(a, b, u);
        // Height differences count half, so a camera 100 above the piece is treated as 50 away.
        const float dz = 0.5f * (v.z - camera.z);
        const float measure =
            ((v.x - camera.x) * (v.x - camera.x) + (v.y - camera.y) * (v.y - camera.y) + dz * dz) * weight * weight;
        // Any one of these conditions is enough for high detail. A seasonIndex of 255 turns the
        // season test off. The tessellation test uses the nominal length that PlaceMeshes shortens
        // on curves, so bent copies get high detail more readily.
        const bool high = (node->plannerOnly && !(m_params.world && m_params.world->driving)) ||
                          (node->seasonIndex != 255 && m_season >= node->seasonIndex) ||
                          (node->lengthSquared > child.lengthSquared && !force) ||
                          (node->distanceSquared > measure && !force) ||
                          (node->tessellationLength > m_nominalLength && !force) || (node->randomBias > child.random);
        if (!child.part)
            child.part = CXAutoReference<TrackLODTreePart>::Adopt(new TrackLODTreePart);
        Walk(child.part, high ? node->highDetail.get() : node->lowDetail.get(), camera, child.rangeStart,
             child.rangeEnd, force);
    }
}

// Builds the mesh of one leaf over its share of the copy. If the spec, index or resource is
// missing the part stays empty, and it is not tried again until its node changes, because Walk has
// already recorded the node.
void SplineSpec29Mesh::BuildLeaf(TrackLODTreePart& part, int32_t meshIndex, float t0, float t1)
{
    if (m_params.meshIndexOverride != -1)
        meshIndex = m_params.meshIndexOverride;
    auto* spec = m_params.spec.As<SplineSpec29>();
    if (!spec || meshIndex < 0)
        return;
    ResourceHandle handle = spec->GetMeshResourceHandle(uint32_t(meshIndex));
    auto* resource = dynamic_cast<MeshResource*>(handle.GetResource());
    if (!resource)
        return;
    const SplineMeshParams restricted = m_params.Restricted(t0, t1);
    part.trackPart.Attach(restricted, handle);
    TrackMeshWorld* world = m_params.world;
    const MeshTableEntry* entry = spec->GetEntry(uint32_t(meshIndex));
    // Actors are added in the first build only, and they need the spline to find the two ends of
    // the piece.
    if (!m_built && world && world->physics && world->physics->IsSceneEnabled() && m_pfxCollisions && entry &&
        entry->collisionMode != MeshTableEntry::kCollisionDisabled && restricted.spline) {
        part.actorKey = SplineMeshUniqueKey();
        const Zel::Vector3 A = restricted.spline->GetPositionAtDistance(restricted.start);
        const Zel::Vector3 B = restricted.spline->GetPositionAtDistance(restricted.start + restricted.length);
        // The physics position is relative to the render origin's cell, unlike the mesh's own
        // coordinates.
        const Zel::Vector3 position{A.x + float(m_params.cellX - world->renderOriginX) * 720.0f,
                                    A.y + float(m_params.cellY - world->renderOriginY) * 720.0f, A.z};
        Zel::Quaternion q;
        q.LookAlongY(Zel::Vector3{A.x - B.x, A.y - B.y, A.z - B.z}, Zel::Vector3{0.0f, 0.0f, 1.0f});
        const MeshBox box = resource->GetBounds();
        // The mesh's extent along Y is scaled to the piece's length: a piece of 5 over an extent
        // of 4 gives 1.25. The lower bounds keep a flat mesh from dividing by zero and the scale
        // from reaching zero.
        float e = box.maximum[1] - box.minimum[1];
        if (e <= 0.01f)
            e = 0.01f;
        float s = restricted.length / e;
        if (s < 0.0001f)
            s = 0.0001f;
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        world->physics->AddRigidActor(part.actorKey, position, rotation, Zel::Vector3{1.0f, s, 1.0f},
                                      "SplineSpec29Mesh", meshIndex, spec->GetCollisionData());
        // The key is kept here as well as in the part, since the destructor must find the actor
        // after the part has been cleared or replaced.
        m_actorKeys.insert(part.actorKey);
    }
    part.trackPart.Configure(restricted, m_trackPart.Get());
    part.trackPart.SetShown(true, CXAutoReference<DynamicReferenceCount>::Share(&part));
}

// Empties a part from the bottom up and readies it for a new node. Its actor is removed only
// before the first build is complete; after that the actor stays until the mesh itself goes.
void SplineSpec29Mesh::Clear(TrackLODTreePart& part)
{
    for (auto& child : part.children)
        if (child.part)
            Clear(*child.part);
    part.children.clear();
    part.childCount = -1;
    part.node = nullptr;
    if (part.actorKey && !m_built) {
        if (m_params.world && m_params.world->physics)
            m_params.world->physics->RemoveRigidActor(part.actorKey);
        m_actorKeys.erase(part.actorKey);
    }
    part.actorKey = 0;
    part.trackPart.Detach();
}

void SplineSpec29Mesh::CollectLeaves(std::vector<const TrackLODTreePart*>& out) const
{
    std::vector<const TrackLODTreePart*> stack{m_root.Get()};
    while (!stack.empty()) {
        const TrackLODTreePart* p = stack.back();
        stack.pop_back();
        if (!p)
            continue;
        if (p->node && p->node->IsLeaf())
            out.push_back(p);
        // Children are pushed last to first, so they come off the stack in order and the leaves
        // are listed from the start of the copy to its end.
        for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
            stack.push_back(it->part.Get());
    }
}

// Covers the fraction t0 to t1 of the stretch with copies of the spec's mesh, stretched or
// squeezed to fit, then adds the end caps. A stretch without a cached spline or a mesh without a
// positive length gets nothing.
void PlaceMeshes(SplineSpec29& spec, TrackStretch& stretch, TrackMeshNode& parent, float t0, float t1,
                 TrackPartKind kind, float lateral)
{
    CXAutoReference<CachedSpline> spline = stretch.GetCachedSpline();
    if (!spline)
        return;
    const float L = spline->GetLength();
    const StretchSuperelevation super = StretchSuperelevation::FromStretch(stretch);
    const CXAutoReference<SplineSpec29TrackPartMixin>& part = spec.GetTrackPart();
    const float E = part->meshLength;
    if (!(E > 0.0f))
        return;
    const float P = part->paddingLength;
    const float D = (t1 - t0) * L;
    int64_t n, b;
    float k;
    if (P <= 0.0f) {
        // Without padding, the nearest whole number of copies shares the length: D = 24 and E = 10
        // give 2 copies at k = 1.2, each 12 long. At least one copy is laid however short the
        // range is.
        n = std::max<int64_t>(1, int64_t(D / E + 0.5f));
        k = D / (float(n) * E);
        b = 0;
    } else {
        // With padding, whole meshes come first and shorter copies fill the rest. D = 27, E = 10
        // and P = 3 give 2 meshes and 2 padding copies, with k = 27 / 26. From here on n counts
        // both kinds.
        n = int64_t(D / E);
        b = int64_t((D - float(n) * E) / P + 0.5f);
        k = D / (float(n) * E + float(b) * P);
        n += b;
        // A range too short for either still gets one copy. Its k is worked out afresh in the
        // loop, because b = 1 marks it as padding.
        if (n == 0)
            n = b = 1;
    }
    TrackVertex* startVertex = stretch.GetStartVertex();
    TrackVertex* endVertex = stretch.GetEndVertex();
    const bool superelevated = (startVertex && startVertex->GetSuperelevationDegree() != 0.0f) ||
                               (endVertex && endVertex->GetSuperelevationDegree() != 0.0f);
    const SpecReference specRef(&spec);
    float F = L * t0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t r = n - 1 - i;
        // The last b copies split what is really left over. In the example of 27, about 6.23
        // remains after two meshes, so each padding copy is about 3.12 long and the final one ends
        // on the range's end.
        if (r < b)
            k = (L * t0 + D - F) / (float(r + 1) * E);
        const float len = k * E;
        Zel::Vector3 A = spline->GetPositionAtDistance(F);
        Zel::Vector3 B = spline->GetPositionAtDistance(F + len);
        // Saved before the loop below narrows A and B, since the mesh must span the whole copy.
        const Zel::Vector3 copyStart = A, copyEnd = B;
        float s = E;
        float mid = len / 2.0f, lo = 0.0f, hi = len;
        Zel::Vector3 M = spline->GetPositionAtDistance(F + mid);
        // Halves the nominal length until the piece looked at is nearly straight, the two chords
        // being within about 0.6 degrees, or until it is 1 or less. A mesh of 10 that never passes
        // goes 5, 2.5, 1.25, 0.625. The result goes to the mesh for the tessellation test in Walk.
        for (int pass = 1;; ++pass) {
            const Zel::Vector3 u = SplineMeshUnit(Zel::Vector3{M.x - A.x, M.y - A.y, M.z - A.z});
            const Zel::Vector3 v = SplineMeshUnit(Zel::Vector3{B.x - M.x, B.y - M.y, B.z - M.z});
            if (u.x * v.x + u.y * v.y + u.z * v.z > 0.99995f)
                break;
            s /= 2.0f;
            // Odd passes keep the near half and even passes the far half, so the search closes in
            // on the inside of the copy rather than on one end.
            if (pass % 2) {
                B = M;
                hi = mid;
            } else {
                A = M;
                lo = mid;
            }
            if (s <= 1.0f)
                break;
            mid = (lo + hi) / 2.0f;
            M = spline->GetPositionAtDistance(F + mid);
        }
        const float w = i == 0 ? SplineMeshLegBias(startVertex, stretch) : 0.0f;
        const float v = i == n - 1 ? SplineMeshLegBias(endVertex, stretch) : 0.0f;
        SplineMeshParams params;
        params.InitFromStretch(stretch);
        params.spec = specRef;
        params.spline = spline;
        params.lateralOffset = lateral;
        params.kind = kind;
        params.start = F;
        params.length = len;
        float rise = 0.0f, riseChange = 0.0f;
        if (superelevated) {
            super.RampFor(F, len, params.degree, params.limit, params.curvature);
            rise = super.riseStart + (super.riseEnd - super.riseStart) * F / L;
            riseChange = (super.riseEnd - super.riseStart) * len / L;
        }
        // The bias fades out over the copy: the end height is rise + riseChange + v. With no rise,
        // w = -0.002 and v = 0, the ramp starts at -0.002 and climbs back to 0.
        params.height = {rise + w, riseChange + v - w};
        auto mesh = std::make_unique<SplineSpec29Mesh>(params, part, s, copyStart, copyEnd);
        Zel::Vector3 position = SplineMeshLerp(copyStart, copyEnd, 0.5f);
        if (lateral != 0.0f) {
            const Zel::Vector3 t = spline->GetTangentAtDistance(F);
            // The offset is at right angles to the tangent at the copy's start: for a tangent
            // along +Y, a positive lateral moves the position towards +X.
            position = Zel::Vector3{position.x + lateral * t.y, position.y - lateral * t.x, position.z};
        }
        mesh->SetPosition(position);
        parent.AddChild(std::move(mesh));
        // The next copy starts where this one ends, and the padding step above reads F to see how
        // much length is left.
        F += len;
    }
    // End caps where the next stretch is missing or of another spec.
    const auto placeCap = [&](const CXAutoReference<SplineSpec29TrackPartMixin>& cap, TrackStretch* beyond,
                              bool before) {
        if (!cap || !cap->lodTree || (beyond && beyond->GetTrackKUID() == stretch.GetTrackKUID()))
            return;
        const float Ec = cap->meshLength;
        const float at = before ? 0.0f : D;
        const Zel::Vector3 A = spline->GetPositionAtDistance(at);
        const Zel::Vector3 t = spline->GetTangentAtDistance(at);
        const float sign = before ? -1.0f : 1.0f;
        // The far point is taken along the tangent, against it for the cap before. With a cap
        // length of 2 and a tangent along +Y, that cap reaches 2 towards -Y and its parameters
        // start at -2.
        const Zel::Vector3 B{A.x + sign * t.x * Ec, A.y + sign * t.y * Ec, A.z + sign * t.z * Ec};
        SplineMeshParams params;
        params.InitFromStretch(stretch);
        params.spec = specRef;
        params.kind = kind;
        params.start = before ? -Ec : D;
        params.length = Ec;
        auto mesh = std::make_unique<SplineSpec29Mesh>(params, cap, Ec, A, B);
        mesh->SetPosition(SplineMeshLerp(A, B, 0.5f));
        parent.AddChild(std::move(mesh));
    };
    placeCap(spec.GetEndCapBefore(), stretch.GetPreviousStretch(), true);
    placeCap(spec.GetEndCapAfter(), stretch.GetNextStretch(), false);
}
