#include "PFXChunk.h"

#include "PFXManager.h"

#include <atomic>

namespace pfxchunk {

constexpr uint32_t kStartMaximum = 8192;
std::atomic<uint32_t> g_maxParticles{kStartMaximum};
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
    // The physics layer has no particle systems: every chunk moves its own
    // particles, so the emitters' physics bit is cleared by their manager.
    physics = false;
    SetRenderOrigin(renderOrigin);
    bool expected = false;
    if (manager && manager->GetBatchSize() > 0 && pfxchunk::g_maxSet.compare_exchange_strong(expected, true))
        pfxchunk::g_maxParticles.store(manager->GetBatchSize());
}

PFXChunk::~PFXChunk() = default;

void PFXChunk::SetRenderOrigin(WorldCoordinate::CellPair renderOrigin)
{
    offset[0] = CellDifferenceMetres(origin.cellX, renderOrigin.x) + origin.x;
    offset[1] = CellDifferenceMetres(origin.cellY, renderOrigin.y) + origin.y;
    offset[2] = origin.z;
}

bool PFXChunk::AddParticle(const PFXParticle& record)
{
    if (particles.size() >= GetMaxParticles())
        return false;
    particles.push_back(record);
    return true;
}

void PFXChunk::RemoveParticle(PFXParticle& record)
{
    record.physicsIndex = -1;
}

void PFXChunk::RecordGroundContact(const PFXParticle& record)
{
    const float at[3] = {offset[0] + record.position[0], offset[1] + record.position[1],
                         offset[2] + record.position[2]};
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
    particles.clear();
}

CXAutoReference<PFXTerrainVolume> PFXChunk::GetTerrainVolume()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_terrainVolume;
}

void PFXChunk::SetTerrainVolume(CXAutoReference<PFXTerrainVolume> volume)
{
    CXAutoReference<PFXTerrainVolume> old;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        old = std::move(m_terrainVolume);
        m_terrainVolume = std::move(volume);
    }
}

void PFXChunk::Update(float dt)
{
    if (particles.empty()) {
        idleTime += dt;
        if (idleTime > kIdleSeconds) {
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
    if (tightBox.IsEmpty() || (!queryBox.IsEmpty() && queryBox.ContainsBoxXY(tightBox)))
        return;
    queryBoxChanged = true;
    WorldCoordinate low = tightBox.MinCorner();
    WorldCoordinate high = tightBox.MaxCorner();
    low.TranslateXYZ(-kQueryMargin, -kQueryMargin, -kQueryMargin);
    high.TranslateXYZ(kQueryMargin, kQueryMargin, kQueryMargin);
    queryBox.InitSpanning(low, high);
}
