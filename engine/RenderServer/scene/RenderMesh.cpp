/*
 * Picks a mesh's level of detail by squared distance and files that level's chunk and material
 * pairs into the view's draw lists. A collect goes from RenderMesh::Collect through SelectLOD and
 * PickLOD to the chosen RenderLOD, whose Collect fills one instance record and hands it to
 * RouteColour or RouteDepth by the view's output mode. The last pick is kept in the view that
 * picks levels, under the member's scene index, so each pick can depend on the one before. Levels,
 * chunks and materials are held by counted references, which the setters take and PrepareForDelete
 * gives back.
 */
#include "scene/RenderMesh.h"

#include "buffers/RenderChunk.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "frame/NodeInstanceRecord.h"
#include "materials/RenderMaterial.h"
#include "options/RenderOptionsState.h"
#include "scene/CullContext.h"
#include "scene/RenderCamera.h"
#include "scene/RenderNode.h"
#include "views/RenderView.h"

#include <algorithm>
#include <cmath>

namespace E2 {

namespace {

// Target formats of shadow and depth views.
bool IsDepthOutput(int32_t mode)
{
    return mode == 6 || mode == 7;
}

// Half 1 unless the member asks for the first (default) half.
int32_t HalfOf(const RenderSceneNode* member)
{
    return member && (member->GetSceneFlags() & 0x80) ? 0 : 1;
}

// Stays squared so that callers compare it with squared limits and need no root.
float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return Zel::Dot(d, d);
}

// Puts the value in its slot and moves the reference counts along with it. An index of 5 in an
// array of 2 grows it to 6 with slots 2 to 4 null, or changes neither array nor counts when grow
// is off.
template <typename T>
void StoreCounted(std::vector<T*>& array, T* value, int32_t index, bool grow)
{
    if (index < 0)
        return;
    if (size_t(index) >= array.size()) {
        if (!grow)
            return;
        array.resize(size_t(index) + 1, nullptr);
    }
    // The new reference is taken before the old one goes, so storing the pointer the slot already
    // holds can't drop its count to zero in between.
    if (value)
        value->AddRef();
    if (T* old = array[size_t(index)])
        old->Release();
    array[size_t(index)] = value;
}

// Gives back the slot's reference and moves later entries down by one, so an index a caller kept
// beyond this one must be lowered too.
template <typename T>
void RemoveCounted(std::vector<T*>& array, int32_t index)
{
    if (index < 0 || size_t(index) >= array.size())
        return;
    if (T* old = array[size_t(index)])
        old->Release();
    array.erase(array.begin() + index);
}

} // namespace

// --- level of detail ---

RenderLOD::~RenderLOD()
{
    PrepareForDelete();
}

// Emptying the arrays after the releases lets this run twice, once by an explicit call and again
// from the destructor, without releasing an entry a second time.
bool RenderLOD::PrepareForDelete()
{
    for (RenderChunk* c : m_chunks)
        if (c)
            c->Release();
    for (RenderMaterial* m : m_materials)
        if (m)
            m->Release();
    m_chunks.clear();
    m_materials.clear();
    return true;
}

void RenderLOD::SetChunk(RenderChunk* chunk, int32_t index, bool grow)
{
    StoreCounted(m_chunks, chunk, index, grow);
}

void RenderLOD::SetMaterial(RenderMaterial* material, int32_t index, bool grow)
{
    StoreCounted(m_materials, material, index, grow);
}

// Both arrays lose the same index so that later chunks and materials still pair up. Each array
// checks the index for itself: with 3 chunks and 2 materials, index 2 takes out a chunk and no
// material.
void RenderLOD::RemoveEntry(int32_t index)
{
    RemoveCounted(m_chunks, index);
    RemoveCounted(m_materials, index);
}

