/*
 * Owns the emitters, particle chunks, render nodes, materials and terrain volumes of one world and
 * moves them through each frame. Emitters obtain chunks through GetChunkForEmitter, and chunks
 * sharing a material and a block of cells are drawn by one node. PreSimulate updates the particles
 * and hands them to physics, PostSimulate reads the results back, and UpdateRenderData prepares
 * the nodes for the camera. Shared state is guarded by one recursive lock, since these methods
 * call each other while holding it. Create, destroy, enable and clear requests can also be posted
 * as commands to run later.
 */
#include "PFXManager.h"

#include "PFXWeather.h"
#include "kuid/NewUniqueID.h"

#include <algorithm>
#include <cmath>

namespace pfxmanager {

// Rounds down to blocks of five cells, also below zero, where plain division would round towards
// zero and make the block around 0 too wide. Cells 0 to 4 give 2, cell 7 gives 7, and cells -5 to
// -1 give -3.
int32_t BlockCentre(int32_t v)
{
    const int32_t block = v >= 0 ? v / 5 : -((-v + 4) / 5);
    return 5 * block + 2;
}

} // namespace pfxmanager

// The tests run in order of precedence, so a mode with several bits gets the first match: 0x5
// gives the camera-facing variant although bit 0x4 is set too. Modes with none of these bits give
// an empty name.
const char* PFXMaterialVariant(uint32_t faceMode)
{
    if (faceMode & 0x1)
        return "CamFaceRotateBlend";
    if (faceMode & 0x42)
        return "FaceMotionBlend";
    if (faceMode & 0x1C)
        return "AutoFaceRotateBlend";
    return "";
}

// Leaves words untouched when it returns false, so the caller has to check the result before using
// them.
bool PFXBlendOverride(uint32_t faceMode, uint32_t words[6])
{
    if (!(faceMode & 0x200))
        return false;
    const uint32_t values[6] = {4, 0, 2, 2, 2, 2};
    std::copy(values, values + 6, words);
    return true;
}

CXAutoReference<ClientMaterial> PFXMakeMaterial(ClientTexture* texture, uint32_t faceMode)
{
    if (!texture)
        return CXAutoReference<ClientMaterial>();
    auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    material->SetDescriptor({Zel::PString("PFXMaterial"), Zel::PString(PFXMaterialVariant(faceMode))});
    material->SetTexture(Zel::PString("texture0"), texture);
    uint32_t words[6] = {};
    if (PFXBlendOverride(faceMode, words)) {
        // The first word goes to the constructor and the other five fill values, hence the offset
        // of one in the loop.
        auto* blend = new E2::RenderIface::BlendOverride(int32_t(words[0]));
        for (int i = 0; i < 5; ++i)
            blend->values[i] = int32_t(words[i + 1]);
        material->SetOverride(blend); // its one count passes on
    }
    return material;
}

// Compares field by field and moves on only when the earlier fields are equal. The material map
// needs this strict order; a field left out would make different materials share one entry.
bool PFXManager::MaterialKey::operator<(const MaterialKey& other) const
{
    if (texture.userId != other.texture.userId)
        return texture.userId < other.texture.userId;
    if (texture.contentId != other.texture.contentId)
        return texture.contentId < other.texture.contentId;
    if (texture.version != other.texture.version)
        return texture.version < other.texture.version;
    return faceMode < other.faceMode;
}

// Packs the y centre into the high half and the x centre into the low half: cell (7, -1) has
// centre (7, -3) and gives 0xFFFD0007. Centres have the form 5n + 2, so the result is never 0,
// which BlockOf uses for emitters in their own space.
uint32_t PFXManager::GetCellBlockCentre(int16_t cellX, int16_t cellY)
{
    const int32_t x = pfxmanager::BlockCentre(cellX);
    const int32_t y = pfxmanager::BlockCentre(cellY);
    return (uint32_t(uint16_t(int16_t(y))) << 16) | (uint32_t(x) & 0xFFFF);
}

