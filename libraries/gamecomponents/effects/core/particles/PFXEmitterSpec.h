#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/DynamicReferenceCount.h"
#include "spec/SpecReference.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

// The shared description of one particle effect, read once from its
// configuration container and afterwards only read by the emitters made
// from it (which hold it counted, so it outlives them). Kinds override
// Init and CreateEmitter.
class PFXEmitterSpec : public DynamicReferenceCount
{
public:
    // Face-mode bits of the emitters' particles.
    static constexpr uint32_t kFaceCamera = 1;
    static constexpr uint32_t kFaceMotion = 2;
    static constexpr uint32_t kFaceDown = 4;

    PFXEmitterSpec() = default;
    ~PFXEmitterSpec() override = default;

    // False leaves the spec unusable. The asset reference is given back
    // before returning either way.
    virtual bool Init(const TagContainer& container, SpecReference asset);

    uint64_t id = 0;
    uint32_t faceMode = 0x100;
    bool groundCollision = false;
    bool staticCollision = false;
    bool dynamicCollision = false;
    Zel::PString attachment;
};

// One smoke keyframe: where it starts in the cycle and what it emits.
struct PFXSmokeKeyframe
{
    float start = 0;
    float period = -1;
    float colour[4] = {1, 1, 1, 1};
    float endColour[4] = {1, 1, 1, 0};
    float rate = 4;
    float velocity = 1;
    float lifetime = 3;
    float minSize = 0;
    float maxSize = 3;
    float mass = 1;
    float massScale = 0.5f;
    float drag = 0.36f;
    float spring = 0.17f;
    float dampening = 0.02f;
    float physicsDelay = 0;
};

// A smoke effect: colours, cone, accelerations, its mode (time, time of
// day, animation, speed or a named variable) and its keyframes.
class PFXEmitterSmokeSpec : public PFXEmitterSpec
{
public:
    enum Mode : int32_t
    {
        kTime = 0,
        kAnim = 1,
        kSpeed = 2,
        kTimeOfDay = 3,
        kVariable = 5,
        kAnim2 = 7,
    };
    // The built-in smoke texture.
    static KUID DefaultTexture();

    // Fails when "attachment" is empty, when "start" is not ascending (or
    // not below 1 in the cyclic modes), or when a column's count fits
    // neither one value nor one per keyframe.
    bool Init(const TagContainer& container, SpecReference asset) override;

    int32_t chuffs = 2;
    int32_t mode = -1;
    Zel::PString modeText;
    KUID texture;
    float colour[4] = {1, 1, 1, 1};
    float endColour[4] = {1, 1, 1, 0};
    float cone[3] = {0.2f, 0.2f, 1.0f};
    float direction[3] = {0, 0, 1};
    float loop = -1;
    float loopDelay = 0;
    float loopAmount = 0;
    float scale = 1;
    float shift = 0;
    float maxRate = 20;
    float minRate = 0;
    bool enabled = false;
    bool steamPhysics = false;
    bool interpolate = false;
    float accelHorizontal = 0;
    float accelVertical = 0;
    float inheritVelocity = 0;
    float puffThreshold = 0.5f;
    float puffSelector = 1;
    std::vector<PFXSmokeKeyframe> keyframes;
};
