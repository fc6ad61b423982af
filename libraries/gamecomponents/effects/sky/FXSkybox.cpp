/*
 * Builds the sky as three scene nodes (a dome, a skirt that closes it below and two layers of
 * stars) and keeps them centred on the world's focus point. The constructor makes the materials
 * first and the nodes only if there is a client scene, so the colour and factor setters work
 * without one. Every fenced update moves the nodes and scrolls the dome's textures, while the
 * setters pass values on as material parameters. UpdateTextures follows the environment id held by
 * the owner and swaps the dome's three textures when that id changes.
 */
#include "sky/FXSkybox.h"

#include "environment/FXEnvironmental.h"
#include "interface/VertexDecl.h"
#include "kinds/SpecKinds.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientScene.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace fxskybox {

constexpr float kPi = 3.14159265358979f;

struct Names
{
    Zel::PString cloudFactor{"cloudFactor"}, nightFactor{"nightFactor"}, skyColorTop{"skyColorTop"},
        skyColorMid{"skyColorMid"}, txOffset{"txOffset"}, starsIntensity{"starsIntensity"}, texture0{"texture0"},
        basic{"skyBasicTex"}, storm{"skyStormTex"}, night{"skyNightTex"};
};

const Names& Interned()
{
    // Built on first use and then shared, so the names are not made again for each parameter sent.
    static const Names names;
    return names;
}

// The packed vertex colour: each component held to 0..1, times 255; red lowest.
uint32_t Pack(float r, float g, float b, float a)
{
    // Written as "v > 0" so that a NaN also falls to 0. The fraction is cut off, not rounded: 0.5
    // gives 127.
    const auto byte = [](float v) { return uint32_t(v > 0.0f ? (v < 1.0f ? v : 1.0f) * 255.0f : 0.0f); };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

struct Geometry
{
    std::vector<VertexP3fC01CT02f> vertices;
    std::vector<uint16_t> indices;
    void Triangle(int a, int b, int c)
    {
        indices.push_back(uint16_t(a));
        indices.push_back(uint16_t(b));
        indices.push_back(uint16_t(c));
    }
};

// A centre vertex and three rings of eight, 25 vertices and 40 triangles. The vertex colours carry
// one channel per ring: red on the inner, green on the middle, blue on the outer ring and also on
// the centre.
Geometry Dome()
{
    Geometry g;
    g.vertices.emplace_back(0.0f, 0.0f, 25.0f, Pack(0, 0, 1, 0), 0.0f, 0.0f);
    struct Ring
    {
        float radius, z, uv;
        uint32_t colour;
    };
    const Ring rings[] = {
        {200, 40, 0.2f, Pack(1, 0, 0, 0)}, {400, 10, 0.6f, Pack(0, 1, 0, 0)}, {1000, -60, 1.5f, Pack(0, 0, 1, 0)}};
    // Keeps the centre as vertex 0 and appends 24 blanks for the rings to overwrite.
    g.vertices.resize(25, VertexP3fC01CT02f(0, 0, 0, 0, 0, 0));
    for (int ring = 0; ring < 3; ++ring)
        for (int i = 1; i <= 8; ++i) {
            // Steps of 45 degrees. Ring 1 with i = 3 is vertex 11, at 90 degrees: (0, 400, 10),
            // with texture coordinates (0, 0.6).
            const float a = float(i - 1) * kPi / 4.0f;
            const Ring& r = rings[ring];
            g.vertices[size_t(i + 8 * ring)] = VertexP3fC01CT02f(r.radius * std::cos(a), r.radius * std::sin(a), r.z,
                                                                 r.colour, r.uv * std::cos(a), r.uv * std::sin(a));
        }
    // The cap around the centre. After vertex 8 the ring closes back to 1, not 9, which is already
    // the next ring. Triangles wind counter-clockwise seen from below, inside the dome.
    for (int i = 1; i <= 8; ++i) {
        const int n = i == 8 ? 1 : i + 1;
        g.Triangle(0, n, i);
    }
    for (int i = 1; i <= 8; ++i) {
        // n is the neighbour on the inner ring and m the one outside it. For i = 8 that gives n =
        // 1 and m = 9, closing the band with the vertices 8, 1, 9 and 16.
        const int n = i == 8 ? 1 : i + 1, m = n + 8;
        g.Triangle(i, m, i + 8);
        g.Triangle(i, n, m);
    }
    for (int i = 1; i <= 8; ++i) {
        // The same band one ring further out: i = 8 joins the vertices 16, 9, 17 and 24.
        const int n = i == 8 ? 1 : i + 1, m = n + 8, l = n + 16;
        g.Triangle(i + 8, l, i + 16);
        g.Triangle(i + 8, m, l);
    }
    return g;
}

// A wall from the dome's rim down to -1000, plus a floor. The upper ring repeats the dome's outer
// ring in radius, height, angles and colour, so the two meet without a gap.
Geometry Skirt()
{
    Geometry g;
    g.vertices.resize(16, VertexP3fC01CT02f(0, 0, 0, 0, 0, 0));
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * kPi / 4.0f;
        const uint32_t c = Pack(0, 0, 1, 0);
        g.vertices[size_t(i)] = VertexP3fC01CT02f(1000 * std::cos(a), 1000 * std::sin(a), -60, c, 0, 0);
        g.vertices[size_t(i + 8)] = VertexP3fC01CT02f(1000 * std::cos(a), 1000 * std::sin(a), -1000, c, 0, 0);
    }
    for (int i = 0; i < 8; ++i) {
        // Vertices count from 0 here, so the remainder closes the ring: 7 is followed by 0.
        const int n = (i + 1) % 8;
        g.Triangle(i, n, i + 8);
        g.Triangle(n, n + 8, i + 8);
    }
    // The floor is a fan from vertex 8; six triangles, (8, 9, 10) to (8, 14, 15), cover the
    // octagon.
    for (int j = 0; j < 6; ++j)
        g.Triangle(8, j + 9, j + 10);
    return g;
}

