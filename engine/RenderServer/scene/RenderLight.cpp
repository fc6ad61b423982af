/*
 * Finds which scene nodes each local light reaches and records the answer as one row of bits per
 * light. Update gathers the lights, takes a table from a pool and sets a bit for every eligible
 * node within a light's radius. When a table's last reference goes, Destroy hands it back to the
 * pool through RecycleData. Tables keep a plain pointer to their manager, so the manager has to
 * outlive those in use.
 */
#include "scene/RenderLight.h"
#include "manager/ServerBinding.h"

#include "scene/RenderScene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace E2 {

namespace {

// Unlocks on leaving the scope, which also covers the early return in RecycleData.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

} // namespace

// --- light ---

RenderLight::RenderLight() : RenderParentableNode(kNodeLight)
{
    SetDebugColour(0.1f, 0.6f, 0.1f, 0.6f);
}

// The direction is not worked out here, only marked stale; GetWorldDirection computes it when next
// asked.
void RenderLight::SetOrientation(const Quaternion& orientation)
{
    RenderParentableNode::SetOrientation(orientation);
    m_directionDirty = 1;
}

void RenderLight::SetTransform(const Vector3& position, const Quaternion& orientation)
{
    RenderParentableNode::SetTransform(position, orientation);
    m_directionDirty = 1;
}

void RenderLight::OnParentMoved(int32_t code)
{
    if ((code & 2) && m_type == 1)
        m_directionDirty = 1;
}

void RenderLight::SetColour(const float colour[4])
{
    std::copy(colour, colour + 4, m_colour);
}

void RenderLight::SetCone(float angle, float value)
{
    // Clamping comes before the cosine, so an angle of 90 degrees is stored as 0.5, the cosine of
    // 60, and a negative one as 1.
    angle = angle <= 0.0f ? 0.0f : std::min(angle, kMaxConeAngle);
    m_coneCosine = std::cos(angle);
    m_coneValue = value <= 0.0f ? 0.0f : std::min(value, kMaxConeValue);
}

float RenderLight::GetRadius() const
{
    // Solves intensity / r² = 0.1 for r: an intensity of 10 reaches 10 units and 1 reaches about
    // 3.16.
    return std::sqrt(m_intensity / kFalloffLevel);
}

const Vector3& RenderLight::GetWorldDirection()
{
    if (m_directionDirty) {
        Quaternion q;
        GetWorldOrientation(q);
        // The third axis of the rotation, written out for a unit quaternion; the identity gives
        // (0, 0, 1).
        m_direction =
            Vector3{2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y)};
        m_directionDirty = 0;
    }
    return m_direction;
}

// --- light data ---

uint32_t LightObjectData::RowBytes(int32_t nodes)
{
    // The 16 bytes are the row's header, and the rest covers the bits in whole 32-bit words. For
    // 33 nodes that is 8 + 16 = 24; for 1 node it is 4 + 16 = 20, rounded up to 24.
    const uint64_t raw = ((uint64_t(std::max(nodes, 0)) + 31) >> 3) + 16;
    return static_cast<uint32_t>((raw + 7) & ~uint64_t{7});
}

void LightObjectData::Shape(int32_t lights, int32_t nodes)
{
    const uint32_t row = RowBytes(nodes);
    const size_t needed = size_t(std::max(lights, 0)) * row;
    // Storage is resized only when it is too small or more than twice what is needed: 240 bytes
    // are kept for a need of 144 but cut to 96 for a need of 96. The stored length can therefore
    // exceed the rows in use. Both branches clear old bits.
    if (needed > m_storage.size() || needed < m_storage.size() / 2)
        m_storage.assign(needed, 0);
    else
        std::fill(m_storage.begin(), m_storage.end(), 0);
    m_lights = lights;
    m_nodes = nodes;
    // Each header holds an absolute pointer into m_storage, so headers are written after the
    // storage has its final size. Resizing it later without rewriting them would leave the
    // pointers dangling.
    for (int32_t i = 0; i < lights; ++i) {
        RowHeader header{nodes, 0, reinterpret_cast<uint32_t*>(m_storage.data() + size_t(i) * row + 16)};
        std::memcpy(m_storage.data() + size_t(i) * row, &header, sizeof header);
    }
}

const LightObjectData::RowHeader* LightObjectData::Row(int32_t light) const
{
    if (light < 0 || light >= m_lights)
        return nullptr;
    return reinterpret_cast<const RowHeader*>(m_storage.data() + size_t(light) * RowBytes(m_nodes));
}

bool LightObjectData::Test(int32_t light, int32_t node) const
{
    const RowHeader* row = Row(light);
    if (!row || node < 0 || node >= m_nodes)
        return false;
    // The upper part of the index picks the word and the low five bits the bit: node 37 is bit 5
    // of word 1.
    return (row->bits[node >> 5] >> (node & 31)) & 1u;
}

