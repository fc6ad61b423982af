/*
 * Keeps one emitter's particles as records relative to a fixed origin and, when physics drives
 * them, mirrors each record in a particle system of the physics scene. A record's physicsIndex
 * links the two sides, and freeIndices holds the slots no record uses. Around each physics step,
 * WriteBackPhysics pushes velocities and the corrections queued by RecordGroundContact, and
 * ReadBackPhysics fetches the results and drops what the scene lost. Without a particle system
 * both return at once and only the emitter moves the records. Update runs the emitter and the
 * boxes, or retires an empty chunk.
 */
#include "PFXChunk.h"

#include "PFXManager.h"

#include <algorithm>
#include <atomic>

namespace pfxchunk {

// The scene's write or read lock for one group of calls; nothing without a
// scene.
class SceneHold
{
public:
    // The lock lasts as long as the object's scope. The mode is stored because the destructor must
    // undo the same kind of lock.
    SceneHold(vx::Scene* scene, bool write) : m_scene(scene), m_write(write)
    {
        if (!m_scene)
            return;
        if (m_write)
            m_scene->LockWrite();
        else
            m_scene->LockRead();
    }
    ~SceneHold()
    {
        if (!m_scene)
            return;
        if (m_write)
            m_scene->UnlockWrite();
        else
            m_scene->UnlockRead();
    }
    SceneHold(const SceneHold&) = delete;
    SceneHold& operator=(const SceneHold&) = delete;

private:
    vx::Scene* m_scene;
    bool m_write;
};

constexpr uint32_t kParticleGone = vx::kParticleCollisionWithDrain | vx::kParticleSpatialOverflow;

constexpr uint32_t kStartMaximum = 8192;
std::atomic<uint32_t> g_maxParticles{kStartMaximum};
// Turns true when the first chunk whose manager has a non-zero batch size replaces the start-up
// maximum.
std::atomic<bool> g_maxSet{false};

} // namespace pfxchunk

uint32_t PFXChunk::GetMaxParticles()
{
    return pfxchunk::g_maxParticles.load();
}

void PFXChunk::ResetMaxParticlesForTests()
{
    pfxchunk::g_maxParticles.store(pfxchunk::kStartMaximum);
    pfxchunk::g_maxSet.store(false);
}

PFXChunk::PFXChunk(const WorldCoordinate& where, WorldCoordinate::CellPair renderOrigin,
                   CXAutoReference<PFXEmitter> source, PFXManager* owner)
    : origin(where), emitter(std::move(source)), manager(owner)
{
    // Only where the manager has physics particles: an emitter whose bit was
    // set by hand elsewhere still moves its own particles.
    physics = emitter.Get() && (emitter->flags & PFXEmitter::kPhysicsDriven) && manager &&
              manager->HasPhysicsParticles();
    SetRenderOrigin(renderOrigin);
    bool expected = false;
    // The exchange succeeds for one chunk only, so later batch sizes leave the limit alone. It
    // runs before GetMaxParticles below, so this chunk's own particle system already uses the new
    // limit.
    if (manager && manager->GetBatchSize() > 0 && pfxchunk::g_maxSet.compare_exchange_strong(expected, true))
        pfxchunk::g_maxParticles.store(manager->GetBatchSize());
    if (!physics)
        return;
    const uint32_t maximum = GetMaxParticles();
    particleSet = std::make_unique<vx::ParticleSystem>(maximum);
    particleSet->SetCollideWithDynamic((emitter->collisionFlags & PFXEmitter::kCollideDynamic) != 0);
    particleSet->SetTwoWay(false);
    // Half the largest particle size, capped at 0.5: a size of 0.3 gives a rest offset of 0.15 and
    // a contact offset of 0.1575, a size of 4 gives 0.5 and 0.525.
    const float rest = std::min(0.5f * emitter->GetMaxParticleSize(), 0.5f);
    particleSet->SetRestOffset(rest);
    particleSet->SetContactOffset(particleSet->GetRestOffset() * 1.05f);
    particleSet->SetDynamicFriction(0.05f);
    particleSet->SetRestitution(0.1f);
    particleSet->SetMaxMotionDistance(5.0f);
    particleSet->SetGridSize(5.0f);
    const uint64_t ownerId = emitter->id;
    // The 64-bit emitter id fills the first two words, high half first: 0x500000007 becomes 5 and
    // 7. SetTerrainVolume fills the other two.
    particleSet->SetSimulationFilterData(vx::FilterData{uint32_t(ownerId >> 32), uint32_t(ownerId), 0, 0});
    if (manager->GetPhysics())
        manager->GetPhysics()->AddActor(particleSet.get());
    freeIndices.reserve(maximum);
    // Pushed from the top down so that index 0 lies at the back and AddParticle hands out 0, 1, 2
    // and so on.
    for (uint32_t i = maximum; i-- > 0;)
        freeIndices.push_back(i);
}