// One instance record serves all pairs of the level, since they share the node's matrix and
// position. Output modes 6 and 7 take the depth route, the others from 1 to 11 the colour route,
// and further modes file nothing. The result stays false on the depth route.
bool RenderLOD::Collect(CullContext& context, RenderSceneNode* member, RenderNodeBase* node, SceneView* view,
                        const Matrix4& drawMatrix)
{
    const bool dump = context.IsDumpOn();
    if (dump) {
        context.DumpLine("LOD: %p  Scene: %p  View: %p", static_cast<void*>(this),
                         static_cast<void*>(member ? member->GetScene() : nullptr), static_cast<void*>(view));
        context.OpenDumpGroup();
        context.DumpDebugName("LOD", nullptr);
        if (node && node->GetAttachment())
            context.DumpLine("Mesh is animated.");
        context.DumpLine("NumChunks: %d   NumMaterials %d", int(m_chunks.size()), int(m_materials.size()));
    }
    bool renderTextures = false;
    DrawListGroup* lists = context.GetDrawLists();
    // A view that isn't a RenderView turns into null here, and then no record is made and nothing
    // is filed.
    auto* renderView = dynamic_cast<RenderView*>(view);
    // Pairs are only complete when both arrays agree.
    if (lists && renderView && m_chunks.size() == m_materials.size() && !m_chunks.empty()) {
        NodeInstanceRecord* record = lists->NewInstance();
        // The cast also yields null for an attachment that is no RenderResource, so the record
        // then carries no influence.
        record->influence = node ? dynamic_cast<RenderResource*>(node->GetAttachment()) : nullptr;
        record->drawMatrix = drawMatrix;
        if (member) {
            member->GetWorldPosition(record->worldPosition);
            member->GetWorldOrientation(record->worldOrientation);
            record->sceneIndex = member->GetSceneIndex();
        }
        const int32_t mode = renderView->GetOutputMode();
        bool added = false;
        if (IsDepthOutput(mode))
            RouteDepth(context, *lists, renderView, record, added);
        else if (mode >= 1 && mode <= 11)
            renderTextures = RouteColour(context, *lists, member, renderView, record, added);
        // The record was made before it was known whether a pair would be filed. If none was, it
        // is dropped again so that no unused instance stays in the group.
        if (!added)
            lists->DropNewestInstance();
    }
    if (dump)
        context.CloseDumpGroup();
    return renderTextures;
}

// Pixels per unit of texel scale at the member's distance from the camera.
float MeshScreenScale(RenderSceneNode* member, RenderView* view)
{
    RenderCamera* camera = view->GetCamera();
    // Without a member, or with flag 0x100 set, this value stays and the camera plays no part: 0.5
    // / 0.5 makes the result the projection scale itself.
    float distance = 0.5f;
    if (member && !(member->GetSceneFlags() & 0x100)) {
        Vector3 eye;
        if (camera)
            camera->GetWorldPosition(eye);
        const AxisBox& box = member->PeekWorldBounds(); // refreshed by the update stage
        Vector3 outside;
        // Gap between eye and box along one axis, zero while the eye is between the two faces. For
        // a box from 2 to 5, an eye at 0 gives 2, an eye at 3 gives 0 and an eye at 9 gives 4.
        outside.x = std::max({box.min.x - eye.x, 0.0f, eye.x - box.max.x});
        outside.y = std::max({box.min.y - eye.y, 0.0f, eye.y - box.max.y});
        outside.z = std::max({box.min.z - eye.z, 0.0f, eye.z - box.max.z});
        distance = std::sqrt(Zel::Dot(outside, outside));
        // An eye inside the box has distance 0, so the near distance serves as the floor and
        // bounds the scale. Without a camera a zero distance can remain, which the return below
        // turns into a scale of 0.
        if (camera)
            distance = std::max(distance, camera->GetNear());
    }
    return distance > 0.0f ? view->GetProjectionScale() * 0.5f / distance : 0.0f;
}