Geometry StarLayer(float rx, float ry, int step, int modulus)
{
    Geometry g;
    const uint32_t c = Pack(1, 0, 0, 0);
    int h = 0;
    for (int k = 0; k < 18; ++k) {
        const float a = float(k) * kPi / 10.0f;
        const float cx = rx * std::cos(a), cy = ry * std::sin(a);
        // Step and modulus scatter the heights in a fixed pattern. Step 4 with modulus 3 gives 65,
        // 75, 85 and repeats; step 3 with modulus 10 gives 65, 95, 125, 155, 85 and so on.
        const float z = float(h % modulus) * 10.0f + 65.0f;
        h += step;
        const float corners[6][4] = {{-35, -35, 0, 0}, {35, -35, 1, 0}, {35, 35, 1, 1},
                                     {-35, 35, 0, 1},  {35, -35, 1, 0}, {-35, -35, 0, 0}};
        for (const auto& p : corners)
            g.vertices.emplace_back(cx + p[0], cy + p[1], z, c, p[2], p[3]);
    }
    // No vertices are shared, so the indices just count up: 18 patches of 6 make 108, far below
    // the 16-bit limit.
    for (size_t i = 0; i < g.vertices.size(); ++i)
        g.indices.push_back(uint16_t(i));
    return g;
}

