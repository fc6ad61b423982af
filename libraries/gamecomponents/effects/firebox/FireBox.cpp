/*
 * Drives the look of a fire box by giving its fire, coal and glow meshes materials of its own and
 * changing their parameters over time. Init checks the four renderables and lets SetUp replace one
 * material per part; until it succeeds, Update does nothing. After that, intensity scales the
 * pulsing colour shared by fire and glow and picks the frame the coal shows.
 */
#include "firebox/FireBox.h"

#include "nodes/ClientGeometryNode.h"
#include "mesh/ClientMesh.h"
#include "renderables/W2Renderable.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace firebox {

// Any text other than the first four names yields invFrameCount, so a new parameter needs its own
// string and branch here.
const Zel::PString& Name(const char* text)
{
    // Interned once: the parameter names live as long as the process.
    static const Zel::PString texture0("texture0"), emissive("emissive"), currentFrame("currentFrame"),
        frameCount("frameCount"), invFrameCount("invFrameCount");
    const std::string_view t(text);
    if (t == "texture0")
        return texture0;
    if (t == "emissive")
        return emissive;
    if (t == "currentFrame")
        return currentFrame;
    if (t == "frameCount")
        return frameCount;
    return invFrameCount;
}

void SetFloats(ClientMaterial* material, const char* name, const float value[4])
{
    material->SetParameter(Name(name), MaterialParameter{7, 0, 1, value});
}

void SetInt(ClientMaterial* material, const char* name, int32_t value)
{
    material->SetParameter(Name(name), MaterialParameter{1, 0, 1, &value});
}

void SetFloat(ClientMaterial* material, const char* name, float value)
{
    material->SetParameter(Name(name), MaterialParameter{0, 0, 1, &value});
}

} // namespace firebox

// Blank materials keep the three references non-null from the start. SetUp later puts the real
// ones in their place.
FireBox::FireBox()
    : m_fireMaterial(CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial())),
      m_glowMaterial(CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial())),
      m_coalMaterial(CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial()))
{
}

FireBox::~FireBox()
{
    m_coalMaterial = CXAutoReference<ClientMaterial>();
    m_glowMaterial = CXAutoReference<ClientMaterial>();
    m_fireMaterial = CXAutoReference<ClientMaterial>();
}

void FireBox::SetIntensity(float intensity)
{
    // NaN would pass through clamp, and Update turns the intensity into an integer, which is
    // undefined for NaN. Infinity is clamped like other large values.
    m_intensity = std::isnan(intensity) ? 0.0f : std::clamp(intensity, 0.0f, 1.0f);
}

// Checks one part's mesh and swaps its material for a new one that keeps the old texture. All
// checks come before the first change, so a refused mesh keeps its own material. The renderable,
// its node and its mesh must not be null, which Init has made sure of.
bool FireBox::SetUp(Part part, W2Renderable* renderable)
{
    ClientMesh* mesh = renderable->GetNode()->GetMesh();
    if (mesh->GetLODCount() != 1)
        return false;
    ClientLOD* lod = mesh->GetLOD(0).lod.Get();
    if (!lod || lod->GetChunkCount() != 1 || lod->GetMaterialCount() != lod->GetChunkCount())
        return false;
    ClientChunk* chunk = lod->GetChunk(0).Get();
    ClientMaterial* source = lod->GetMaterial(0).Get();
    if (!chunk || !source)
        return false;
    if (part == Part::kFire) {
        if (chunk->GetPrimitive() == ClientChunk::kTriangles)
            return false;
        // Counts come from the pending data while there is some, otherwise from the buffer. With
        // neither the count is 0, which passes the test below.
        const uint64_t indices = chunk->GetPendingIndices()
                                     ? chunk->GetPendingIndexCount()
                                     : (chunk->GetIndexBuffer() ? uint64_t(chunk->GetIndexBuffer()->GetElementCount()) : 0);
        const uint64_t vertices =
            chunk->GetPendingVertices()
                ? chunk->GetPendingVertexCount()
                : (chunk->GetVertexBuffer() ? uint64_t(chunk->GetVertexBuffer()->GetElementCount()) : 0);
        // 60 indices with 40 vertices pass, while 62 indices or 42 vertices are refused.
        if (indices % 6 != 0 || vertices % 4 != 0)
            return false;
    }
    // The coal is exempt: it may have several textures, of which the first is used, or none, which
    // leaves texture null.
    if ((part == Part::kFire || part == Part::kGlow) && source->GetTextureCount() != 1)
        return false;
    ClientTexture* texture =
        source->GetTextureCount() > 0 ? source->GetTexture(source->GetSlotName(0)).Get() : nullptr;

    auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    static const float kWhite[4] = {1, 1, 1, 1};
    switch (part) {
    case Part::kFire: {
        material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(Zel::PString("FireBoxFire"), Zel::PString("Fire")));
        material->SetTexture(firebox::Name("texture0"), texture);
        firebox::SetFloats(material.Get(), "emissive", kWhite);
        auto* blend = new E2::RenderIface::BlendOverride(2);
        blend->values[3] = 7;
        blend->values[4] = 2;
        material->SetOverride(blend);
        m_fireMaterial = material;
        break;
    }
    case Part::kCoal:
        material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(Zel::PString("FireBoxCoal"), Zel::PString("Coal")));
        material->SetTexture(firebox::Name("texture0"), texture);
        firebox::SetFloats(material.Get(), "emissive", kWhite);
        firebox::SetInt(material.Get(), "currentFrame", 0);
        firebox::SetInt(material.Get(), "frameCount", kCoalFrames);
        firebox::SetFloat(material.Get(), "invFrameCount", 1.0f / float(kCoalFrames));
        m_coalMaterial = material;
        break;
    case Part::kGlow: {
        material->SetDescriptor(
            E2::RenderIface::RenderMaterialDescriptor(Zel::PString("FireBoxGlow"), Zel::PString("FireGlow")));
        material->SetTexture(firebox::Name("texture0"), texture);
        auto* blend = new E2::RenderIface::BlendOverride();
        blend->values[3] = 7;
        blend->values[4] = 2;
        material->SetOverride(blend);
        m_glowMaterial = material;
        break;
    }
    }
    // The texture is a bare pointer taken from the old material, so the new material must receive
    // it before the old one is replaced here.
    lod->SetMaterial(0, material.Get());
    return true;
}