PFXChunk::~PFXChunk()
{
    if (particleSet && manager && manager->GetPhysics())
        manager->GetPhysics()->RemoveActor(particleSet.get());
    particleSet.reset();
}

vx::Scene* PFXChunk::Scene() const
{
    return particleSet ? particleSet->GetScene() : nullptr;
}

void PFXChunk::SetRenderOrigin(WorldCoordinate::CellPair renderOrigin)
{
    // Only x and y are split into cells, so z needs no cell term. Offset plus record position is
    // the position in the physics scene; ReadBackPhysics subtracts it again.
    offset[0] = CellDifferenceMetres(origin.cellX, renderOrigin.x) + origin.x;
    offset[1] = CellDifferenceMetres(origin.cellY, renderOrigin.y) + origin.y;
    offset[2] = origin.z;
}

bool PFXChunk::AddParticle(const PFXParticle& record)
{
    if (particles.size() >= GetMaxParticles())
        return false;
    if (!particleSet) {
        particles.push_back(record);
        return true;
    }
    if (freeIndices.empty())
        return false;
    // The index is popped only after the scene has accepted the particle, so a refusal leaves the
    // free list and the records unchanged.
    const uint32_t index = freeIndices.back();
    const vx::Vec3 at{offset[0] + record.position[0], offset[1] + record.position[1], offset[2] + record.position[2]};
    const vx::Vec3 velocity{record.velocity[0], record.velocity[1], record.velocity[2]};
    {
        pfxchunk::SceneHold hold(Scene(), true);
        if (!particleSet->CreateParticle(index, at, velocity))
            return false;
    }
    freeIndices.pop_back();
    particles.push_back(record);
    particles.back().physicsIndex = int32_t(index);
    return true;
}

void PFXChunk::RemoveParticle(PFXParticle& record)
{
    if (particleSet && record.physicsIndex >= 0) {
        const uint32_t index = uint32_t(record.physicsIndex);
        pfxchunk::SceneHold hold(Scene(), true);
        particleSet->ReleaseParticles(1, &index, sizeof(index));
        freeIndices.push_back(index);
    }
    // With the index cleared, a second call for the same record does not free it twice.
    record.physicsIndex = -1;
}

void PFXChunk::RecordGroundContact(const PFXParticle& record)
{
    const float at[3] = {offset[0] + record.position[0], offset[1] + record.position[1],
                         offset[2] + record.position[2]};
    // Slots from earlier frames are overwritten before the vectors grow, so pendingCount, not the
    // vectors' size, tells how many entries count. Entry 2 has its position in floats 6 to 8.
    if (pendingCount < pendingIndices.size()) {
        pendingIndices[pendingCount] = uint32_t(record.physicsIndex);
        for (int k = 0; k < 3; ++k)
            pendingPositions[size_t(pendingCount) * 3 + size_t(k)] = at[k];
    } else {
        pendingIndices.push_back(uint32_t(record.physicsIndex));
        pendingPositions.insert(pendingPositions.end(), at, at + 3);
    }
    ++pendingCount;
}

void PFXChunk::ClearParticles()
{
    if (particleSet && !particles.empty()) {
        {
            pfxchunk::SceneHold hold(Scene(), true);
            particleSet->ReleaseAllParticles();
        }
        for (const PFXParticle& p : particles)
            if (p.physicsIndex >= 0)
                freeIndices.push_back(uint32_t(p.physicsIndex));
    }
    particles.clear();
    pendingCount = 0;
}

void PFXChunk::WriteBackPhysics()
{
    if (!particleSet || particles.empty())
        return;
    pfxchunk::SceneHold hold(Scene(), true);
    const PFXParticle& first = particles.front();
    // The records are read in place, with the record size as stride for both indices and
    // velocities, so every record must hold a physics index here.
    particleSet->SetVelocities(uint32_t(particles.size()), reinterpret_cast<const uint32_t*>(&first.physicsIndex),
                               sizeof(PFXParticle), first.velocity, sizeof(PFXParticle));
    if (pendingCount > 0) {
        particleSet->SetPositions(pendingCount, pendingIndices.data(), sizeof(uint32_t), pendingPositions.data(),
                                  3 * sizeof(float));
        pendingCount = 0;
    }
}

