#pragma once

#include "PFXChunk.h"
#include "PFXDrawing.h"
#include "PFXEmitter.h"
#include "PhysxManager.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "nodes/ClientScene.h"
#include "thread/HolvarRenderCommandThread.h"
#include "variables/SPVariable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class PFXWeatherGrid;

// What the particle manager needs of its world: the weather the emitters
// read, the camera the weather grids follow, the render frame, the ground
// and the particles' materials. Every call comes under the manager's lock.
class PFXWorld
{
public:
    virtual ~PFXWorld() = default;
    // Wind (m/s in the first three) as the environment publishes it.
    virtual void GetWind(float wind[4]) const
    {
        for (int i = 0; i < 4; ++i)
            wind[i] = 0;
    }
    virtual float GetRainRate() const { return 0; }
    virtual float GetSnowRate() const { return 0; }
    virtual float GetSnowSway() const { return 0; }
    virtual float GetLightLevel() const { return 1; }
    // The environment's published time of day (0 to 1).
    virtual float GetTimeOfDay() const { return 0; }
    virtual WorldCoordinate GetCameraPosition() const { return WorldCoordinate(); }
    virtual Zel::Quaternion GetCameraOrientation() const { return Zel::Quaternion(); }
    // The scene the particles are drawn in; null draws nothing anywhere.
    virtual ClientScene* GetRenderScene() const { return nullptr; }
    virtual uint32_t GetRenderFrame() const { return 0; }
    // The floating render origin the manager follows; null: none moves.
    virtual W2RenderOrigin* GetRenderOrigin() const { return nullptr; }
    // Whether emitters keep an estimate of their own velocity.
    virtual bool TracksVelocity() const { return false; }
    // Asks for the terrain volume covering the box; the reply may come on
    // any thread, or never (then the chunks stay without ground), but not
    // after the manager is destroyed.
    virtual void RequestTerrainVolume(const WorldBox& box, std::function<void(CXAutoReference<PFXTerrainVolume>)> reply)
    {
        (void)box;
        (void)reply;
    }
    // The material of the particles of a texture and face mode; null when
    // the texture cannot be had (the emitters asking for it switch off).
    virtual CXAutoReference<ClientMaterial> MakeMaterial(const KUID& texture, uint32_t faceMode)
    {
        (void)texture;
        (void)faceMode;
        return CXAutoReference<ClientMaterial>();
    }
};

// Makes the emitter of a registered effect spec; the world's registry of
// specs answers it.
class PFXEmitterFactory
{
public:
    virtual ~PFXEmitterFactory() = default;
    // Null for an id that is not registered.
    // The variables are the owner's (null: none).
    virtual CXAutoReference<PFXEmitter> CreateEmitter(uint64_t specId, PFXManager* manager,
                                                      std::unique_ptr<PFXAttachment> attachment,
                                                      SPVariableGroup* variables, uint64_t ownerId) = 0;
};

// The material variant of the particles of a face mode, and whether they
// blend without depth sorting (the six words of the override).
const char* PFXMaterialVariant(uint32_t faceMode);
bool PFXBlendOverride(uint32_t faceMode, uint32_t words[6]);
// The particles' material of a texture and face mode: type "PFXMaterial" of
// the face mode's variant, the texture under "texture0", and for additive
// modes (bit 9) the override of the particle blend group; null without a
// texture.
CXAutoReference<ClientMaterial> PFXMakeMaterial(ClientTexture* texture, uint32_t faceMode);

// Every particle emitter and chunk of one world. Its own thread runs the
// commands map objects and vehicles post (create, destroy, enable and
// disable emitters; clear all particles) and builds and tears down the
// weather grids; the per-frame passes come from the physics manager's
// thread.
//
// Lock order: m_lock (re-entrant: a chunk destroys itself from within the
// chunk pass), then a chunk's own lock, then the engine's reference lock.
class PFXManager : public HolvarRenderCommandThread, public PhysxParticlePasses, public W2RenderOriginObserver
{
public:
    static constexpr uint32_t kRainEmitters = 3;
    static constexpr float kRainExtent = 100.0f;
    static constexpr uint32_t kSnowEmitters = 3;
    static constexpr float kSnowExtent = 160.0f;

    // The physics manager decides whether physics particles may be used; the
    // batch size is the render server's largest uniform block in bytes / 64.
    PFXManager(PFXWorld& world, PhysxManager* physics, PFXEmitterFactory* factory, uint32_t maxUniformBlockBytes);
    ~PFXManager() override;

    // The block of five cells a cell lies in, by its centre cell, packed as
    // (y << 16) | (x & 0xFFFF).
    static uint32_t GetCellBlockCentre(int16_t cellX, int16_t cellY);

    // Commands (posted to the manager's thread by their Post forms).
    // The variable group must outlive the emitter's use of it (the owner's).
    bool PostCreateEmitter(uint64_t key, uint64_t specId, std::unique_ptr<PFXAttachment> attachment,
                           SPVariableGroup* variables, uint64_t ownerId);
    bool PostDestroyEmitter(uint64_t key);
    bool PostSetEmitterEnabled(uint64_t key, bool enabled);
    bool PostClearParticles();
    void CreateEmitter(uint64_t key, uint64_t specId, std::unique_ptr<PFXAttachment> attachment,
                       SPVariableGroup* variables, uint64_t ownerId);
    void DestroyEmitter(uint64_t key);
    void SetEmitterEnabled(uint64_t key, bool enabled);
    void ClearParticles();

