/*
 * Collects the pieces of one buffer, packs them into a single vertex and index array, and swaps
 * the result into the scene as one node. AddPiece and RemovePiece only queue work, Service builds
 * the arrays, and Commit turns a build into a mesh, stages it and shows it when its groups are
 * ready. Groups travel with the work, from pending to built to staged, each carrying a reference
 * and a hold on this buffer. One mutex guards the queues, arrays and counts, while the node and
 * its position are used without it and so belong to the thread that commits.
 */
#include "stitching/StitchWorldVertexBuffer.h"

#include "buffers/ClientIndexBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "mesh/ClientChunk.h"
#include "meshes/MeshChunkData.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderables/W2RenderWorld.h"
#include "stitching/StitchWorldBatch.h"
#include "stitching/StitchWorldPiece.h"
#include "stitching/StitchWorldRequest.h"
#include "stitching/StitchedMeshWorld.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace StitchWorldVertexBufferLocal {

// 0 stands for no usable format, and callers then treat the buffer as having no geometry.
uint32_t StrideOf(const E2::VertexDecl* decl)
{
    return decl && decl->GetStreamCount() > 0 ? uint32_t(decl->GetStream(0).stride) : 0;
}

// A block the client buffer owns (new[]), a copy of the array.
template <typename T>
uint8_t* CopyBlock(const std::vector<T>& from)
{
    auto* block = new uint8_t[from.size() * sizeof(T)];
    std::memcpy(block, from.data(), from.size() * sizeof(T));
    return block;
}

} // namespace StitchWorldVertexBufferLocal

StitchWorldVertexBuffer::StitchWorldVertexBuffer(const Key& key) : StitchWorldBuffer(key) {}

StitchWorldVertexBuffer::~StitchWorldVertexBuffer()
{
    // What never showed is done with: its groups let go and complete.
    const uint32_t pass = m_lastPass;
    // These groups never got Service's AwaitShow, so they are only marked completed. The built and
    // staged groups below did get it and are answered with Shown.
    for (StitchWorldBatch* group : m_pendingGroups) {
        group->Drop(this);
        group->MarkCompleted(pass);
        group->Release();
    }
    for (StitchWorldBatch* group : m_builtGroups) {
        group->Drop(this);
        group->Shown(pass);
        group->Release();
    }
    for (Staged& staged : m_staged)
        for (StitchWorldBatch* group : staged.groups) {
            // Commit already dropped the hold when it marked the build loaded, and a second Drop
            // would unbalance it.
            if (!staged.loaded)
                group->Drop(this);
            group->Shown(pass);
            group->Release();
        }
    if (m_node)
        m_node->Release();
}

uint32_t StitchWorldVertexBuffer::NodeFlagsFor(int32_t kind, bool drawA, bool drawB)
{
    // Kind 1 ignores the draw flags: 0xCA1 is 0xC21 with the A bit 0x80 set and the B bit clear.
    // Other kinds with both flags set get 0xCB1.
    if (kind == 1)
        return 0xCA1;
    return 0xC21 | (drawA ? 0x80u : 0u) | (drawB ? 0x10u : 0u);
}

// Must be called with m_lock held. A group joins the pending list once however many pieces it
// brings, so the one AddRef and one Hold taken here need exactly one Release and one Drop later
// on.
void StitchWorldVertexBuffer::Join(StitchWorldBatch* batch)
{
    if (!batch)
        return;
    for (StitchWorldBatch* held : m_pendingGroups)
        if (held == batch)
            return;
    batch->AddRef();
    batch->Hold(this);
    // Changes pending together show together.
    if (!m_pendingGroups.empty())
        m_pendingGroups.front()->Merge(batch);
    m_pendingGroups.push_back(batch);
}

