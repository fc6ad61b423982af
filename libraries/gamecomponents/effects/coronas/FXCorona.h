#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderclient/ClientTexture.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"
#include "ui/ResourceHandle.h"

#include <cstdint>

class EnvironmentWorld;
class HolvarAssetAccessor;

class FXCorona;

// Orders counted coronas by address.
struct FXCoronaOrder
{
    bool operator()(const CXAutoReference<FXCorona>& a, const CXAutoReference<FXCorona>& b) const;
};

// How an owner sets a corona up (a scenery mesh from its "corona" effect).
struct FXCoronaParams
{
    static constexpr uint8_t kTwoSided = 1;
    static constexpr uint8_t kDirectional = 2;
    static constexpr uint8_t kDistanceFade = 4;

    float maximumIntensity = 1.0f;
    float maximumDistance = -1.0f; // below 0: no limit
    float minimumDistance = -1.0f;
    float objectSize = 0.1f;
    float maximumSizeMultiplier = 2.0f;
    float multiplyDistance = 60.0f;
    float frequency = 0.0f; // flicker, Hz
    float waveShift = 0.0f;
    float gain = 1.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    uint8_t flags = 0;
};

// A glow sprite at a point of the world (the sun, signal lamps, vehicle
// lights, scenery corona effects): an attachment point its owner hangs under
// a mesh's point, with a texture, colour, size and brightness that fades in
// and out within 0.2 s by distance limits and viewing direction, and an
// optional flicker. Counted: the owner and the corona manager hold it. The
// owner sets it up (which posts its registration), takes it off its parent
// point before that point goes, and posts its unregistration when done.
// Owners change colour, size and the enabled flag between frames; the
// manager's update runs Update on the world-state thread.
class FXCorona : public W2AttachmentPoint, public DynamicReferenceCount
{
public:
    static constexpr uint8_t kDirectional = 0x1;
    static constexpr uint8_t kDistanceFade = 0x2;
    static constexpr uint8_t kEnabled = 0x8;
    static constexpr uint8_t kVisible = 0x10;

    static CXAutoReference<FXCorona> Create(EnvironmentWorld& world);
    // A texture file of an asset (signals): build is the asset's build x 100.
    static CXAutoReference<FXCorona> CreateFromFile(HolvarAssetAccessor* accessor, const CXString& file,
                                                    EnvironmentWorld& world, int32_t build);
    // Sharing an owner's texture holder (vehicle lights).
    static CXAutoReference<FXCorona> CreateSharing(const ResourceHandle& texture, EnvironmentWorld& world);
    // A texture asset, looked up at registration (scenery "texture-kuid").
    static CXAutoReference<FXCorona> CreateFromTextureKUID(const KUID& texture, EnvironmentWorld& world);
    // Entry index of a texture-group asset (the sun uses entry 2); null when
    // the asset is missing.
    static CXAutoReference<FXCorona> CreateFromTextureGroup(const KUID& group, int32_t index, EnvironmentWorld& world);
    ~FXCorona() override;

    void Setup(const FXCoronaParams& params);
    // The texture on the render client (made once; the manager's thread).
    CXAutoReference<ClientTexture> Init();
    void SetTexture(const KUID& texture);
    void ReleaseTextureInstance();
    // Camera position (relative to the render origin), orientation, forward.
    void Update(float dt, const Zel::Vector3& camera, const Zel::Quaternion& cameraOrientation,
                const Zel::Vector3& forward);

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    // As a point, a corona is visible while its own fade shows it.
    bool IsVisible() const override { return (flags & kVisible) != 0; }
    ClientTexture* GetTextureInstance() const { return m_instance.Get(); }
    const ResourceHandle& GetTextureHolder() const { return m_texture; }
    EnvironmentWorld& GetWorld() const { return *m_world; }

    float intensity = 0.0f;
    float maximumIntensity = 1.0f;
    float maximumDistanceSquared = -1.0f;
    float minimumDistanceSquared = -1.0f;
    float frequency = 0.0f;
    float waveShift = 0.0f;
    float gain = 1.0f;
    uint8_t twoSided = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    uint8_t flags = kEnabled;
    float currentColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float objectSize = 0.1f;
    float multiplyDistance = 60.0f;
    float maximumSizeMultiplier = 2.0f;
    float drawnPosition[3] = {0.0f, 0.0f, 0.0f};

private:
    explicit FXCorona(EnvironmentWorld& world) : m_world(&world) {}

    ResourceHandle m_texture;
    KUID m_textureKUID;
    EnvironmentWorld* m_world;
    CXAutoReference<ClientTexture> m_instance;
};