    // The passes, in this order every physics frame (the middle three only
    // while the world runs).
    void TickEmitters(float dt) override;
    void PreSimulate(float dt) override;
    void PostSimulate() override;
    void UpdateRenderData() override;
    void UpdateParticles(float dt);

    // For emitters and chunks, under a pass.
    PFXChunk* GetChunkForEmitter(PFXEmitter* emitter, uint32_t wanted);
    CXAutoReference<ClientMaterial> GetMaterial(const KUID& texture, uint32_t faceMode);
    void DestroyChunk(PFXChunk* chunk);
    void RegisterEmitter(uint64_t key, CXAutoReference<PFXEmitter> emitter);
    // The reply of a terrain query for a group of chunks.
    void OnTerrainVolume(const std::vector<PFXChunk*>& group, CXAutoReference<PFXTerrainVolume> volume);

    // A move of the render origin to a new cell, by the shift in metres:
    // chunks recompute their offsets, drawn geometry moves by the shift
    // until its next rebuild.
    void OnRenderOriginMoved(WorldCoordinate::CellPair cell, const float shift[3]);
    // As an observer of the world's render origin, registered on the physics
    // manager's thread (its own without one): there the shift lands between
    // the passes, together with the physics scene's own.
    void OnRenderOriginMoved(const Zel::Vector3& offset) override;

    // The world's own start and stop of the weather grids, also run on the
    // manager's thread when it starts and ends.
    void StartWorld();
    void EndWorld();

    bool HasPhysicsParticles() const { return m_physicsParticles; }
    PhysxManager* GetPhysics() const { return m_physics; }
    const float* GetWind() const { return m_wind; }
    PFXWorld& GetWorld() const { return m_world; }
    WorldCoordinate::CellPair GetRenderOriginCell() const { return m_renderOrigin; }
    uint32_t GetBatchSize() const { return m_batchSize; }
    // Scratch of the render build, kept between frames.
    std::vector<float>& DepthScratch() { return m_depths; }
    std::vector<uint32_t>& KeyScratch() { return m_keys; }
    PFXRadixSorter& Sorter() { return m_sorter; }
    std::vector<PFXChunkNode*> Nodes();
    void SetEnabled(bool enabled);
    std::recursive_mutex& Lock() { return m_lock; }

    // For tests and diagnostics, under the lock.
    size_t GetEmitterCount();
    // The keys of the emitters it holds, in key order.
    std::vector<uint64_t> GetEmitterKeys();
    // The emitter stored under the key (null when none).
    CXAutoReference<PFXEmitter> FindEmitter(uint64_t key);
    size_t GetChunkCount();
    size_t GetNodeCount();
    size_t GetVolumeCount();
    PFXWeatherGrid* GetRainGrid() const { return m_rainGrid.get(); }
    PFXWeatherGrid* GetSnowGrid() const { return m_snowGrid.get(); }
    std::vector<PFXChunk*> ChunksOf(const PFXEmitter* emitter);

protected:
    bool ShouldRun() override;
    void OnThreadExit() override;

private:
    using ChunkKey = std::pair<PFXEmitter*, uint32_t>;
    struct MaterialKey
    {
        KUID texture;
        uint32_t faceMode;
        bool operator<(const MaterialKey& other) const;
    };
    using NodeKey = std::pair<ClientMaterial*, uint32_t>;

    uint32_t BlockOf(PFXEmitter* emitter);
    void UpdateChunks(float dt);
    void RequestTerrainVolumes();
    void AssignTerrainVolume(PFXChunk* chunk, CXAutoReference<PFXTerrainVolume> volume);
    void ForgetVolumeIfUnused(PFXTerrainVolume* volume);

    PFXWorld& m_world;
    PhysxManager* m_physics;
    PFXEmitterFactory* m_factory;
    std::recursive_mutex m_lock;
    std::map<uint64_t, CXAutoReference<PFXEmitter>> m_emitters;
    std::multimap<ChunkKey, PFXChunk*> m_chunks;
    std::map<NodeKey, std::unique_ptr<PFXChunkNode>> m_nodes;
    std::map<MaterialKey, CXAutoReference<ClientMaterial>> m_materials;
    std::vector<CXAutoReference<PFXTerrainVolume>> m_volumes; // a set, in order of arrival
    std::map<PFXChunk*, CXAutoReference<PFXTerrainVolume>> m_chunkVolumes;
    std::vector<PFXChunk*> m_pendingQueries;
    std::vector<float> m_depths;
    std::vector<uint32_t> m_keys;
    PFXRadixSorter m_sorter;
    float m_wind[4] = {0, 0, 0, 0};
    uint32_t m_batchSize = 0;
    bool m_enabled = true;
    bool m_physicsParticles = false;
    bool m_started = false;
    std::unique_ptr<PFXWeatherGrid> m_rainGrid;
    std::unique_ptr<PFXWeatherGrid> m_snowGrid;
    WorldCoordinate::CellPair m_renderOrigin{0, 0};
};