void StitchWorldVertexBuffer::AddPiece(StitchWorldPiece* piece, StitchWorldBatch* batch)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The pointer is kept until the build, so the piece must live until then or be withdrawn
    // through RemovePiece. Its counts must already be set and stay unchanged, as RemovePiece
    // subtracts the same values.
    m_pending.push_back(piece);
    m_addedVertices += piece->vertexCount;
    m_addedIndices += piece->indexCount;
    m_changed = true;
    Join(batch);
}

void StitchWorldVertexBuffer::RemovePiece(StitchWorldPiece* piece, StitchWorldBatch* batch)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A piece that was not built yet is simply taken off the queue, and its counts are undone as
    // if it had never come.
    const auto pending = std::find(m_pending.begin(), m_pending.end(), piece);
    if (pending != m_pending.end()) {
        m_pending.erase(pending);
        m_addedVertices -= piece->vertexCount;
        // The pointer is compared as well as the slot, so a record that merely carries the same
        // slot number removes nothing. The arrays keep the piece's data until the next build, and
        // the removed counts make up for that in the meantime.
        m_addedIndices -= piece->indexCount;
    } else if (const auto built = m_built.find(piece->slot); built != m_built.end() && built->second.piece == piece) {
        // What it holds in the arrays (nothing when it gave no geometry).
        m_removedVertices += built->second.vertexCount;
        m_removedIndices += built->second.indexCount;
        m_built.erase(built);
    }
    // Set even when the removal only cancelled an addition, because the groups move on only
    // through a build and a commit.
    m_changed = true;
    Join(batch);
}

