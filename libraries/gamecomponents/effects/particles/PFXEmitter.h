#pragma once

#include "PFXParticle.h"
#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "math/ZelQuaternion.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "system/CXRandomGenerator.h"

#include <cstdint>
#include <memory>
#include <vector>

class PFXChunk;
class PFXManager;

// The attachment point an emitter follows, safe to read from the physics
// thread while its owner moves it.
class PFXAttachment
{
public:
    virtual ~PFXAttachment() = default;
    // The transform at the given render frame; false leaves the outputs.
    virtual bool GetTransform(uint32_t renderFrame, WorldCoordinate& position, Zel::Quaternion& orientation,
                              bool& visible) = 0;
};

// A terrain collision volume: the ground a chunk's particles may touch.
// Ground queries may come from the physics thread at any time.
class PFXTerrainVolume : public DynamicReferenceCount
{
public:
    virtual uint64_t GetId() const = 0;
    // The box the volume covers; a chunk is served by a volume whose box
    // contains its query box in x and y.
    virtual WorldBox GetBox() const = 0;
    // Ground height (absolute z) and surface normal at the point; false
    // where the volume has no ground.
    virtual bool GetGround(const WorldCoordinate& point, float& height, float normal[3]) const = 0;
};

// The base of every particle source: decides each frame how many particles
// to release, fills their records and hands them to the chunk its manager
// gives it, then ages, moves and ground-tests them each frame. By itself it
// emits white particles of 1 to 2 m flying out along its local z axis at 10
// to 50 m/s, living 10 s; the kinds override the virtual steps.
//
// Runs only inside the particle manager's passes and commands, under the
// manager's lock; it has no lock of its own.
class PFXEmitter : public DynamicReferenceCount
{
public:
    // Collision bits.
    static constexpr uint32_t kCollideGround = 1;
    static constexpr uint32_t kCollideStatic = 2;
    static constexpr uint32_t kCollideDynamic = 4;
    // Flag bits.
    static constexpr uint8_t kPhysicsDriven = 1;
    static constexpr uint8_t kDieOnGround = 2;
    static constexpr uint8_t kOwnSpace = 4;

    // The built-in particle texture.
    static constexpr KUID kDefaultTexture = KUID(-1, 6329, 127);

    // Takes the attachment point (may be null); copies its transform.
    PFXEmitter(PFXManager* manager, std::unique_ptr<PFXAttachment> attachment, uint64_t id);
    ~PFXEmitter() override;

    void UpdateTransform(float dt);
    void Tick(float dt);
    // Moves an emitter without an attachment point; an own-space emitter
    // carries its chunk (and every particle in it) along.
    void SetPosition(const WorldCoordinate& position);
    // Adds one filled record, pre-aged by timeOffset; takes a new chunk into
    // the slot when the one there is full (rebasing the emission point).
    void SpawnParticle(float timeOffset, PFXChunk*& slot, PFXParticle& record, float emissionPoint[3]);
    // Ages, moves and ground-tests the chunk's particles; removes the dead.
    void UpdateParticles(std::vector<PFXParticle>& particles, float dt, PFXChunk* chunk);
    void CollideWithGround(PFXParticle& particle);
    // With physics particles: physics-driven exactly when static or dynamic
    // collision is asked for; without, those collisions are dropped.
    void RefreshPhysicsFlag();

    virtual uint64_t GetSpecID() const { return 0; }
    virtual float GetMaxParticleSize() const { return 1.0f; }
    // Whole particles due this frame; the fraction carries to the next.
    virtual int32_t GetEmitCount(float dt);
    virtual void Emit(float dt, int32_t count, PFXChunk* chunk);
    virtual void PreUpdateParticles(std::vector<PFXParticle>& particles) { (void)particles; }
    virtual void IntegrateParticle(float dt, float inverseDt, float dtSquared, PFXParticle& particle, bool force);

    // The emitter's position relative to a chunk's origin, in metres.
    void PositionRelativeTo(const WorldCoordinate& origin, float out[3]) const;
    // The emission point relative to the chunk (p) and the offset turned by
    // the orientation (o); the first emission since a cut starts its path
    // there.
    void BeginEmission(const WorldCoordinate& chunkOrigin, float p[3], float o[3]);

    WorldCoordinate position;
    Zel::Quaternion orientation;
    PFXManager* manager = nullptr;
    float offset[3] = {0, 0, 0};
    bool enabled = true;
    bool visible = true;
    float rate = 100;
    float rateCarry = 0;
    float accelZ = -9.81f;
    float ownTime = 0;
    double creationTime = 0;
    uint32_t faceMode = 0x101;
    KUID textureKUID = kDefaultTexture;
    uint32_t collisionFlags = kCollideGround | kCollideStatic;
    uint8_t flags = kPhysicsDriven;
    PFXChunk* chunk = nullptr;
    float restitution = 0.6f;
    float tangentialKeep = 0.9f;
    float velocityEstimate[3] = {0, 0, 0};
    WorldCoordinate previousPosition;
    float lastSpawnPosition[3] = {0, 0, 0};
    bool firstEmission = true;
    uint64_t id = 0;
    // What its particles' random parts draw from: seeded from where the
    // emitter first stands, not the clock, so the same drive emits the same
    // particles whatever other threads draw meanwhile.
    CXRandomGenerator random;

protected:
    std::unique_ptr<PFXAttachment> m_attachment;
};

// Seconds of the global clock.
double PFXClockSeconds();