// Succeeds once; later calls return false. The order is fire, coal, glow, and the first refusal
// ends it with m_initialised still 0.
bool FireBox::Init(W2Renderable* main, W2Renderable* fire, W2Renderable* coal, W2Renderable* glow)
{
    if (m_initialised)
        return false;
    for (W2Renderable* r : {main, fire, coal, glow})
        if (!r || !r->GetNode() || !r->GetNode()->GetMesh())
            return false;
    m_main = main;
    m_fire = fire;
    m_coal = coal;
    m_glow = glow;
    if (!SetUp(Part::kFire, fire) || !SetUp(Part::kCoal, coal) || !SetUp(Part::kGlow, glow))
        return false;
    static const float kWhite[4] = {1, 1, 1, 1};
    // Must follow SetUp, which replaces the materials this writes to. It is also where the glow
    // first gets its emissive value.
    SetEmissive(kWhite);
    m_initialised = 1;
    return true;
}

// The coal is left out: it keeps the white from SetUp and shows the heat through its frame
// instead.
void FireBox::SetEmissive(const float colour[4])
{
    std::copy(colour, colour + 4, m_emissive);
    firebox::SetFloats(m_fireMaterial.Get(), "emissive", m_emissive);
    firebox::SetFloats(m_glowMaterial.Get(), "emissive", m_emissive);
}

void FireBox::Update(float dt)
{
    if (!m_initialised)
        return;
    m_pulse += kPulseRate * dt;
    // At the end of a pulse the colour has reached B. Swapping the two and starting from 0 makes B
    // the new beginning, so the colour runs back without a jump.
    if (m_pulse >= 1.0f) {
        std::swap(m_colourA, m_colourB);
        m_pulse = 0.0f;
    }
    float emissive[4];
    const float flicker = 0.15f * std::cos(m_phase);
    for (int i = 0; i < 4; ++i) {
        const float k = (m_colourA[i] * (1.0f - m_pulse) + m_colourB[i] * m_pulse) * m_intensity;
        // Flicker lies between -0.15 and 0.15, so the result stays within 15 percent of k. The
        // fourth channel is scaled like the others.
        emissive[i] = k + k * flicker;
    }
    SetEmissive(emissive);
    // Intensity 1 would give kCoalFrames, one past the last frame, hence the limit. The cast
    // relies on SetIntensity keeping the value between 0 and 1.
    const int32_t frame = std::min<int32_t>(int32_t(uint32_t(m_intensity * float(kCoalFrames))), kCoalFrames - 1);
    // The material is touched only when the frame changes.
    if (frame != m_coalFrame) {
        firebox::SetInt(m_coalMaterial.Get(), "currentFrame", frame);
        m_coalFrame = frame;
    }
}