// Origin changes are observed through the physics manager's command thread if there is one,
// otherwise through this one. The batch size is one per 64 bytes of uniform block, so 16384 bytes
// give 256.
PFXManager::PFXManager(PFXWorld& world, PhysxManager* physics, PFXEmitterFactory* factory,
                       uint32_t maxUniformBlockBytes)
    : HolvarRenderCommandThread(CXString::Format("PFXManager %p", static_cast<void*>(&world))),
      W2RenderOriginObserver(physics ? static_cast<HolvarRenderCommandThread*>(physics) : this, world.GetRenderOrigin()),
      m_world(world), m_physics(physics), m_factory(factory), m_batchSize(maxUniformBlockBytes >> 6)
{
    SetRunMode(false, 5);
}

PFXManager::~PFXManager()
{
    // The thread has to be stopped before the contents are freed, or a running command could use
    // them. EndWorld may already have run from OnThreadExit; a second call finds empty containers
    // and does no harm.
    StopFrameLoop();
    Close();
    StopAndWait();
    EndWorld();
}

bool PFXManager::ShouldRun()
{
    // May be called repeatedly: m_started makes StartWorld return at once after the first time.
    StartWorld();
    return true;
}

void PFXManager::OnThreadExit()
{
    EndWorld();
}

void PFXManager::StartWorld()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_started)
        return;
    // Chunks of physics-driven emitters hand their particles to the physics
    // scene only in a world with physics on.
    m_physicsParticles = m_physics && m_physics->IsEnabled();
    if (GetOrigin()) {
        const W2RenderCell cell = GetOriginCell();
        m_renderOrigin = WorldCoordinate::CellPair{cell.x, cell.y};
    }
    m_rainGrid = std::make_unique<PFXWeatherGrid>(this, PFXWeatherGrid::Kind::Rain, kRainEmitters, kRainExtent);
    m_snowGrid = std::make_unique<PFXWeatherGrid>(this, PFXWeatherGrid::Kind::Snow, kSnowEmitters, kSnowExtent);
    // Weather emitters go into the same map as the others, under fresh ids, so TickEmitters drives
    // them and GetEmitterCount includes them.
    for (const auto& emitter : m_rainGrid->Emitters())
        RegisterEmitter(NewUniqueID(), emitter);
    for (const auto& emitter : m_snowGrid->Emitters())
        RegisterEmitter(NewUniqueID(), emitter);
    m_started = true;
}

void PFXManager::EndWorld()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_rainGrid.reset();
    m_snowGrid.reset();
    // The map owns its chunks through bare pointers, so they are deleted by hand; entries nulled
    // by DestroyChunk are harmless to delete. Clearing m_started at the end lets StartWorld build
    // the world again.
    for (auto& [key, chunk] : m_chunks) {
        delete chunk;
        chunk = nullptr;
    }
    m_chunks.clear();
    m_nodes.clear();
    m_chunkVolumes.clear();
    m_volumes.clear();
    m_pendingQueries.clear();
    m_materials.clear();
    m_emitters.clear();
    m_started = false;
}

// While disabled, no emitters are created and the simulation steps do nothing, but existing
// emitters and particles are kept.
void PFXManager::SetEnabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_enabled = enabled;
}

// The variable group is captured as a bare pointer and not owned, so it has to stay valid until
// the command has run.
bool PFXManager::PostCreateEmitter(uint64_t key, uint64_t specId, std::unique_ptr<PFXAttachment> attachment,
                                   SPVariableGroup* variables, uint64_t ownerId)
{
    // The command owns the attachment until it runs; a dropped command frees it.
    auto held = std::make_shared<std::unique_ptr<PFXAttachment>>(std::move(attachment));
    return Post([this, key, specId, held, variables, ownerId] {
        CreateEmitter(key, specId, std::move(*held), variables, ownerId);
    });
}

bool PFXManager::PostDestroyEmitter(uint64_t key)
{
    return Post([this, key] { DestroyEmitter(key); });
}

bool PFXManager::PostSetEmitterEnabled(uint64_t key, bool enabled)
{
    return Post([this, key, enabled] { SetEmitterEnabled(key, enabled); });
}