CXAutoReference<ClientChunk> MakeChunk(const Geometry& g)
{
    auto chunk = CXAutoReference<ClientChunk>::Adopt(new ClientChunk());
    // The data is copied into buffers that the chunk takes over, so the geometry may be a
    // temporary. The vertices go over byte for byte and must match the declaration passed below.
    const size_t vertexBytes = g.vertices.size() * sizeof(VertexP3fC01CT02f);
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[vertexBytes]);
    std::memcpy(vertices.get(), g.vertices.data(), vertexBytes);
    std::unique_ptr<uint8_t[]> indices(new uint8_t[g.indices.size() * 2]);
    std::memcpy(indices.get(), g.indices.data(), g.indices.size() * 2);
    chunk->SetVertexData(GetVertexDeclP3fC01CT02f(), g.vertices.size(), std::move(vertices));
    chunk->SetIndexData(g.indices.size(), std::move(indices));
    chunk->SetFlags(1);
    return chunk;
}

CXAutoReference<ClientMaterial> MakeMaterial(const char* type, const char* variant)
{
    auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(Zel::PString(type), Zel::PString(variant)));
    return material;
}

void SendFloat(ClientMaterial& material, const Zel::PString& name, int32_t type, const float* values)
{
    MaterialParameter p;
    p.type = type;
    // One value of the given type, not one float: the two-part texture offset goes out as type 2
    // with a count of 1.
    p.count = 1;
    p.value = values;
    material.SetParameter(name, p);
}

// Gives an empty reference when the spec is unset or is not a texture asset.
CXAutoReference<ClientTexture> TextureOf(const SpecReference& spec)
{
    auto* texture = spec.As<TextureAssetSpec>();
    return texture ? texture->GetTexture(0) : CXAutoReference<ClientTexture>();
}

} // namespace fxskybox

FXSkybox::FXSkybox(FXEnvironmental& environment)
    : W2RenderOriginObserver(environment.GetWorld().GetWorldThread(), environment.GetWorld().GetRenderOrigin()),
      m_environment(&environment)
{
    const int32_t ids[3] = {714, 715, 716};
    for (int i = 0; i < 3; ++i)
        GetSpecOfType<TextureSpec>(m_skyTextures[i], KUID(-1, ids[i], 127), 0);
    m_domeMaterial = fxskybox::MakeMaterial("SkyDome", "FXSkybox-SkyDome");
    m_skirtMaterial = fxskybox::MakeMaterial("SkyBoxBase", "FXSkybox-SkyBase");
    m_starMaterials[0] = fxskybox::MakeMaterial("SkyBoxStars", "FXSkyboxStar0");
    m_starMaterials[1] = fxskybox::MakeMaterial("SkyBoxStars", "FXSkyboxStar1");
    // Each override's one count passes to the material that takes it first.
    auto* sky = new E2::RenderIface::BlendOverride(0);
    sky->values[2] = 0;
    // Two materials share this override and each takes one count. Without the extra one, the
    // material released last would let go of an object already destroyed.
    sky->AddRef();
    m_domeMaterial->SetOverride(sky);
    m_skirtMaterial->SetOverride(sky);
    auto* stars = new E2::RenderIface::BlendOverride(0);
    stars->values[2] = 0;
    stars->values[3] = 7;
    stars->values[4] = 2;
    stars->AddRef();
    m_starMaterials[0]->SetOverride(stars);
    m_starMaterials[1]->SetOverride(stars);
    // Star material 0 takes texture 1 and material 1 takes texture 2, the ids 715 and 716. A spec
    // that was not found leaves its material without a texture.
    for (int i = 0; i < 2; ++i)
        if (m_skyTextures[i + 1])
            m_starMaterials[i]->SetTexture(fxskybox::Interned().texture0,
                                           fxskybox::TextureOf(m_skyTextures[i + 1]).Get());
    if (m_environment->GetWorld().GetClientScene())
        Build();
}

FXSkybox::~FXSkybox()
{
    if (ClientScene* scene = m_environment->GetWorld().GetClientScene())
        if (m_dome) {
            scene->RemoveNode(m_dome.Get());
            scene->RemoveNode(m_skirt.Get());
            scene->RemoveNode(m_stars.Get());
        }
}