// Runs with m_lock held by Service, and so do the request hooks it calls: a hook that called back
// into a locking method of this buffer would deadlock. It sizes new arrays first, copies the
// surviving pieces, appends the pending ones and then swaps the arrays in.
void StitchWorldVertexBuffer::Build()
{
    using namespace StitchWorldVertexBufferLocal;
    const Key& key = GetKey();
    const uint32_t stride = StrideOf(key.decl);
    // True again after a build that left no vertices, so the next first request chooses the draw
    // flags anew.
    const bool wasEmpty = m_vertices.empty();
    // What each pending piece gives, asked once; a piece that gives no
    // geometry holds none here.
    struct Given
    {
        const uint8_t* vertices = nullptr;
        const uint16_t* indices = nullptr;
    };
    // The totals must be final before the arrays are allocated, because the view given to the
    // hooks holds raw pointers into them.
    std::vector<Given> given(m_pending.size());
    size_t vertexTotal = 0, indexTotal = 0;
    for (const auto& [slot, entry] : m_built) {
        vertexTotal += size_t(entry.vertexCount);
        indexTotal += size_t(entry.indexCount);
    }
    for (size_t i = 0; i < m_pending.size(); ++i) {
        StitchWorldPiece* piece = m_pending[i];
        StitchWorldRequest* request = piece->request;
        if (!request || stride == 0)
            continue;
        given[i].vertices = request->GetPieceVertexData(piece->pieceIndex);
        given[i].indices = request->GetPieceIndexData(piece->pieceIndex);
        // Half a geometry counts as none, and the piece adds nothing to the totals.
        if (!given[i].vertices || !given[i].indices) {
            given[i] = Given{};
            continue;
        }
        vertexTotal += size_t(piece->vertexCount);
        indexTotal += size_t(piece->indexCount);
    }
    std::vector<uint8_t> vertices(vertexTotal * stride);
    std::vector<uint16_t> indices(indexTotal);
    uint64_t nextVertex = 0, nextIndex = 0;
    // The built pieces first, moved to the front in slot order.
    for (auto& [slot, entry] : m_built) {
        // Removed pieces are no longer in m_built, so their ranges are left behind in the old
        // array and the gaps close.
        std::memcpy(vertices.data() + size_t(nextVertex) * stride, m_vertices.data() + size_t(entry.vertexStart) * stride,
                    size_t(entry.vertexCount) * stride);
        // Indices count from the start of the whole buffer and must follow their vertices: if a
        // piece moves from vertex 100 to 60, index 105 becomes 105 - 100 + 60 = 65.
        for (uint64_t i = 0; i < entry.indexCount; ++i)
            indices[size_t(nextIndex + i)] = uint16_t(m_indices[size_t(entry.indexStart + i)] - entry.vertexStart + nextVertex);
        // The starts are kept in both the entry and the piece record. They change here only after
        // the copies above have read the old ones.
        entry.vertexStart = entry.piece->vertexStart = nextVertex;
        entry.indexStart = entry.piece->indexStart = nextIndex;
        entry.piece->previousSlot = slot;
        nextVertex += entry.vertexCount;
        nextIndex += entry.indexCount;
    }
    // The draw flags of an empty buffer's node follow the first request it takes.
    if (wasEmpty && !m_pending.empty() && m_pending.front()->request) {
        const uint32_t options = m_pending.front()->request->creationFlags.load();
        m_drawA = (options & StitchWorldRequest::kDrawA) != 0;
        m_drawB = (options & StitchWorldRequest::kDrawB) != 0;
    }
    StitchWorldBufferView view;
    view.indices = indices.data();
    view.indexCount = indices.size();
    view.vertices = vertices.data();
    view.vertexCount = vertexTotal;
    view.stride = stride;
    view.decl = key.decl;
    // Then the pending ones, from their requests.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        StitchWorldPiece* piece = m_pending[i];
        StitchWorldRequest* request = piece->request;
        Entry entry;
        entry.piece = piece;
        entry.vertexStart = piece->vertexStart = nextVertex;
        entry.indexStart = piece->indexStart = nextIndex;
        // Slot numbers are not reused. New pieces take higher slots than the built ones, which
        // matches their place behind them in the arrays.
        piece->slot = m_nextSlot++;
        if (request) {
            request->stateFlags.fetch_and(~StitchWorldRequest::kHasPieces);
            // Built pieces are not asked again, so the maximum carries over from earlier builds.
            m_floatParam = std::max(m_floatParam, request->GetChunkFloatParam(piece->pieceIndex));
        }
        // A piece without geometry still gets an entry, with counts of 0, so RemovePiece can find
        // it and the buffer does not count as dead while it is placed.
        if (given[i].vertices) {
            entry.vertexCount = piece->vertexCount;
            entry.indexCount = piece->indexCount;
            std::memcpy(vertices.data() + size_t(nextVertex) * stride, given[i].vertices,
                        size_t(entry.vertexCount) * stride);
            // A request's indices count from the piece's own first vertex: with 60 vertices
            // already placed, index 5 becomes 65.
            for (uint64_t n = 0; n < entry.indexCount; ++n)
                indices[size_t(nextIndex + n)] = uint16_t(given[i].indices[n] + nextVertex);
            // The hooks run before the move below, so they see this piece's vertices as its
            // request gave them, while earlier pieces already lie in the buffer's space.
            request->FinishVertices(piece->pieceIndex, view, entry.vertexStart, entry.vertexCount);
            request->FinishIndices(piece->pieceIndex, view, entry.indexStart, entry.indexCount);
            Zel::Matrix4 m;
            // Asked even if only the cells differ, since the move needs the matrix filled either
            // way. A request in cell (4, 0) of a buffer centred on (2, 2) is shifted by +2 cells
            // in x and -2 in y.
            const bool transform = request->GetTransform(piece->pieceIndex, m);
            if (transform || request->cell != key.cell)
                StitchMoveVertices(*key.decl, vertices.data() + size_t(nextVertex) * stride, entry.vertexCount, stride, m,
                             float(int32_t(request->cell.x) - int32_t(key.cell.x)) * W2RenderCell::kCellMetres,
                             float(int32_t(request->cell.y) - int32_t(key.cell.y)) * W2RenderCell::kCellMetres);
            nextVertex += entry.vertexCount;
            nextIndex += entry.indexCount;
        }
        m_built[piece->slot] = entry;
    }
    m_pending.clear();
    m_vertices.swap(vertices);
    m_indices.swap(indices);
    // The additions are now part of the arrays and the removals are gone from them, so keeping
    // either count would count those pieces twice.
    m_addedVertices = m_addedIndices = 0;
    m_removedVertices = m_removedIndices = 0;
    m_texelScale = m_floatParam;
    // Written as a negated comparison so that a NaN also falls back to measuring the scale from
    // the arrays.
    if (!(m_texelScale > 0.0f) && key.decl && !m_vertices.empty() && !m_indices.empty())
        m_texelScale = ComputeUVScale(*key.decl, m_vertices.data(), uint32_t(m_vertices.size() / stride), m_indices.data(),
                                      uint32_t(m_indices.size()));
}

