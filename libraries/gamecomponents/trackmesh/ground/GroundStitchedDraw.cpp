/*
 * Hands ground passes and walls to a StitchedMeshSink as requests and makes the materials they are
 * drawn with. A submit returns the sink's handle, or 0 when nothing was taken, and
 * ReleaseStitchedMesh undoes it. Whole-section passes also have a material, kept in a table under
 * the pass's address from submit to release. With Textures::kNone, plain materials are made
 * without textures and cached in this object; otherwise layer materials are shared through
 * SharedMaterialCache. One mutex guards the tables, and it is not held during calls into the sink,
 * which may run on other workers.
 */
#include "ground/GroundStitchedDraw.h"

#include "SharedMaterialCache.h"
#include "ground/Ground.h"
#include "material/ClientMaterial.h"
#include "render/GroundRender.h"
#include "sections/GSECTION.h"
#include "stitched/StitchedMeshSink.h"
#include "textures/GroundTextureSpec.h"

#include <cstring>

namespace {

// Runs its action when the stitched world lets it go (its changes are visible).
class GroundCompletion final : public StitchedMeshCompletionRequest
{
public:
    explicit GroundCompletion(std::function<void()> done) : m_done(std::move(done)) {}
    ~GroundCompletion() override
    {
        // Destruction is the only signal, so the action runs on whichever thread lets the request
        // go, and an empty action is allowed.
        if (m_done)
            m_done();
    }

private:
    std::function<void()> m_done;
};

// A null resource gives a null texture, so an unset slot can be passed straight in.
ClientTexture* TextureOf(const HolvarTextureResource* resource)
{
    if (resource == nullptr)
        return nullptr;
    CXAutoReference<ClientTexture> texture = const_cast<HolvarTextureResource*>(resource)->GetTexture(kTextureLoadNoWait);
    return texture.Get();
}

} // namespace

GroundStitchedDraw::GroundStitchedDraw(Ground& ground, StitchedMeshSink& sink, SpecLookup lookup, Textures textures)
    : m_ground(ground), m_sink(sink), m_lookup(lookup ? std::move(lookup) : SpecLookup(&GetGroundTextureSpec)),
      m_textures(textures)
{
    // One plain material serves all section passes when textures are off. With textures bound it
    // stays null, and so does the material of a section that has no minimap.
    if (m_textures == Textures::kNone) {
        m_plainSection = MeshRenderMaterial::Create();
        m_plainSection->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("section"));
        m_plainSection->SetBlendMode(MeshRenderMaterial::kOpaque);
    }
}

GroundStitchedDraw::~GroundStitchedDraw() = default;

uint64_t GroundStitchedDraw::SubmitGroundPass(const GroundPassRequest& request)
{
    if (!request.pass)
        return 0;
    auto geometry = CXAutoReference<GroundPassGeometry>::Adopt(new GroundPassGeometry());
    const std::vector<GroundAreaVertex>& vertices = request.pass->Vertices();
    geometry->vertices.resize(vertices.size() * sizeof(GroundAreaVertex));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!vertices.empty())
        std::memcpy(geometry->vertices.data(), vertices.data(), geometry->vertices.size());
    // Vertices and indices are copied, so the geometry does not depend on the pass staying alive.
    geometry->indices = request.pass->Indices();
    geometry->vertexCount = int32_t(vertices.size());
    geometry->indexCount = int32_t(geometry->indices.size());

    // The request's key: its area, or for a whole-section pass the pass
    // itself, whose minimap is kept here until the pass is withdrawn.
    const void* key = request.area;
    // A whole-section pass drawn as a grid uses no section material and keeps its area as key.
    const bool sectionMaterial = request.wholeSection && !request.grid;
    if (sectionMaterial) {
        key = request.pass.get();
        CXAutoReference<MeshRenderMaterial> material = m_plainSection;
        const WorldCoordinate centre(request.cellX, request.cellY, 360.0f, 360.0f, 0.0f, true);
        // The section is looked up only when textures are bound; otherwise the plain material
        // chosen above stands.
        GSECTION* section = m_textures == Textures::kBound ? m_ground.FindSection(centre, true) : nullptr;
        if (section) {
            CXAutoReference<ClientMaterial> minimap = section->GetMinimapMaterial(true);
            if (minimap)
                material = MakeSectionMaterial(*minimap);
        }
        // The entry goes in before the request is handed over, so SectionMaterial can already
        // answer for this key when the sink takes it. The lock ends with this block: the mutex is
        // not recursive, and a call back from AddRequest would otherwise block.
        std::lock_guard<std::mutex> hold(m_lock);
        m_sectionMaterials[key] = material;
    }
    auto* stitched = new StitchedMeshRequestGroundPass(geometry, int32_t(request.variant), request.texture, request.blend,
                                                       request.grid, sectionMaterial, key, request.cellX,
                                                       request.cellY, this);
    const uint64_t handle = m_sink.AddRequest(stitched);
    std::lock_guard<std::mutex> hold(m_lock);
    // The handle leads back to the table entry on release. Null marks a pass that has no section
    // material to drop.
    if (handle != 0)
        m_keys[handle] = sectionMaterial ? key : nullptr;
    else if (sectionMaterial)
        m_sectionMaterials.erase(key);
    return handle;
}