// Requires a client scene. Nodes that already exist are kept, so a second call adds none twice.
void FXSkybox::Build()
{
    ClientScene* scene = m_environment->GetWorld().GetClientScene();
    // Makes one node of one mesh with a single level of detail. Chunks and materials are added in
    // pairs, so a chunk and its material have the same position in their lists.
    const auto node = [&](std::initializer_list<std::pair<fxskybox::Geometry, ClientMaterial*>> parts) {
        auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
        for (const auto& [geometry, material] : parts) {
            lod->AddChunk(fxskybox::MakeChunk(geometry).Get());
            lod->AddMaterial(material);
        }
        lod->CommitPendingData();
        auto mesh = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
        mesh->SetLODCount(1, false);
        // With the largest float as its range, the only level of detail serves at any distance.
        mesh->SetLOD(0, lod.Get(), FLT_MAX);
        auto geometry = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(mesh.Get()));
        geometry->SetNodeFlags(kNodeFlags);
        scene->AddNode(geometry.Get());
        return geometry;
    };
    if (!m_dome)
        m_dome = node({{fxskybox::Dome(), m_domeMaterial.Get()}});
    if (!m_skirt)
        m_skirt = node({{fxskybox::Skirt(), m_skirtMaterial.Get()}});
    if (!m_stars)
        m_stars = node({{fxskybox::StarLayer(500, 450, 4, 3), m_starMaterials[0].Get()},
                        {fxskybox::StarLayer(450, 500, 3, 10), m_starMaterials[1].Get()}});
    // The nodes have no position yet, so they are placed now instead of waiting for the next
    // update.
    Reposition();
}

void FXSkybox::Reposition()
{
    EnvironmentWorld& world = m_environment->GetWorld();
    const WorldCoordinate focus = world.GetFocusCoordinate();
    // Cells are subtracted as integers before scaling, which keeps precision far from the world's
    // zero. With the focus in cell 12 and the origin in cell 10 the sky sits two cells plus
    // focus.x away; the cast keeps the difference signed when the focus lies in a lower cell than
    // the origin.
    const WorldCoordinate::CellPair origin = world.GetRenderOriginCell();
    const Zel::Vector3 at{float(int32_t(focus.cellX) - origin.x) * WorldCoordinate::kCellSize + focus.x,
                          float(int32_t(focus.cellY) - origin.y) * WorldCoordinate::kCellSize + focus.y,
                          focus.z + kLift};
    for (ClientGeometryNode* node : {m_dome.Get(), m_skirt.Get(), m_stars.Get()})
        if (node)
            node->SetPosition(at);
    // Taken from the absolute cell, not relative to the render origin, so the texture does not
    // jump when the origin moves.
    m_focus[0] = float(focus.cellX) * WorldCoordinate::kCellSize + focus.x;
    m_focus[1] = float(focus.cellY) * WorldCoordinate::kCellSize + focus.y;
    SendTextureOffset();
}

void FXSkybox::SendTextureOffset()
{
    // 2500 units of movement shift the texture by 1; the drift gathered in m_offsetBase comes on
    // top.
    m_offset[0] = m_focus[0] * 0.0004f + m_offsetBase[0];
    m_offset[1] = m_focus[1] * 0.0004f + m_offsetBase[1];
    fxskybox::SendFloat(*m_domeMaterial, fxskybox::Interned().txOffset, 2, m_offset);
}

void FXSkybox::UpdateInFence(float dt, uint32_t /*frame*/)
{
    Reposition();
    // Added after Reposition has sent the offset, so this drift shows from the next update. It
    // reaches 1 once dt has summed to 200.
    m_offsetBase[1] += dt * 0.005f;
}

void FXSkybox::OnRenderOriginMoved(const Zel::Vector3& /*shift*/)
{
    // The shift is not needed, because the position is worked out afresh from the origin cell.
    // This relies on the world already reporting the new cell when observers are told.
    Reposition();
}