bool StitchWorldVertexBuffer::Service(bool stopping)
{
    // Never waits for the lock: a busy buffer answers true, and the caller has to ask again later.
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return true;
    if (!m_changed)
        return false;
    // A build waits until no more changes can join its groups.
    if (!stopping)
        for (StitchWorldBatch* group : m_pendingGroups)
            if (!group->IsClosed())
                return true;
    m_changed = false;
    Build();
    ++m_rebuilds;
    // If Commit has not fetched the previous build yet, this one replaces it. The groups of both
    // then gather in m_builtGroups and are staged together.
    m_rebuilt = true;
    for (StitchWorldBatch* group : m_pendingGroups) {
        // Announced once for each group and build, to be answered by one Shown. The reference
        // taken in Join moves along with the pointer.
        group->AwaitShow();
        m_builtGroups.push_back(group);
    }
    m_pendingGroups.clear();
    return false;
}

// Works in three steps: fetch a finished build under the lock, make its mesh without the lock,
// then choose what to show and swap the node. The lock is not held across mesh creation or scene
// calls, so the worker can go on building meanwhile.
void StitchWorldVertexBuffer::Commit(bool force)
{
    using namespace StitchWorldVertexBufferLocal;
    const Key& key = GetKey();
    W2RenderWorld* world = key.world ? key.world->GetWorld() : nullptr;
    ClientScene* scene = world ? world->GetRenderScene() : nullptr;
    const uint32_t stride = StrideOf(key.decl);
    const uint32_t pass = key.world ? key.world->GetServicePass() : 0;
    // Kept for the destructor, which needs a pass number for the groups that never got shown.
    m_lastPass = pass;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<StitchWorldBatch*> groups;
    bool stage = false;
    float texelScale = 0.0f;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_rebuilt) {
            m_rebuilt = false;
            stage = true;
            // Copied rather than moved, because the next Build packs the surviving pieces from
            // these arrays.
            vertices = m_vertices;
            indices = m_indices;
            texelScale = m_texelScale;
            groups.swap(m_builtGroups);
        }
    }
    if (stage) {
        CXAutoReference<ClientMesh> mesh;
        // Without geometry the mesh stays null but is staged all the same. That is how the old
        // node leaves the screen after the last piece went, and how the waiting groups get their
        // answer.
        if (scene && stride && !vertices.empty() && !indices.empty()) {
            const int32_t vertexCount = int32_t(vertices.size() / stride);
            auto vb = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(key.decl));
            auto ib = CXAutoReference<ClientIndexBuffer>::Adopt(new ClientIndexBuffer());
            vb->LoadData(CopyBlock(vertices), int32_t(stride), vertexCount, true, true, ClientBuffer::kModeOwned);
            ib->LoadData(CopyBlock(indices), 2, int32_t(indices.size()), true, true, ClientBuffer::kModeOwned);
            auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
            chunk->SetVertexBuffer(vb.Get());
            chunk->SetIndexBuffer(ib.Get());
            chunk->SetFlags(ChunkFlagsFor(key.kind, key.material ? key.material->GetDrawGroup() : 0));
            chunk->SetTexelScale(texelScale);
            static const Zel::String kName("StitchedMeshVertexBuffer");
            auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD(kName));
            lod->AddChunk(chunk.Get());
            lod->AddMaterial(key.material);
            mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
            mesh->SetLODCount(1, false);
            mesh->SetLOD(0, lod.Get(), FLT_MAX); // never switched
            float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
            // The first 12 bytes of each vertex are read as its position, so the format must begin
            // with three floats.
            for (size_t at = 0; at + 12 <= vertices.size(); at += stride) {
                float p[3];
                std::memcpy(p, vertices.data() + at, sizeof p);
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], p[c]);
                    hi[c] = std::max(hi[c], p[c]);
                }
            }
            ObjectBounds bounds;
            // Extremes of 2 and 10 on an axis give a centre of 6 and a half extent of 4.
            bounds.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            bounds.halfExtents = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
            mesh->SetBounds(bounds);
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_staged.push_back(Staged{mesh, std::move(groups), false});
    }
    CXAutoReference<ClientMesh> shown;
    std::vector<StitchWorldBatch*> done;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_staged.empty())
            return;
        // A build the server has loaded lets go of the buffer (the old node
        // stays on screen until then).
        for (Staged& staged : m_staged) {
            if (staged.loaded)
                continue;
            // A build with no mesh has nothing to load and counts as loaded at once.
            const ClientLOD* lod = staged.mesh ? staged.mesh->GetLOD(0).lod.Get() : nullptr;
            const ClientChunk* chunk = lod ? lod->GetChunk(0).Get() : nullptr;
            if (!force && chunk && !chunk->IsLoadFinished())
                continue;
            staged.loaded = true;
            for (StitchWorldBatch* group : staged.groups)
                group->Drop(this);
        }
        // Shown: the newest loaded build whose groups, and every older
        // build's, are ready. Every group is asked, so all are seen ready in
        // the same pass.
        size_t show = m_staged.size();
        bool ready = true;
        for (size_t i = 0; i < m_staged.size(); ++i) {
            for (StitchWorldBatch* group : m_staged[i].groups)
                ready = group->IsReady(pass) && ready;
            if (m_staged[i].loaded && (ready || force))
                show = i;
        }
        if (show == m_staged.size())
            return;
        // Takes its own reference, since the staged entry is erased below. The groups' references
        // pass to the done list in the same way.
        shown = m_staged[show].mesh;
        for (size_t i = 0; i <= show; ++i)
            done.insert(done.end(), m_staged[i].groups.begin(), m_staged[i].groups.end());
        m_staged.erase(m_staged.begin(), m_staged.begin() + ptrdiff_t(show + 1));
    }
    ClientGeometryNode* old = m_node;
    m_node = nullptr;
    if (shown && scene) {
        // The new node enters the scene before the old one leaves it. When there is no mesh to
        // show, m_node stays null.
        static const Zel::String kName("StitchedMeshVertexBuffer");
        m_node = new ClientGeometryNode(kName, shown.Get());
        bool drawA, drawB;
        {
            // Build may be writing these flags on the worker at this moment.
            std::lock_guard<std::mutex> hold(m_lock);
            drawA = m_drawA;
            drawB = m_drawB;
        }
        m_node->SetNodeFlags(NodeFlagsFor(key.kind, drawA, drawB));
        m_node->SetPosition(m_position);
        scene->AddNode(m_node);
    }
    if (old) {
        if (scene)
            scene->RemoveNode(old);
        // The world needs no null test here: a node is made only when a scene was reached through
        // it, and the key never changes.
        key.world->DeferRelease(old);
        old->Release();
    }
    // Before the groups: whoever sees them shown sees the pass.
    m_shownPass.store(pass);
    for (StitchWorldBatch* group : done) {
        group->Shown(pass);
        group->Release();
    }
}