bool PFXManager::PostClearParticles()
{
    return Post([this] { ClearParticles(); });
}

void PFXManager::CreateEmitter(uint64_t key, uint64_t specId, std::unique_ptr<PFXAttachment> attachment,
                               SPVariableGroup* variables, uint64_t ownerId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_enabled || !m_factory)
        return;
    CXAutoReference<PFXEmitter> emitter =
        m_factory->CreateEmitter(specId, this, std::move(attachment), variables, ownerId);
    if (!emitter.Get())
        return;
    // An emitter already under this key is replaced. When the factory returns none, the earlier
    // one stays.
    m_emitters[key] = std::move(emitter);
}

void PFXManager::DestroyEmitter(uint64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_emitters.find(key);
    if (found == m_emitters.end())
        return;
    // Chunks hold references too, so the emitter can outlive its map entry while its particles
    // remain; it is switched off first for that reason.
    found->second->enabled = false;
    found->second->firstEmission = true;
    m_emitters.erase(found);
}

void PFXManager::SetEmitterEnabled(uint64_t key, bool enabled)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_emitters.find(key);
    if (found == m_emitters.end())
        return;
    found->second->enabled = enabled;
    if (!enabled)
        found->second->firstEmission = true;
}

// Empties the chunks but keeps the emitters, which can go on emitting.
void PFXManager::ClearParticles()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& [key, chunk] : m_chunks)
        if (chunk)
            chunk->ClearParticles();
}

// An emitter already held under another key is not added again, which would tick it twice per
// frame. A different emitter under the same key is replaced.
void PFXManager::RegisterEmitter(uint64_t key, CXAutoReference<PFXEmitter> emitter)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const auto& [existing, held] : m_emitters)
        if (held.Get() == emitter.Get())
            return;
    m_emitters[key] = std::move(emitter);
}

void PFXManager::TickEmitters(float dt)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A tick may register nothing, but an emitter could be released by a
    // chunk pass; hold each while it runs.
    for (auto& [key, emitter] : m_emitters) {
        CXAutoReference<PFXEmitter> running = emitter;
        // The transform comes first so that Tick emits from this step's position.
        running->UpdateTransform(dt);
        running->Tick(dt);
    }
}

void PFXManager::PreSimulate(float dt)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_enabled)
        return;
    // Particles are updated before they are written to physics, so the simulation step starts from
    // this frame's values. PostSimulate then fetches the outcome and has to follow that step.
    UpdateParticles(dt);
    if (!m_physicsParticles)
        return;
    for (auto& [key, chunk] : m_chunks)
        if (chunk)
            chunk->WriteBackPhysics();
}

void PFXManager::PostSimulate()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_enabled || !m_physicsParticles)
        return;
    for (auto& [key, chunk] : m_chunks)
        if (chunk)
            chunk->ReadBackPhysics();
}

void PFXManager::UpdateParticles(float dt)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Wind is fetched first because particles read it during the chunk update. Terrain requests
    // come last, as UpdateChunks fills the queue they work from.
    m_world.GetWind(m_wind);
    UpdateChunks(dt);
    RequestTerrainVolumes();
}

void PFXManager::UpdateRenderData()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_started)
        return;
    const WorldCoordinate camera = m_world.GetCameraPosition();
    // Turns the camera's cell and offset into metres from the render origin's cell, the frame in
    // which the weather grids are recentred. In the origin's own cell this is simply the camera's
    // offset.
    const float at[3] = {CellDifferenceMetres(camera.cellX, m_renderOrigin.x) + camera.x,
                         CellDifferenceMetres(camera.cellY, m_renderOrigin.y) + camera.y, camera.z};
    if (m_rainGrid)
        m_rainGrid->Recentre(m_renderOrigin, at);
    if (m_snowGrid)
        m_snowGrid->Recentre(m_renderOrigin, at);
    const Zel::Quaternion orientation = m_world.GetCameraOrientation();
    for (auto& [key, node] : m_nodes)
        node->UpdateRenderData(m_renderOrigin, camera, orientation);
}