void FXSkybox::SetCloudFactor(float factor)
{
    if (factor == m_cloud)
        return;
    m_cloud = factor;
    fxskybox::SendFloat(*m_domeMaterial, fxskybox::Interned().cloudFactor, 0, &m_cloud);
}

void FXSkybox::SetNightFactor(float night)
{
    if (night == m_night)
        return;
    m_night = night;
    fxskybox::SendFloat(*m_domeMaterial, fxskybox::Interned().nightFactor, 0, &m_night);
    EnvironmentWorld& world = m_environment->GetWorld();
    // m_day remembers the last side of the threshold, so scripts get one message per crossing:
    // going from 0 to 0.02 posts "Night" once, 0.05 after that posts nothing, and falling back to
    // 0.01 posts "Day".
    if (night > 0.01f && m_day) {
        m_day = 0;
        world.PostScriptMessage("World", "Night");
    } else if (night <= 0.01f && !m_day) {
        m_day = 1;
        world.PostScriptMessage("World", "Day");
    }
    if (m_stars)
        m_stars->SetEnabled(night > 0.3f);
    if (night > 0.3f) {
        // Stars fade in from 0.3 to full at night 1, limited by the clear part of the sky. Night
        // 0.65 gives 0.5, but with clouds at 0.8 the limit is 0.2.
        const float intensity = std::min((night - 0.3f) / 0.7f, 1.0f - m_cloud);
        m_starsIntensity = intensity;
        for (auto& material : m_starMaterials)
            fxskybox::SendFloat(*material, fxskybox::Interned().starsIntensity, 0, &intensity);
    }
}

void FXSkybox::SetSkyColours(const float* top, const float* middle)
{
    // Copied into members first, so the parameters point at memory of this object and not at the
    // caller's arrays.
    std::memcpy(m_top, top, sizeof m_top);
    std::memcpy(m_middle, middle, sizeof m_middle);
    fxskybox::SendFloat(*m_domeMaterial, fxskybox::Interned().skyColorTop, 7, m_top);
    fxskybox::SendFloat(*m_domeMaterial, fxskybox::Interned().skyColorMid, 7, m_middle);
}

void FXSkybox::UpdateTextures(float /*dt*/, uint32_t /*frame*/)
{
    EnvironmentWorld& world = m_environment->GetWorld();
    if (!world.GetClientScene())
        return;
    // Runs on each call, so the usual case of an unchanged environment ends here.
    if (m_spec && m_spec->GetKUID() == m_environment->environment)
        return;
    if (m_spec)
        world.SetModified();
    // Looked up into a local, so a failed search leaves the current spec and textures in place.
    SpecReference found;
    GetSpecOfType<EnvironmentSpec>(found, m_environment->environment, 0);
    if (!found)
        GetSpecOfType<EnvironmentSpec>(found, KUID(-1, 8000, 127), 0);
    // If neither the requested id nor the fallback 8000 gives an environment asset, m_spec is
    // unchanged and a later call tries again.
    auto* sky = found.As<EnvironmentAssetSpec>();
    if (!sky)
        return;
    // Must come before the loop: the handles are made from m_spec, and it keeps alive the
    // resources pointed to below.
    m_spec = found;
    // Matched by position with the slots: normal goes to the basic texture, then storm and night.
    HolvarTextureResource* resources[3] = {&sky->GetNormal(), &sky->GetStorm(), &sky->GetNight()};
    const Zel::PString* slots[3] = {&fxskybox::Interned().basic, &fxskybox::Interned().storm,
                                    &fxskybox::Interned().night};
    for (int i = 0; i < 3; ++i) {
        m_textures[i] = ResourceHandle(m_spec, resources[i], false);
        m_domeMaterial->SetTexture(*slots[i], resources[i]->GetTexture(0).Get());
    }
    // Writes back the id really loaded. After a fallback the owner would otherwise still hold the
    // missing id, the check at the top would never match, and each call would load everything
    // again.
    m_environment->environment = m_spec->GetKUID();
}
