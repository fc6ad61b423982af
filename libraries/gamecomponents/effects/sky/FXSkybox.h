#pragma once

#include "kuid/KUID.h"
#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "nodes/ClientGeometryNode.h"
#include "origin/W2RenderOriginObserver.h"
#include "spec/SpecReference.h"
#include "ui/ResourceHandle.h"

#include <cstdint>

class FXEnvironmental;

// The sky of a world: a low dome of three rings carrying the sky gradient
// and the drifting clouds, a skirt closing the view toward the ground, and
// a ring of star sprites shown at night, all centred 50 m above the camera
// focus. The environment owns it and feeds it the cloud and night factors,
// the sky colours and the environment asset whose spec gives the three sky
// textures; the server's materials "SkyDome", "SkyBoxBase" and "SkyBoxStars"
// shade it. The geometry is built once, and only for a world with a scene.
//
//   dome    25 vertices, 120 indices: zenith (0, 0, 25), rings of 8 at radius
//           200 (z 40), 400 (z 10) and 1000 (z -60)
//   skirt   16 vertices, 66 indices: the outer ring down to z -1000, closed
//   stars   two chunks of 18 sprites (108 vertices each)
// Every vertex is "S0_P3fC01CT02f" (position, packed colour as ring weights, uv).
class FXSkybox : public W2RenderOriginObserver
{
public:
    static constexpr uint32_t kNodeFlags = 0xD01;
    static constexpr float kLift = 50.0f;

    explicit FXSkybox(FXEnvironmental& environment);
    ~FXSkybox() override;

    void UpdateInFence(float dt, uint32_t frame);
    void OnRenderOriginMoved(const Zel::Vector3& shift) override;
    void SetCloudFactor(float factor);
    void SetNightFactor(float night);
    void SetSkyColours(const float* top, const float* middle);
    void UpdateTextures(float dt, uint32_t frame);
    void Reposition();

    ClientGeometryNode* GetDome() const { return m_dome.Get(); }
    ClientGeometryNode* GetSkirt() const { return m_skirt.Get(); }
    ClientGeometryNode* GetStars() const { return m_stars.Get(); }
    ClientMaterial* GetDomeMaterial() const { return m_domeMaterial.Get(); }
    ClientMaterial* GetStarMaterial(int i) const { return m_starMaterials[i].Get(); }
    // The stars' intensity last sent.
    float GetStarsIntensity() const { return m_starsIntensity; }
    bool IsDay() const { return m_day != 0; }
    const float (&GetTextureOffset() const)[2] { return m_offset; }
    const SpecReference& GetEnvironmentSpec() const { return m_spec; }

private:
    void Build();
    void SendTextureOffset();

    FXEnvironmental* m_environment;
    SpecReference m_spec;
    ResourceHandle m_textures[3];
    SpecReference m_skyTextures[3];
    CXAutoReference<ClientGeometryNode> m_dome;
    CXAutoReference<ClientGeometryNode> m_skirt;
    CXAutoReference<ClientGeometryNode> m_stars;
    CXAutoReference<ClientMaterial> m_starMaterials[2];
    float m_starsIntensity = 0.0f;
    CXAutoReference<ClientMaterial> m_domeMaterial;
    CXAutoReference<ClientMaterial> m_skirtMaterial;
    float m_top[4] = {1, 1, 1, 1};
    float m_middle[4] = {1, 1, 1, 1};
    float m_focus[2] = {0, 0};
    float m_offsetBase[2] = {0.5f, 0.5f};
    float m_offset[2] = {0.5f, 0.5f};
    float m_cloud = 0.0f;
    float m_night = 0.0f;
    uint8_t m_day = 1;
};