// The pointers are not owned and the lock is released on return: a node is gone once DestroyChunk
// removes its last chunk or EndWorld runs.
std::vector<PFXChunkNode*> PFXManager::Nodes()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<PFXChunkNode*> out;
    for (auto& [key, node] : m_nodes)
        out.push_back(node.get());
    return out;
}

// Chunks take the new cell while nodes are moved by the shift, so both have to describe the same
// move. Emitters need no change, as their positions carry their own cell.
void PFXManager::OnRenderOriginMoved(WorldCoordinate::CellPair cell, const float shift[3])
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_renderOrigin = cell;
    for (auto& [key, chunk] : m_chunks)
        if (chunk)
            chunk->SetRenderOrigin(cell);
    for (auto& [key, node] : m_nodes)
        node->ShiftPosition(shift);
}

void PFXManager::OnRenderOriginMoved(const Zel::Vector3& offset)
{
    const W2RenderCell cell = GetOriginCell();
    const float shift[3] = {offset.x, offset.y, offset.z};
    OnRenderOriginMoved(WorldCoordinate::CellPair{cell.x, cell.y}, shift);
}

uint32_t PFXManager::BlockOf(PFXEmitter* emitter)
{
    if (emitter->flags & PFXEmitter::kOwnSpace)
        return 0;
    // An offset that has run past its cell's edge would otherwise pick the block of the old cell.
    emitter->position.NormaliseIfNeeded();
    return GetCellBlockCentre(emitter->position.cellX, emitter->position.cellY);
}

// Returns a chunk with room for all wanted particles, or makes another for the same emitter and
// block. If chunks held 100, one with 90 would be passed over for 20 more. The result is null when
// no material can be had, and the emitter is then switched off so that it does not ask again each
// frame.
PFXChunk* PFXManager::GetChunkForEmitter(PFXEmitter* emitter, uint32_t wanted)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint32_t block = BlockOf(emitter);
    const ChunkKey key{emitter, block};
    const auto range = m_chunks.equal_range(key);
    for (auto at = range.first; at != range.second; ++at)
        if (at->second && at->second->particles.size() + wanted <= PFXChunk::GetMaxParticles())
            return at->second;
    const CXAutoReference<ClientMaterial> material = GetMaterial(emitter->textureKUID, emitter->faceMode);
    if (!material.Get()) {
        emitter->enabled = false;
        emitter->firstEmission = true;
        return nullptr;
    }
    std::unique_ptr<PFXChunkNode>& node = m_nodes[NodeKey{material.Get(), block}];
    if (!node)
        node = std::make_unique<PFXChunkNode>(material, this, emitter->faceMode, m_world.GetRenderScene());
    // The chunk shares ownership of its emitter, which keeps the emitter pointer in the map key
    // valid as long as the chunk lives. The map owns the chunk; the node is just told of it.
    auto* chunk = new PFXChunk(emitter->position, m_renderOrigin, CXAutoReference<PFXEmitter>::Share(emitter), this);
    m_chunks.emplace(key, chunk);
    node->AddChunk(chunk);
    return chunk;
}

CXAutoReference<ClientMaterial> PFXManager::GetMaterial(const KUID& texture, uint32_t faceMode)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const MaterialKey key{texture, faceMode};
    const auto found = m_materials.find(key);
    if (found != m_materials.end())
        return found->second;
    CXAutoReference<ClientMaterial> material = m_world.MakeMaterial(texture, faceMode);
    // An empty result is cached as well, so a texture that gave no material is not tried again
    // until EndWorld clears the map.
    m_materials[key] = material;
    return material;
}

