#pragma once

#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "renderables/W2AttachmentPoint.h"

#include <cstdint>

class ClientMesh;
class W2Renderable;

// The fire of a steam locomotive's firebox in the cab: the flames, the
// coal bed and the glow get materials of their own; the flames' and the
// glow's emissive colour pulses with the fire's intensity and the coal's
// texture steps through eight frames as the fire grows. The cab's firebox
// control owns it, hands it its meshes, sets intensity and flicker phase
// and updates it every frame, all on the world-state thread.
class FireBox : public W2AttachmentPoint
{
public:
    static constexpr int32_t kCoalFrames = 8;
    static constexpr float kPulseRate = 2.25f;

    FireBox();
    ~FireBox() override;

    // False (nothing logged) when already initialised or when a mesh does
    // not meet its requirements; materials set up before the failing one
    // stay replaced.
    bool Init(W2Renderable* main, W2Renderable* fire, W2Renderable* coal, W2Renderable* glow);
    void SetEmissive(const float colour[4]);
    void Update(float dt);

    // Clamped to 0 .. 1.
    void SetIntensity(float intensity);
    void SetPhase(float radians) { m_phase = radians; }

    bool IsInitialised() const { return m_initialised != 0; }
    float GetIntensity() const { return m_intensity; }
    float GetPulse() const { return m_pulse; }
    int32_t GetCoalFrame() const { return m_coalFrame; }
    const float* GetColourA() const { return m_colourA; }
    const float* GetEmissive() const { return m_emissive; }
    ClientMaterial* GetFireMaterial() const { return m_fireMaterial.Get(); }
    ClientMaterial* GetCoalMaterial() const { return m_coalMaterial.Get(); }
    ClientMaterial* GetGlowMaterial() const { return m_glowMaterial.Get(); }

private:
    enum class Part
    {
        kFire,
        kCoal,
        kGlow,
    };
    bool SetUp(Part part, W2Renderable* renderable);

    uint8_t m_initialised = 0;
    float m_phase = 0.0f;
    float m_intensity = 0.0f;
    W2Renderable* m_main = nullptr;
    W2Renderable* m_fire = nullptr;
    W2Renderable* m_coal = nullptr;
    W2Renderable* m_glow = nullptr;
    float m_colourA[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    float m_colourB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_pulse = 0.0f;
    int32_t m_coalFrame = 0;
    float m_emissive[4] = {0, 0, 0, 0};
    CXAutoReference<ClientMaterial> m_fireMaterial;
    CXAutoReference<ClientMaterial> m_glowMaterial;
    CXAutoReference<ClientMaterial> m_coalMaterial;
};