// Removing the last piece is not enough: the empty build must also have been staged and shown,
// which takes the old node out of the scene. The one reference allowed is the world's own.
bool StitchWorldVertexBuffer::IsDead() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_built.empty() && m_pending.empty() && !m_changed && !m_rebuilt && m_staged.empty() &&
           m_pendingGroups.empty() && m_builtGroups.empty() && ReferenceCount() <= 1;
}

// Wider than a test of the counts, which Build resets to 0 while its result may still be waiting
// for Commit, for loading or for its groups.
bool StitchWorldVertexBuffer::HasUnshownChanges() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_pending.empty() || m_changed || m_rebuilt || !m_staged.empty() || !m_pendingGroups.empty() ||
           !m_builtGroups.empty();
}

void StitchWorldVertexBuffer::SetRenderPosition(const Zel::Vector3& position)
{
    // Remembered even without a node, since Commit places each new node here.
    m_position = position;
    if (m_node)
        m_node->SetPosition(position);
}

void StitchWorldVertexBuffer::Destroy()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only the meshes are let go here. The staged entries and their groups stay for the
        // destructor to complete.
        for (Staged& staged : m_staged)
            staged.mesh = CXAutoReference<ClientMesh>();
    }
    if (!m_node)
        return;
    W2RenderWorld* world = GetKey().world ? GetKey().world->GetWorld() : nullptr;
    if (ClientScene* scene = world ? world->GetRenderScene() : nullptr)
        scene->RemoveNode(m_node);
    m_node->Release();
    // Cleared so that the destructor does not release the node a second time.
    m_node = nullptr;
}