// Walks the pairs and picks a list for each from the chunk's kind, looking at the material's blend
// group just for kind 0. A pair without chunk, ready material proxy or vertex buffer is skipped,
// and so is the filing when the wanted list is absent. The added flag is set but never cleared
// here, so the caller must pass it in as false.
bool RenderLOD::RouteColour(CullContext& context, DrawListGroup& lists, RenderSceneNode* member, RenderView* view,
                            NodeInstanceRecord* record, bool& added)
{
    bool renderTextures = false;
    const int32_t half = HalfOf(member);
    const bool streaming = GetTextureStreaming();
    bool scaled = false;
    float scale = 0.0f;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        RenderChunk* chunk = m_chunks[i];
        RenderMaterial* material = m_materials[i];
        MaterialProxy* proxy = material ? material->GetProxy() : nullptr;
        if (!chunk || !proxy || !proxy->IsTypeReady())
            continue;
        const ChunkProxy* geometry = chunk->PeekProxy();
        if (!geometry || !geometry->GetVertexBuffer())
            continue;
        renderTextures = renderTextures || proxy->HasRenderTextures();
        if (streaming) {
            // The scale depends on member and view but not on the chunk, so it is worked out once,
            // at the first usable pair, and then multiplied by each chunk's own texel scale.
            if (!scaled) {
                scale = MeshScreenScale(member, view);
                scaled = true;
            }
            proxy->ReportScreenSize(scale * chunk->GetTexelScale());
        }
        const int32_t kind = chunk->Flags();
        ChunkProxy* drawn = chunk->GetProxyForDraw();
        MaterialProxy* drawMaterial = material->GetProxyForDraw();
        bool filed = false;
        if (kind == 0) {
            switch (proxy->GetBlendGroup()) {
            case MaterialProxy::kNoBlend:
                filed = lists.opaque && lists.opaque->Add(half, drawn, drawMaterial, record);
                break;
            case MaterialProxy::kDistanceSort:
                filed = lists.alpha && lists.alpha->Add(half, 1, drawn, drawMaterial, record);
                break;
            case MaterialProxy::kAlphaCoverage:
                filed = lists.alpha && lists.alpha->Add(half, 0, drawn, drawMaterial, record);
                break;
            case MaterialProxy::kPFX:
                filed = lists.alpha && lists.alpha->Add(half, 2, drawn, drawMaterial, record);
                break;
            default: // decals and unnamed groups are not drawn this way
                break;
            }
        } else if (kind == 1) {
            filed = lists.prePass && lists.prePass->Add(half, drawn, drawMaterial, record);
        } else if (kind >= 2 && kind <= 10) {
            // Kinds 2 to 10 become client sub-lists 0 to 8. Kinds 13 to 21 carry on after them
            // further down: 13 gives 9 and 21 gives 17.
            filed = lists.client && lists.client->Add(half, kind - 2, drawn, drawMaterial, record);
        } else if (kind == 11 || kind == 12) {
            filed = lists.terrain && lists.terrain->Add(kind - 11, drawn, drawMaterial, record);
        } else if (kind >= 13 && kind <= 21) {
            filed = lists.client && lists.client->Add(half, kind - 13 + 9, drawn, drawMaterial, record);
        } else if (kind == 22) {
            filed = lists.decal && lists.decal->Add(half, drawn, drawMaterial, record);
        }
        // This gives back the reference from GetProxyForDraw whether or not a list took the pair.
        if (drawn)
            drawn->Release();
        if (filed) {
            added = true;
            material->Dump(context);
            chunk->Dump(context);
        }
    }
    return renderTextures;
}

// Files pairs into the depth list's sub-list 0 or 1. Alpha coverage materials of kind 0 go to 1,
// while the other accepted pairs follow the material's UsesDepthSubList.
void RenderLOD::RouteDepth(CullContext& context, DrawListGroup& lists, RenderView* view, NodeInstanceRecord* record,
                           bool& added)
{
    if (!lists.depth)
        return;
    RenderView* parent = view->GetLODView();
    // Stays null when the view picks its own levels, and then the shadow distance limit below
    // isn't applied.
    RenderCamera* parentCamera = parent != view ? parent->GetCamera() : nullptr;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        RenderChunk* chunk = m_chunks[i];
        RenderMaterial* material = m_materials[i];
        MaterialProxy* proxy = material ? material->GetProxy() : nullptr;
        if (!chunk || !proxy || !proxy->IsTypeReady())
            continue;
        if (proxy->IsShadowDistanceLimited() && parentCamera) {
            Vector3 eye;
            parentCamera->GetWorldPosition(eye);
            // Measured from the main view's camera to the record's position, which
            // RenderLOD::Collect has to fill in first. With a limit of 50, a node 60 away is left
            // out because 3600 is above 2500.
            const float limit = GetShadowDistance();
            if (DistanceSquared(record->worldPosition, eye) > limit * limit)
                continue;
        }
        const ChunkProxy* geometry = chunk->PeekProxy();
        // Points and lines cast no shadow.
        if (!geometry || geometry->primitive < 3)
            continue;
        const int32_t sub = proxy->UsesDepthSubList() ? 1 : 0;
        const int32_t kind = chunk->Flags();
        // Stays -1 for what has no depth sub-list: kinds 1, 12 and 22, and kind 0 with a blend
        // group other than the two tested.
        int32_t at = -1;
        if (kind == 0) {
            if (proxy->GetBlendGroup() == MaterialProxy::kNoBlend)
                at = sub;
            else if (proxy->GetBlendGroup() == MaterialProxy::kAlphaCoverage)
                at = 1;
        } else if ((kind >= 2 && kind <= 11) || (kind >= 13 && kind <= 21)) {
            at = sub;
        }
        if (at < 0)
            continue;
        ChunkProxy* drawn = chunk->GetProxyForDraw();
        const bool filed = lists.depth->Add(at, drawn, material->GetProxyForDraw(), record);
        if (drawn)
            drawn->Release();
        if (filed) {
            added = true;
            material->Dump(context);
            chunk->Dump(context);
        }
    }
}