uint64_t GroundStitchedDraw::SubmitGroundWall(const GroundWallMesh& mesh)
{
    if (mesh.vertices.empty() || mesh.indices.empty())
        return 0;
    auto* wall = new StitchedMeshRequestGroundWall(mesh.texture, mesh.cellX, mesh.cellY);
    wall->owner = mesh.owner;
    // The vertices are passed on by a cast, not converted one by one. The check stops the build if
    // the two types differ in size, but a change in the order of fields would go unnoticed.
    static_assert(sizeof(GroundWallVertex) == sizeof(GroundWallRequestVertex), "one wall vertex layout");
    if (!wall->Append(reinterpret_cast<const GroundWallRequestVertex*>(mesh.vertices.data()), uint32_t(mesh.vertices.size()),
                      mesh.indices.data(), uint32_t(mesh.indices.size()))) {
        // The sink has not seen the wall yet, so it is still owned here and has to be deleted.
        delete wall;
        return 0;
    }
    // With textures on, no material is set here and the request keeps only its texture id.
    if (m_textures == Textures::kNone)
        wall->SetMaterial(PlainWallMaterial(mesh.texture));
    return m_sink.AddRequest(wall);
}

void GroundStitchedDraw::ReleaseStitchedMesh(uint64_t handle)
{
    if (handle == 0)
        return;
    m_sink.RemoveRequest(handle);
    // Declared before the lock so that it is destroyed after it: if this is the last reference,
    // the material is torn down with the mutex already free. Swapping the two lines would run that
    // under the lock.
    CXAutoReference<MeshRenderMaterial> gone;
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_keys.find(handle);
    // Wall handles are never entered in m_keys, so for them the work ends with the sink.
    if (it == m_keys.end())
        return;
    if (it->second != nullptr) {
        auto material = m_sectionMaterials.find(it->second);
        if (material != m_sectionMaterials.end()) {
            gone = material->second;
            m_sectionMaterials.erase(material);
        }
    }
    m_keys.erase(it);
}

void GroundStitchedDraw::QueueGroundCompletion(const void* area, std::function<void()> done)
{
    auto* completion = new GroundCompletion(std::move(done));
    // The owner is the area, the same pointer that serves as key for the area's own passes.
    completion->owner = area;
    m_sink.AddCompletion(completion);
}

CXAutoReference<MeshRenderMaterial> GroundStitchedDraw::LayerMaterial(const void*, const KUID& texture, bool grid,
                                                                      bool alpha, int32_t passFlags)
{
    // Bound materials are found in the shared cache by name, so they need no table here.
    if (m_textures == Textures::kBound)
        return MakeLayerMaterial(m_lookup(texture), grid, alpha, uint8_t(passFlags));
    // Each mix of texture, grid, alpha and flags has its own material. Only the low 8 bits of the
    // flags count, the same part that MakeLayerMaterial receives.
    const auto key = std::make_tuple(texture, grid, alpha, uint8_t(passFlags));
    {
        // The lock covers the search only. Making the material runs without it, so one worker's
        // slow lookup does not hold up the others.
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_plainLayers.find(key);
        if (found != m_plainLayers.end())
            return found->second;
    }
    CXAutoReference<MeshRenderMaterial> made = MakeLayerMaterial(m_lookup(texture), grid, alpha, uint8_t(passFlags), false);
    // A grid without a usable spec gets no substitute. Its null result is stored as well, so later
    // calls return null without another lookup.
    if (!made && !grid) {
        // Drawn in its colour, a texture needs no spec of its own: one
        // without is named by its KUID.
        made = MeshRenderMaterial::Create();
        made->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString(texture.ToString().TextOrEmpty()));
        made->SetBlendMode(alpha ? MeshRenderMaterial::kBlended : MeshRenderMaterial::kOpaque);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Another worker may have made it first: that one is kept.
    return m_plainLayers.emplace(key, made).first->second;
}

CXAutoReference<MeshRenderMaterial> GroundStitchedDraw::PlainWallMaterial(const KUID& texture)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The index operator adds a null entry on first use, and the reference lets it be filled in
    // place. The lock is held until the material is complete, so no other caller sees it half
    // made.
    CXAutoReference<MeshRenderMaterial>& made = m_plainWalls[texture];
    if (!made) {
        // The textured wall material's type and parameters, without its texture.
        static const Zel::PString stdOneTex("StdOneTex"), specular("matSpecular"), power("specPower");
        made = MeshRenderMaterial::Create();
        made->SetDescriptor(stdOneTex, Zel::PString(texture.ToString().TextOrEmpty()));
        made->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
        const float spec[4] = {0.3f, 0.3f, 0.3f, 1.0f};
        made->SetParameter(specular, MeshRenderMaterial::kFloat4, spec, 4);
        const float shine = 40.0f;
        made->SetParameter(power, MeshRenderMaterial::kFloat, &shine, 1);
        made->SetBlendMode(MeshRenderMaterial::kOpaque);
        made->SetDrawGroup(1);
    }
    return made;
}