void PFXManager::DestroyChunk(PFXChunk* chunk)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto at = m_chunks.begin(); at != m_chunks.end(); ++at) {
        if (at->second != chunk)
            continue;
        const uint32_t block = at->first.second;
        PFXEmitter* emitter = at->first.first;
        // The node is looked up through the emitter's texture and face mode, so these must still
        // be the values the chunk was created with.
        ClientMaterial* material = m_materials[MaterialKey{emitter->textureKUID, emitter->faceMode}].Get();
        const auto node = m_nodes.find(NodeKey{material, block});
        if (node != m_nodes.end() && node->second->RemoveChunk(chunk))
            m_nodes.erase(node);
        const auto volume = m_chunkVolumes.find(chunk);
        if (volume != m_chunkVolumes.end()) {
            PFXTerrainVolume* held = volume->second.Get();
            // The chunk's entry has to go before the check, or it would itself count as a user and
            // the volume would never be dropped.
            m_chunkVolumes.erase(volume);
            if (held)
                ForgetVolumeIfUnused(held);
        }
        // A queued chunk has to leave the queue too, since RequestTerrainVolumes reads the query
        // box of each one.
        m_pendingQueries.erase(std::remove(m_pendingQueries.begin(), m_pendingQueries.end(), chunk),
                               m_pendingQueries.end());
        // The entry is nulled, not erased, because UpdateChunks may be standing on it; erasing
        // would invalidate its iterator. The emitter is not touched after the delete, which may
        // release its last reference.
        at->second = nullptr;
        delete chunk;
        return;
    }
}

// Expects the lock to be held. The volume is used purely as an address to compare, so callers
// clear or replace their own entry first.
void PFXManager::ForgetVolumeIfUnused(PFXTerrainVolume* volume)
{
    for (const auto& [chunk, held] : m_chunkVolumes)
        if (held.Get() == volume)
            return;
    m_volumes.erase(std::remove_if(m_volumes.begin(), m_volumes.end(),
                                   [volume](const CXAutoReference<PFXTerrainVolume>& v) { return v.Get() == volume; }),
                    m_volumes.end());
}

// Expects the lock to be held. Chunks that collide with the ground and whose query box changed
// reuse a known volume that covers the box, or are queued once for a new one.
void PFXManager::UpdateChunks(float dt)
{
    for (auto at = m_chunks.begin(); at != m_chunks.end(); ++at) {
        PFXChunk* chunk = at->second;
        if (!chunk)
            continue;
        chunk->Update(dt); // may destroy the chunk, which nulls the entry
        chunk = at->second;
        if (!chunk || !(chunk->emitter->collisionFlags & PFXEmitter::kCollideGround) || !chunk->queryBoxChanged)
            continue;
        chunk->queryBoxChanged = false;
        bool assigned = false;
        for (const auto& volume : m_volumes) {
            if (volume->GetBox().ContainsBoxXY(chunk->queryBox)) {
                AssignTerrainVolume(chunk, volume);
                assigned = true;
                // The loop has to end here: the assignment may erase an unused volume from
                // m_volumes and invalidate the iteration.
                break;
            }
        }
        if (!assigned && std::find(m_pendingQueries.begin(), m_pendingQueries.end(), chunk) == m_pendingQueries.end())
            m_pendingQueries.push_back(chunk);
    }
    // Entries nulled during the pass are removed now that nothing else is walking the map.
    for (auto at = m_chunks.begin(); at != m_chunks.end();)
        at = at->second ? std::next(at) : m_chunks.erase(at);
}