void PFXChunk::ReadBackPhysics()
{
    if (!particleSet)
        return;
    releaseList.clear();
    size_t live = particles.size();
    {
        pfxchunk::SceneHold hold(Scene(), false);
        vx::ParticleReadData data;
        if (!particleSet->LockReadData(data))
            return;
        // Each set bit is a slot in use: bit 3 of word 1 is index 35. Clearing the lowest set bit
        // each turn skips the unused slots.
        for (uint32_t word = 0; word * 32 < data.validRange; ++word) {
            uint32_t bits = data.validBitmap[word];
            while (bits) {
                const uint32_t index = word * 32 + uint32_t(__builtin_ctz(bits));
                bits &= bits - 1;
                const uint32_t f = data.flags[index];
                if ((f & pfxchunk::kParticleGone) || !(f & vx::kParticleValid)) {
                    releaseList.push_back(index);
                    freeIndices.push_back(index);
                }
            }
        }
        std::sort(releaseList.begin(), releaseList.end());
        // A lost record is overwritten by the last live one. Going from the end down means the
        // moved record has already been handled: with five records and number 1 lost, record 4
        // moves into slot 1 and four remain.
        for (size_t i = live; i-- > 0;) {
            PFXParticle& p = particles[i];
            if (p.physicsIndex >= 0 &&
                std::binary_search(releaseList.begin(), releaseList.end(), uint32_t(p.physicsIndex))) {
                p = particles[live - 1];
                --live;
                continue;
            }
            if (p.physicsIndex < 0 || uint32_t(p.physicsIndex) >= data.validRange)
                continue;
            const vx::Vec3& at = data.positions[p.physicsIndex];
            const vx::Vec3& v = data.velocities[p.physicsIndex];
            p.position[0] = at.x - offset[0];
            p.position[1] = at.y - offset[1];
            p.position[2] = at.z - offset[2];
            p.velocity[0] = v.x;
            p.velocity[1] = v.y;
            p.velocity[2] = v.z;
        }
        particleSet->UnlockReadData();
    }
    particles.resize(live);
    if (releaseList.empty())
        return;
    // Releasing needs the write lock, which is taken only after the read hold above has ended.
    pfxchunk::SceneHold hold(Scene(), true);
    particleSet->ReleaseParticles(uint32_t(releaseList.size()), releaseList.data(), sizeof(uint32_t));
}

CXAutoReference<PFXTerrainVolume> PFXChunk::GetTerrainVolume()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_terrainVolume;
}

void PFXChunk::SetTerrainVolume(CXAutoReference<PFXTerrainVolume> volume)
{
    // Declared outside the locked block so that the previous volume's reference is dropped after
    // the mutex is released.
    CXAutoReference<PFXTerrainVolume> old;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        old = std::move(m_terrainVolume);
        m_terrainVolume = std::move(volume);
        if (particleSet) {
            // The particles may touch the terrain volume assigned to them.
            const uint64_t id = m_terrainVolume.Get() ? m_terrainVolume->GetId() : 0;
            pfxchunk::SceneHold scene(Scene(), true);
            vx::FilterData data = particleSet->GetSimulationFilterData();
            data.word2 = uint32_t(id >> 32);
            data.word3 = uint32_t(id);
            particleSet->SetSimulationFilterData(data);
        }
    }
}

void PFXChunk::Update(float dt)
{
    if (particles.empty()) {
        idleTime += dt;
        if (idleTime > kIdleSeconds) {
            // The emitter may already point to another chunk, and that link must stay.
            // DestroyChunk comes last because this object may be gone afterwards.
            if (emitter.Get() && emitter->chunk == this)
                emitter->chunk = nullptr;
            if (manager)
                manager->DestroyChunk(this);
        }
        return;
    }
    idleTime = 0;
    if (emitter.Get())
        emitter->UpdateParticles(particles, dt, this);
    tightBox.InitEmpty();
    for (const PFXParticle& p : particles) {
        WorldCoordinate at = origin;
        at.TranslateXYZ(p.position[0], p.position[1], p.position[2]);
        tightBox.Extend(at);
    }
    // The query box moves only when the particles leave it in x or y; rising or falling alone does
    // not count. A tight box from 100 to 110 m gives a query box from 85 to 125 m.
    if (tightBox.IsEmpty() || (!queryBox.IsEmpty() && queryBox.ContainsBoxXY(tightBox)))
        return;
    queryBoxChanged = true;
    WorldCoordinate low = tightBox.MinCorner();
    WorldCoordinate high = tightBox.MaxCorner();
    low.TranslateXYZ(-kQueryMargin, -kQueryMargin, -kQueryMargin);
    high.TranslateXYZ(kQueryMargin, kQueryMargin, kQueryMargin);
    queryBox.InitSpanning(low, high);
}