// --- mesh ---

RenderMesh::~RenderMesh()
{
    PrepareForDelete();
}

bool RenderMesh::PrepareForDelete()
{
    SetLODCount(0);
    return true;
}

// The levels to be cut off are released before the resize, as the entries hold plain pointers that
// resize would discard without giving up the reference.
void RenderMesh::SetLODCount(int32_t n)
{
    if (n < 0)
        return;
    for (size_t i = size_t(n); i < m_entries.size(); ++i)
        if (RenderLOD* lod = m_entries[i].lod)
            lod->Release();
    m_entries.resize(size_t(n));
}

// A null level empties the entry but keeps its place in the table, and selection then passes over
// it wherever it checks for a populated entry.
void RenderMesh::SetLOD(int32_t index, RenderLOD* lod, float range)
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return;
    if (lod)
        lod->AddRef();
    if (RenderLOD* old = m_entries[size_t(index)].lod)
        old->Release();
    m_entries[size_t(index)].lod = lod;
    if (range >= 0.0f)
        m_entries[size_t(index)].rangeSquared = range * range;
}

// The test is written as a negated comparison so that a range that is not a number is turned away
// along with negative ones.
void RenderMesh::SetLODDistance(int32_t index, float range)
{
    if (index < 0 || size_t(index) >= m_entries.size() || !(range >= 0.0f))
        return;
    m_entries[size_t(index)].rangeSquared = range * range;
}

// Works out the squared distance and leaves the choice to PickLOD. A view that picks its own
// levels takes it from the draw matrix, while a shadow view measures from its main view's camera,
// so that the shadow uses the level chosen for the distance seen there.
int32_t RenderMesh::SelectLOD(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix)
{
    if (m_entries.empty())
        return -1;
    // A single level without a limit needs no distance, and the view's memory is neither read nor
    // written.
    if (m_entries.size() == 1 && m_entries[0].rangeSquared == kUnlimited)
        return 0;
    auto* own = dynamic_cast<RenderView*>(view);
    RenderView* lodView = own ? own->GetLODView() : nullptr;
    float d2 = 0.0f;
    if (!lodView || lodView == own) {
        // Culls pass the view matrix: the fourth row is the node's position
        // from the camera.
        d2 = drawMatrix.m[12] * drawMatrix.m[12] + drawMatrix.m[13] * drawMatrix.m[13] +
             drawMatrix.m[14] * drawMatrix.m[14];
    } else {
        Vector3 eye, at;
        if (RenderCamera* camera = lodView->GetCamera())
            camera->GetWorldPosition(eye);
        if (member)
            member->GetWorldPosition(at);
        d2 = DistanceSquared(eye, at);
    }
    return PickLOD(lodView, member, d2, true);
}

