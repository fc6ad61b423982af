#pragma once

#include "PFXEmitter.h"
#include "PlatformPhysics.h"
#include "coordinates/WorldBox.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The live particles of one emitter inside one block of cells, as one array
// of records relative to the chunk's origin. The emitter ages and moves them
// every frame; the chunk keeps the box around them from which the manager
// picks the terrain volume that serves it, and goes when it has been empty
// for more than 10 s.
//
// The chunk of a physics-driven emitter (in a world with physics on) also
// owns a particle system in the physics scene with one particle a record:
// it pushes the records' velocities and ground corrections in before the
// step and reads positions and velocities back after it; particles the
// scene drained or lost go with their records. Invariant then: records +
// free indices = the per-chunk maximum, each record holding an index not
// free.
//
// Every operation runs under the particle manager's lock. The chunk's own
// mutex additionally guards the terrain volume, which emitters read while
// ground-testing. Lock order: the manager's lock, then this one, then the
// physics scene's, taken around each group of its calls.
class PFXChunk
{
public:
    static constexpr float kIdleSeconds = 10.0f;
    static constexpr float kQueryMargin = 15.0f;

    // The emitter's position is the origin; the render origin cell gives the
    // render-relative offset.
    PFXChunk(const WorldCoordinate& origin, WorldCoordinate::CellPair renderOrigin, CXAutoReference<PFXEmitter> emitter,
             PFXManager* manager);
    ~PFXChunk();
    PFXChunk(const PFXChunk&) = delete;
    PFXChunk& operator=(const PFXChunk&) = delete;

    // The most records any chunk holds: the first chunk of the process sets
    // it to its manager's batch size.
    static uint32_t GetMaxParticles();
    // For tests: back to the value at start-up.
    static void ResetMaxParticlesForTests();

    // False when the chunk already holds the maximum (or, with physics, has
    // no free index or the particle is refused).
    bool AddParticle(const PFXParticle& record);
    // Frees the record's physics particle; the caller removes the record.
    void RemoveParticle(PFXParticle& record);
    void RecordGroundContact(const PFXParticle& record);
    void ClearParticles();
    CXAutoReference<PFXTerrainVolume> GetTerrainVolume();
    void SetTerrainVolume(CXAutoReference<PFXTerrainVolume> volume);

    // Empty: counts idle time and, past 10 s, clears the emitter's chunk and
    // has the manager destroy this chunk (the caller must not touch it
    // afterwards). Otherwise the emitter updates the particles and the boxes
    // follow them.
    void Update(float dt);
    // The render-relative offset for a new render origin cell.
    void SetRenderOrigin(WorldCoordinate::CellPair renderOrigin);
    // Before the physics step: every record's velocity, then the queued
    // corrections. After it: positions and velocities back into the
    // records, which lose the particles the scene dropped.
    void WriteBackPhysics();
    void ReadBackPhysics();
    vx::ParticleSystem* GetParticleSystem() const { return particleSet.get(); }
    size_t GetFreeIndexCount() const { return freeIndices.size(); }

    WorldCoordinate origin;
    float offset[3] = {0, 0, 0};
    CXAutoReference<PFXEmitter> emitter;
    std::vector<PFXParticle> particles;
    PFXManager* manager = nullptr;
    float idleTime = 0;
    WorldBox queryBox;
    WorldBox tightBox;
    bool queryBoxChanged = false;
    bool physics = false;
    // Position corrections waiting for the physics write-back.
    std::vector<float> pendingPositions;
    std::vector<uint32_t> pendingIndices;
    uint32_t pendingCount = 0;

private:
    vx::Scene* Scene() const;

    std::unique_ptr<vx::ParticleSystem> particleSet;
    std::vector<uint32_t> freeIndices;
    std::vector<uint32_t> releaseList;
    std::mutex m_lock;
    CXAutoReference<PFXTerrainVolume> m_terrainVolume;
};