// An index out of range is ignored, so nothing is written outside the row.
void LightObjectData::Set(int32_t light, int32_t node)
{
    const RowHeader* row = Row(light);
    if (!row || node < 0 || node >= m_nodes)
        return;
    row->bits[node >> 5] |= 1u << (node & 31);
}

void LightObjectData::Destroy()
{
    if (m_owner)
        m_owner->RecycleData(this);
    else
        delete this;
}

// --- manager ---

RenderLightManager::RenderLightManager() = default;

RenderLightManager::~RenderLightManager()
{
    // Withdrawn before the pool is emptied, so that GetPublished stops handing out a manager that
    // is going away.
    ServerBinding::Withdraw(ServerBinding::kLightManager, this);
    Hold hold(m_lock);
    m_closing = true;
    // Pooled tables have no references left and are deleted directly; going through Destroy would
    // put them back in the pool.
    for (LightObjectData* data : m_pool)
        delete data;
    m_pool.clear();
}

RenderLightManager* RenderLightManager::GetPublished()
{
    return static_cast<RenderLightManager*>(ServerBinding::Published(ServerBinding::kLightManager));
}

void RenderLightManager::Publish(RenderLightManager* manager)
{
    ServerBinding::Publish(ServerBinding::kLightManager, manager);
}

LightObjectData* RenderLightManager::AcquireData(int32_t lights, int32_t nodes)
{
    LightObjectData* data = nullptr;
    {
        // The lock covers only the pool. Shaping happens outside it, on a table no other caller
        // can reach yet.
        Hold hold(m_lock);
        if (!m_pool.empty()) {
            data = m_pool.back();
            m_pool.pop_back();
        }
    }
    if (!data) {
        data = new LightObjectData();
        // Set once; the owner stays with the table each time it is reused.
        data->m_owner = this;
    } else {
        data->AddRef(); // back from 0 to 1
    }
    data->Shape(lights, nodes);
    return data;
}

void RenderLightManager::RecycleData(LightObjectData* data)
{
    Hold hold(m_lock);
    if (m_closing) {
        delete data;
        return;
    }
    m_pool.push_back(data);
}

size_t RenderLightManager::GetPooledCount() const
{
    Hold hold(m_lock);
    return m_pool.size();
}

// A light's position in this list is its row number in the table. Disabled lights are kept in the
// list, and Update leaves their rows empty.
std::vector<RenderLightManager::LightRow> RenderLightManager::GatherLights(RenderScene* scene)
{
    std::vector<LightRow> lights;
    if (!scene)
        return lights;
    for (uint32_t c = 0; c < scene->GetCarrierCount(); ++c) {
        RenderSceneNode* carrier = scene->GetCarrier(c);
        auto* multi = dynamic_cast<RenderMultiNode*>(carrier);
        if (!carrier->IsEnabled() || !(carrier->GetSceneFlags() & kSceneLightCarrier) || !multi)
            continue;
        for (RenderParentableNode* child : multi->GetChildren())
            if (child->IsNodeType(kNodeLight))
                lights.push_back(LightRow{static_cast<RenderLight*>(child), carrier});
    }
    return lights;
}

LightObjectData* RenderLightManager::Update(RenderScene* scene)
{
    if (!scene || scene->GetCarrierCount() == 0)
        return nullptr;
    const std::vector<LightRow> lights = GatherLights(scene);
    const uint32_t count = scene->GetNodeCount();
    if (count == 0)
        return nullptr;
    // A scene with nodes but no lights gets a table of zero rows here, not null.
    LightObjectData* data = AcquireData(static_cast<int32_t>(lights.size()), static_cast<int32_t>(count));
    for (size_t i = 0; i < lights.size(); ++i) {
        RenderLight* light = lights[i].light;
        // Skipping a light leaves its row all zero, so the later rows keep their numbers.
        if (!light->IsEnabled() || light->GetIntensity() < RenderLight::kMinIntensity)
            continue;
        if (light->GetType() != 0 && light->GetType() != 1)
            continue;
        Vector3 centre;
        light->GetWorldPosition(centre);
        const float radius = light->GetRadius();
        for (uint32_t n = 0; n < count; ++n) {
            RenderSceneNode* node = scene->GetNode(n);
            const uint32_t flags = node->GetSceneFlags();
            // The carrier is left out of the reach of its own lights, and a node must share at
            // least one mask bit with the light.
            if (!node->IsEnabled() || !(flags & kSceneReceivesLight) || (flags & kSceneExcludedFromLights) ||
                !(node->GetLightMask() & light->GetLightMask()) || node == lights[i].carrier)
                continue;
            // Squared distances avoid a square root per node, and a node exactly at the radius
            // counts as reached. The cone is not considered. The bit set is the node's scene
            // index, not the loop counter.
            if (DistanceSquared(node->GetWorldBounds(), centre) <= radius * radius)
                data->Set(static_cast<int32_t>(i), node->GetSceneIndex());
        }
    }
    return data;
}

} // namespace E2