// The argument is the key given at submit, which is the pass's address. An unknown or released key
// gives an empty reference, and a found material is returned as a reference of its own that
// outlives the table entry.
CXAutoReference<MeshRenderMaterial> GroundStitchedDraw::SectionMaterial(const void* section)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_sectionMaterials.find(section);
    return it != m_sectionMaterials.end() ? it->second : CXAutoReference<MeshRenderMaterial>();
}

CXAutoReference<MeshRenderMaterial> GroundStitchedDraw::MakeLayerMaterial(const SpecReference& spec, bool grid, bool alpha,
                                                                          uint8_t variant, bool bindTextures)
{
    const auto* asset = spec.As<GroundTextureAssetSpec>();
    GroundTextureMaterialSetup setup;
    // A spec of another kind, or one that cannot be described, gives null, and LayerMaterial
    // decides what to do about it.
    if (asset == nullptr || !DescribeGroundTextureMaterial(*asset, grid, alpha, variant, setup))
        return CXAutoReference<MeshRenderMaterial>();
    const Zel::PString name(setup.name.c_str());
    // Plain materials stay out of the shared cache. Stored there under the same name, one without
    // textures could be handed to a caller that needs them.
    if (!bindTextures) {
        CXAutoReference<MeshRenderMaterial> plain = MeshRenderMaterial::Create();
        plain->SetDescriptor(Zel::PString(setup.material.c_str()), Zel::PString(setup.variant.c_str()));
        plain->SetBlendMode(alpha && !grid ? MeshRenderMaterial::kBlended : MeshRenderMaterial::kOpaque);
        return plain;
    }
    // Looked up before the textures are fetched, so a repeated layer costs only this search.
    if (CXAutoReference<MeshRenderMaterial> shared = SharedMaterialCache::FindAs<MeshRenderMaterial>(name))
        return shared;
    static const Zel::PString texMain("texMain"), texture0("texture0"), texBump("texBump"), specular("matSpecular"),
        power("specPower");
    CXAutoReference<MeshRenderMaterial> made = MeshRenderMaterial::Create();
    made->SetDescriptor(Zel::PString(setup.material.c_str()), Zel::PString(setup.variant.c_str()));
    made->SetTexture(grid ? texture0 : texMain, TextureOf(setup.mainTexture));
    // The bump texture and the specular power go together: without the one, the other is not set
    // either.
    if (setup.bumpTexture != nullptr)
        made->SetTexture(texBump, TextureOf(setup.bumpTexture));
    if (setup.diffuse)
        made->SetDiffuseColour(1.0f, 1.0f, 1.0f, 1.0f);
    if (!grid)
        made->SetParameter(specular, MeshRenderMaterial::kFloat4, setup.specular, 4);
    if (setup.bumpTexture != nullptr)
        made->SetParameter(power, MeshRenderMaterial::kFloat, &setup.specPower, 1);
    // A grid is opaque even when alpha is asked for.
    made->SetBlendMode(alpha && !grid ? MeshRenderMaterial::kBlended : MeshRenderMaterial::kOpaque);
    // Another worker may have made it first: that one is shared.
    return SharedMaterialCache::FindOrAddAs<MeshRenderMaterial>(name, made);
}

CXAutoReference<MeshRenderMaterial> GroundStitchedDraw::MakeSectionMaterial(const ClientMaterial& minimap)
{
    static const Zel::PString texMain("texMain"), specular("matSpecular"), power("specPower");
    CXAutoReference<MeshRenderMaterial> made = MeshRenderMaterial::Create();
    // Type and instance name come from the minimap material, so the copy is drawn as the same
    // kind; only the specular values are fixed here, equal to those of the plain walls.
    made->SetDescriptor(minimap.GetDescriptor().GetType(), minimap.GetDescriptor().GetInstanceName());
    made->SetTexture(texMain, minimap.GetTexture(texMain).Get());
    const float* diffuse = minimap.GetDiffuseColour();
    made->SetDiffuseColour(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    const float spec[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    made->SetParameter(specular, MeshRenderMaterial::kFloat4, spec, 4);
    const float shine = 40.0f;
    made->SetParameter(power, MeshRenderMaterial::kFloat, &shine, 1);
    made->SetBlendMode(MeshRenderMaterial::kOpaque);
    // The minimap material goes along with the one made from it, and the table entry in
    // m_sectionMaterials holds that one until the pass is released.
    made->SetClientObject(const_cast<ClientMaterial*>(&minimap));
    return made;
}