// Starts from the entry remembered for this scene index, if it still exists and has a level, and
// otherwise searches the whole table. The walk expects ranges that rise with the index, finest
// level first.
int32_t RenderMesh::PickLOD(RenderView* lodView, RenderSceneNode* member, float d2, bool remember)
{
    const int32_t n = int32_t(m_entries.size());
    const int32_t sceneIndex = member ? member->GetSceneIndex() : -1;
    const int32_t prev = lodView && sceneIndex >= 0 ? lodView->GetLODMemory(sceneIndex) : -1;
    int32_t result = -1;
    if (prev >= 0 && prev < n && Populated(prev)) {
        if (d2 > m_entries[size_t(prev)].rangeSquared) {
            // Moving away: the next coarser entry that covers the distance,
            // else the nearest finer one.
            if (prev < n - 1) {
                for (int32_t j = prev + 1; j < n && result < 0; ++j)
                    if (Populated(j) && d2 < m_entries[size_t(j)].rangeSquared)
                        result = j;
                for (int32_t j = prev - 1; j >= 0 && result < 0; --j)
                    if (Populated(j))
                        result = j;
            }
        } else {
            const bool hysteresis = !member || !(member->GetSceneFlags() & kSceneFlagNoHysteresis);
            // Enlarging the distance delays the return to a finer level, so a node hovering at a
            // border doesn't flicker. For a finer range of 100, squared 10000, a d2 of 9000
            // becomes 9900 and switches, while 9500 becomes 10450 and keeps the previous level.
            const float h = hysteresis ? d2 * kHysteresis : d2;
            result = prev;
            for (int32_t i = prev - 1; i >= 0; --i) {
                if (!Populated(i))
                    continue;
                // The first finer level that is out of reach ends the walk, since those before it
                // are expected to have smaller ranges still.
                if (h > m_entries[size_t(i)].rangeSquared)
                    break;
                result = i;
            }
        }
    } else {
        // With nothing remembered, the first level whose range lies beyond the distance wins,
        // without hysteresis. With ranges 10 and 30, stored as 100 and 900, a d2 of 400 picks
        // index 1 and a d2 of 900 picks none.
        for (int32_t i = 0; i < n && result < 0; ++i)
            if (Populated(i) && d2 < m_entries[size_t(i)].rangeSquared)
                result = i;
    }
    // A result of -1 is stored as well, so a node that comes back into range starts with a fresh
    // search.
    if (remember && lodView && sceneIndex >= 0 && result != prev)
        lodView->SetLODMemory(sceneIndex, result);
    return result;
}

bool RenderMesh::IsInRange(SceneView* view, RenderSceneNode* member, const Matrix4& drawMatrix)
{
    return !m_entries.empty() && SelectLOD(view, member, drawMatrix) >= 0;
}

void RenderMesh::Collect(CullContext& context, RenderSceneNode* member, RenderNodeBase* node, SceneView* view,
                         const Matrix4& drawMatrix)
{
    const int32_t index = SelectLOD(view, member, drawMatrix);
    RenderLOD* lod = index >= 0 ? m_entries[size_t(index)].lod : nullptr;
    bool grouped = false;
    if (context.IsDumpOn()) {
        // This return comes before the first group is opened, so there is none to close.
        if (context.IsLimitedToVisible() && !lod)
            return;
        context.DumpLine("Mesh: %p  Scene: %p  View: %p", static_cast<void*>(this),
                         static_cast<void*>(member ? member->GetScene() : nullptr), static_cast<void*>(view));
        context.OpenDumpGroup();
        grouped = true;
        context.DumpDebugName("Mesh", nullptr);
        context.DumpLine("NumLODs: %d   CurrentLOD %p", int(m_entries.size()), static_cast<void*>(lod));
        context.OpenDumpGroup();
        for (size_t i = 0; i < m_entries.size(); ++i)
            context.DumpLine("LOD: %d %p  maxRange %5.3f %s", int(i), static_cast<void*>(m_entries[i].lod),
                             double(std::sqrt(m_entries[i].rangeSquared)), int32_t(i) == index ? "*" : "");
        context.CloseDumpGroup();
    }
    if (lod)
        lod->Collect(context, member, node, view, drawMatrix);
    // Closed after the level's own collect so that its dump lines nest under the mesh. The flag
    // remembers that the group was opened above.
    if (grouped)
        context.CloseDumpGroup();
}

} // namespace E2
