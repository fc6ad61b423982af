#pragma once

#include "scene/RenderNode.h"
#include "sync/ZelCriticalSection.h"

#include <cstdint>
#include <vector>

namespace E2 {

class RenderScene;
class SceneView;

// A local light hung under a light-carrying multi-node.
class RenderLight : public RenderParentableNode
{
public:
    static constexpr float kMaxConeAngle = 1.0471976f; // 60 degrees
    static constexpr float kMaxConeValue = 60.0f;
    static constexpr float kFalloffLevel = 0.1f;
    static constexpr float kMinIntensity = 0.01f;

    RenderLight();

    bool IsNodeType(int32_t type) const override { return type == kNodeLight || type == kNodeParentable; }
    void SetOrientation(const Quaternion& orientation) override;
    void SetTransform(const Vector3& position, const Quaternion& orientation) override;
    void OnParentMoved(int32_t code) override;

    void SetType(int32_t type) { m_type = type; }
    void SetColour(const float colour[4]);
    void SetIntensity(float intensity) { m_intensity = intensity; }
    // The angle is clamped to 0..60 degrees and stored as its cosine; the
    // value to 0..60.
    void SetCone(float angle, float value);
    // Where an inverse-square falloff drops to 0.1.
    float GetRadius() const;

    int32_t GetType() const { return m_type; }
    const float* GetColour() const { return m_colour; }
    float GetIntensity() const { return m_intensity; }
    float GetConeCosine() const { return m_coneCosine; }
    float GetConeValue() const { return m_coneValue; }
    bool IsDirectionDirty() const { return m_directionDirty != 0; }
    // The local +Z axis in world space (the draw side's cache).
    const Vector3& GetWorldDirection();

private:
    int32_t m_type = 0;
    float m_colour[4] = {1.0f, 0.4f, 0.4f, 1.0f};
    Vector3 m_direction{0, 0, 1};
    uint8_t m_directionDirty = 1;
    float m_intensity = 1.0f;
    float m_coneCosine = 0.965f;
    float m_coneValue = 10.0f;
};

class RenderLightManager;

// One bit set per light over a scene's indices. Rows are 8-byte aligned so
// that each row's header pointer is naturally aligned.
class LightObjectData : public Zel::ReferenceCount
{
public:
    struct RowHeader
    {
        int32_t nodeCount;
        int32_t reserved;
        uint32_t* bits;
    };
    static_assert(sizeof(RowHeader) == 16, "a row header is 16 bytes");

    // ((nodes + 31) >> 3) + 16, rounded up to 8.
    static uint32_t RowBytes(int32_t nodes);

    int32_t GetLightCount() const { return m_lights; }
    int32_t GetNodeCount() const { return m_nodes; }
    uint32_t GetStorageLength() const { return static_cast<uint32_t>(m_storage.size()); }
    const RowHeader* Row(int32_t light) const;
    bool Test(int32_t light, int32_t node) const;
    void Set(int32_t light, int32_t node);
    const uint8_t* GetStorage() const { return m_storage.data(); }

private:
    friend class RenderLightManager;
    void Destroy() override;
    void Shape(int32_t lights, int32_t nodes);

    RenderLightManager* m_owner = nullptr;
    std::vector<uint8_t> m_storage;
    int32_t m_lights = 0;
    int32_t m_nodes = 0;
};

// Works out once per frame and view which members each light of the view's
// scene reaches. Its data objects are pooled; the pool lock is a leaf lock.
class RenderLightManager
{
public:
    RenderLightManager();
    ~RenderLightManager();
    RenderLightManager(const RenderLightManager&) = delete;
    RenderLightManager& operator=(const RenderLightManager&) = delete;

    static RenderLightManager* GetPublished();
    static void Publish(RenderLightManager* manager);

    // The scene's light data for one frame (one reference for the caller), or
    // null when the scene has no carriers, no lights or no members.
    LightObjectData* Update(RenderScene* scene);
    LightObjectData* AcquireData(int32_t lights, int32_t nodes);
    size_t GetPooledCount() const;

    // The lights in row order: each carrier, then its children newest first.
    struct LightRow
    {
        RenderLight* light;
        RenderSceneNode* carrier;
    };
    static std::vector<LightRow> GatherLights(RenderScene* scene);

private:
    friend class LightObjectData;
    void RecycleData(LightObjectData* data);

    mutable Zel::CriticalSection m_lock{"RenderLightManager"};
    std::vector<LightObjectData*> m_pool;
    bool m_closing = false;
};

} // namespace E2