// Counts what the last build holds, whether or not it is on screen, and still includes pieces
// removed since. Like the getters below it takes m_lock, which is not recursive, so code already
// holding the lock must read the members directly.
uint32_t StitchWorldVertexBuffer::GetCommittedVertexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t stride = StitchWorldVertexBufferLocal::StrideOf(GetKey().decl);
    return stride ? uint32_t(m_vertices.size() / stride) : 0;
}

uint32_t StitchWorldVertexBuffer::GetCommittedIndexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_indices.size());
}

uint32_t StitchWorldVertexBuffer::GetAddedVertexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_addedVertices);
}

uint32_t StitchWorldVertexBuffer::GetRemovedVertexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_removedVertices);
}

uint32_t StitchWorldVertexBuffer::GetAddedIndexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_addedIndices);
}

uint32_t StitchWorldVertexBuffer::GetRemovedIndexCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_removedIndices);
}

// Lists built pieces only, not pending ones, and those without geometry appear with counts of 0.
// It takes no lock itself, so m_built must not change while it runs.
std::vector<StitchWorldVertexBuffer::BuiltPiece> StitchWorldVertexBuffer::Reading::Pieces() const
{
    std::vector<BuiltPiece> out;
    out.reserve(m_buffer.m_built.size());
    for (const auto& [slot, entry] : m_buffer.m_built) {
        BuiltPiece piece;
        piece.request = entry.piece->request;
        piece.pieceIndex = entry.piece->pieceIndex;
        piece.vertexStart = entry.vertexStart;
        piece.vertexCount = entry.vertexCount;
        piece.indexStart = entry.indexStart;
        piece.indexCount = entry.indexCount;
        out.push_back(piece);
    }
    return out;
}

uint32_t StitchWorldVertexBuffer::GetRebuildCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts builds, not appearances: several builds may pass before one is shown.
    return m_rebuilds;
}

bool StitchWorldVertexBuffer::GetDrawA() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_drawA;
}

bool StitchWorldVertexBuffer::GetDrawB() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_drawB;
}

float StitchWorldVertexBuffer::GetTexelScale() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_texelScale;
}

std::vector<uint8_t> StitchWorldVertexBuffer::GetVertexBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The copy is made before the lock is released, so the caller's bytes stay intact when a later
    // build swaps the arrays.
    return m_vertices;
}

std::vector<uint16_t> StitchWorldVertexBuffer::GetIndices() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_indices;
}