// Groups queued chunks so that one query serves several. With ranges A 0 to 10, B 2 to 5 and C 0
// to 20 in that order, A takes in B, then C covers A and the group becomes C, A, B with C's box in
// front.
void PFXManager::RequestTerrainVolumes()
{
    if (m_pendingQueries.empty())
        return;
    std::vector<std::vector<PFXChunk*>> groups;
    for (size_t i = 0; i < m_pendingQueries.size(); ++i) {
        PFXChunk* first = m_pendingQueries[i];
        std::vector<PFXChunk*> group{first};
        for (size_t j = i + 1; j < m_pendingQueries.size();) {
            if (first->queryBox.ContainsBoxXY(m_pendingQueries[j]->queryBox)) {
                group.push_back(m_pendingQueries[j]);
                m_pendingQueries.erase(m_pendingQueries.begin() + std::ptrdiff_t(j));
            } else {
                ++j;
            }
        }
        // A group whose first box holds an earlier group's is queried for
        // its own, larger box, together with that group's chunks: the volume
        // then covers every member's box.
        bool merged = false;
        for (auto& earlier : groups) {
            if (first->queryBox.ContainsBoxXY(earlier.front()->queryBox)) {
                group.insert(group.end(), earlier.begin(), earlier.end());
                earlier = std::move(group);
                merged = true;
                break;
            }
        }
        if (!merged)
            groups.push_back(std::move(group));
    }
    m_pendingQueries.clear();
    for (const auto& group : groups) {
        for (PFXChunk* chunk : group) {
            auto& entry = m_chunkVolumes[chunk];
            PFXTerrainVolume* old = entry.Get();
            // Empties the entry but leaves it in the map, which marks the chunk as waiting.
            // DestroyChunk erases it, and that is how OnTerrainVolume recognises chunks deleted in
            // the meantime.
            entry = CXAutoReference<PFXTerrainVolume>();
            if (old)
                ForgetVolumeIfUnused(old);
        }
        // The front chunk's box contains those of the whole group, so it alone is queried.
        const WorldBox box = group.front()->queryBox;
        m_world.RequestTerrainVolume(box, [this, group](CXAutoReference<PFXTerrainVolume> volume) {
            OnTerrainVolume(group, std::move(volume));
        });
    }
}

// Takes the lock itself, as the answer may arrive later; the recursive lock also permits an
// immediate answer on the same thread. The pointers in group may be stale and are looked up before
// use. A null volume leaves the entries empty.
void PFXManager::OnTerrainVolume(const std::vector<PFXChunk*>& group, CXAutoReference<PFXTerrainVolume> volume)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!volume.Get())
        return;
    for (PFXChunk* chunk : group)
        if (m_chunkVolumes.count(chunk))
            AssignTerrainVolume(chunk, volume);
}

// The volume is taken by value so that it survives even if the caller's reference pointed into
// m_volumes, which the clean-up below may change.
void PFXManager::AssignTerrainVolume(PFXChunk* chunk, CXAutoReference<PFXTerrainVolume> volume)
{
    auto& entry = m_chunkVolumes[chunk];
    PFXTerrainVolume* old = entry.Get();
    // Stored before the old volume is checked, so this chunk no longer counts as its user. The
    // same volume assigned again is not checked at all.
    entry = volume;
    if (old && old != volume.Get())
        ForgetVolumeIfUnused(old);
    chunk->SetTerrainVolume(volume);
    if (std::none_of(m_volumes.begin(), m_volumes.end(),
                     [&](const CXAutoReference<PFXTerrainVolume>& v) { return v.Get() == volume.Get(); }))
        m_volumes.push_back(volume);
}

size_t PFXManager::GetEmitterCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_emitters.size();
}

std::vector<uint64_t> PFXManager::GetEmitterKeys()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<uint64_t> keys;
    keys.reserve(m_emitters.size());
    for (const auto& [key, emitter] : m_emitters)
        keys.push_back(key);
    return keys;
}

// The returned reference keeps the emitter alive even if it is destroyed under its key afterwards;
// an unknown key gives an empty one.
CXAutoReference<PFXEmitter> PFXManager::FindEmitter(uint64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_emitters.find(key);
    return found == m_emitters.end() ? CXAutoReference<PFXEmitter>() : found->second;
}

// Nulled entries can linger until the next UpdateChunks pass, so the map's size would count too
// many.
size_t PFXManager::GetChunkCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return size_t(std::count_if(m_chunks.begin(), m_chunks.end(), [](const auto& e) { return e.second != nullptr; }));
}

size_t PFXManager::GetNodeCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_nodes.size();
}

size_t PFXManager::GetVolumeCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_volumes.size();
}

// Covers all blocks the emitter has left particles in. The pointers stay owned by the manager and
// are valid until their chunk is destroyed.
std::vector<PFXChunk*> PFXManager::ChunksOf(const PFXEmitter* emitter)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<PFXChunk*> out;
    for (const auto& [key, chunk] : m_chunks)
        if (chunk && key.first == emitter)
            out.push_back(chunk);
    return out;
}
