#pragma once

// Fixtures of the mesh object tests: an asset's files in memory, meshes made
// in code, a spec from configuration text, a recording render client and
// physics queue, and a world of the stand-in stitched-mesh world.

#include "MeshObject.h"
#include "animation/Animation.h"
#include "animation/AnimationCache.h"
#include "TestSupport.h"
#include "files/HolvarAssetAccessor.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshLODTable.h"
#include "nodes/ClientGeometryNode.h"
#include "resource/MeshResourceServices.h"
#include "spec/MeshObjectAssetSpec.h"
#include "spec/MeshObjectSpecMixin.h"
#include "StitchedMeshStandIn.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamStaticBuffer.h"
#include "tests/MeshFixtures.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace meshobjecttest
{

inline TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// Meshes measured as boxes: every mesh a box from (-1, -1, 0) to (1, 1, 2).
class BoxSubject : public MeshPrecacheSubject
{
public:
    bool GetMesh(uint32_t, Mesh& out) override
    {
        out.hasResource = true;
        for (int a = 0; a < 3; ++a) {
            out.bounds.minimum[a] = a == 2 ? 0.0f : -1.0f;
            out.bounds.maximum[a] = a == 2 ? 2.0f : 1.0f;
        }
        out.mesh = std::make_shared<MeshLODTable>();
        return true;
    }
};

// Mesh files read as levels made in code: every name gets a level with the
// bone "b.root" and the attachment point "a.top" 2 m up on that bone; those
// named "door" are skinned.
class MeshServices : public MeshResourceServices
{
public:
    MeshServices() { MeshResourceServices::Install(this); }
    ~MeshServices() override { MeshResourceServices::Install(nullptr); }
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& subPath,
                                                                 bool) override
    {
        auto lod = HolvarIndexedMeshDefinition::Create(subPath);
        MeshBone bone;
        bone.name = Zel::PString("b.root");
        lod->bones.push_back(bone);
        lod->skinned = std::string(subPath.View()).find("door") != std::string::npos;
        lod->hasSkinWeights = false;
        MeshAttachmentPoint top;
        top.name = Zel::PString("a.top");
        top.parent = bone.name;
        top.position[2] = 2.0f;
        lod->attachmentPoints[top.name] = top;
        return lod;
    }
    void Upload(const MeshLODTable&) override {}
    int32_t GetLoadState(const MeshLODTable&) override { return 1; }
};

// The geometry node an animation plays on, with the level it was made from;
// the pose's bone matrices go to the renderable's node when it has one.
class NodeTarget final : public AnimationTarget
{
public:
    CXAutoReference<HolvarIndexedMeshDefinition> lod;
    CXAutoReference<ClientGeometryNode> node;
    const HolvarIndexedMeshDefinition* GetAnimatedLOD() const override { return lod.Get(); }
    void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) override
    {
        if (node)
            node->SetBoneMatrix(bone, matrix);
    }
    void AttachInfluenceMatrices(std::vector<Zel::Matrix4>) override {}
    bool GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const override
    {
        for (int a = 0; a < 3; ++a) {
            minimum[a] = -1;
            maximum[a] = 1;
        }
        return true;
    }
    void SetMeshBox(const float (&)[3], const float (&)[3]) override {}
};

// The render client: renderables without a node (with an empty one, posed
// by the animations, when asked), what each was asked.
class RecordingRenderer : public MeshObjectRenderer
{
public:
    struct Made
    {
        uint32_t index;
        W2Renderable* renderable;
    };
    W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) override
    {
        auto target = CXAutoReference<NodeTarget>::Adopt(new NodeTarget);
        if (withNodes)
            target->node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(nullptr));
        auto* r = new W2Renderable(target->node.Get());
        made.push_back({index, r});
        target->lod = spec.GetEntry(index)->resource.GetLOD(0);
        targets[r] = target;
        return r;
    }
    void SetAlpha(W2Renderable& renderable, float alpha) override { alphas.push_back({&renderable, alpha}); }
    void SetColour(W2Renderable& renderable, const float (&rgba)[4]) override
    {
        colours.push_back({&renderable, {rgba[0], rgba[1], rgba[2], rgba[3]}});
    }
    std::vector<std::pair<W2Renderable*, std::array<float, 4>>> colours;
    AnimationTarget* GetAnimationTarget(W2Renderable& renderable) override
    {
        auto it = targets.find(&renderable);
        return it == targets.end() ? nullptr : it->second.Get();
    }
    bool CreatePluginMesh(const KUID&, MeshObject&, uint32_t index) override
    {
        pluginMeshes.push_back(index);
        return acceptPlugins;
    }
    void DestroyPluginMesh(const KUID&, MeshObject&, uint32_t) override {}
    void PluginMeshChanged(const KUID&, MeshObject&, uint32_t index) override { pluginMeshesChanged.push_back(index); }
    void SetInteriorDrawing(W2Renderable& renderable, bool keep) override { interior.push_back({&renderable, keep}); }
    void SetMeshBounds(W2Renderable& renderable, const float (&minimum)[3], const float (&maximum)[3]) override
    {
        bounds.push_back({&renderable, maximum[2] - minimum[2]});
    }
    std::vector<std::pair<W2Renderable*, bool>> interior;
    std::vector<std::pair<W2Renderable*, float>> bounds;
    uint32_t ReplaceTexture(W2Renderable&, const Zel::PString& slot, MeshObjectSpecMixin&,
                            const Zel::PString& replacement) override
    {
        replaced.push_back(std::string(slot.TextOrEmpty()) + " -> " + replacement.TextOrEmpty());
        return 1;
    }
    uint32_t ReplaceTextureFromResource(W2Renderable&, const Zel::PString& slot, const ResourceHandle& texture) override
    {
        replacedFrom.push_back(std::string(slot.TextOrEmpty()) + " -> " + std::to_string(uintptr_t(texture.GetResource())));
        return 1;
    }
    std::vector<std::string> replaced;
    // Slots given a texture-group entry, with the entry's resource address.
    std::vector<std::string> replacedFrom;

    std::vector<Made> made;
    std::vector<std::pair<W2Renderable*, float>> alphas;
    std::map<W2Renderable*, CXAutoReference<NodeTarget>> targets;
    std::vector<uint32_t> pluginMeshes;
    std::vector<uint32_t> pluginMeshesChanged;
    bool acceptPlugins = false;
    bool withNodes = false;
};

// Coronas and texts by id, with the point each hangs from.
class RecordingEffects : public MeshObjectEffects
{
public:
    struct Made
    {
        std::string point;
        std::string value; // texture KUID text or the text
        bool live = true;
    };
    uint64_t CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect&, const KUID& texture) override
    {
        char text[64];
        texture.FormatText(text, sizeof text);
        made[++next] = {point.GetName().TextOrEmpty(), text};
        return next;
    }
    void SetCoronaTexture(uint64_t corona, const KUID& texture) override
    {
        char text[64];
        texture.FormatText(text, sizeof text);
        made[corona].value = text;
    }
    void RemoveCorona(uint64_t corona) override { made[corona].live = false; }
    uint64_t CreateNameText(W2AttachmentPoint& point, const MeshNameEffect&, const Zel::PString& text) override
    {
        made[++next] = {point.GetName().TextOrEmpty(), text.TextOrEmpty()};
        return next;
    }
    void SetNameText(uint64_t text, const Zel::PString& value) override { made[text].value = value.TextOrEmpty(); }
    void DeleteNameText(uint64_t text) override { made[text].live = false; }
    size_t Live() const
    {
        size_t n = 0;
        for (const auto& [id, m] : made)
            n += m.live ? 1 : 0;
        return n;
    }
    std::map<uint64_t, Made> made;
    uint64_t next = 0;
};

class RecordingPhysics : public MeshObjectPhysics
{
public:
    struct Call
    {
        std::string what;
        uint64_t id;
        Zel::Vector3 position;
        std::string description;
    };
    void CreateActor(uint64_t id, HolvarMeshCollisionData*, const Zel::Vector3& position, const Zel::Quaternion&,
                     const Zel::Vector3&, bool, const char* description, int32_t) override
    {
        calls.push_back({"create", id, position, description});
    }
    void MoveActor(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion&) override
    {
        calls.push_back({"move", id, position, ""});
    }
    void ReleaseActor(uint64_t id) override { calls.push_back({"release", id, {}, ""}); }
    std::vector<Call> calls;
};

// Four meshes: a day mesh, its night mesh, an animated door and a mesh
// with a name effect; extra lines go at the top level of the configuration.
inline std::string FixtureConfig(const std::string& extra, const std::string& meshes = "")
{
    return "kind \"mesh\"\nholvar-build 3.5\n" + extra +
           "mesh-table\n{\n"
           "  day\n  {\n    mesh \"day.im\"\n    auto-create 1\n  }\n"
           "  night\n  {\n    mesh \"night.im\"\n    night-mesh-base \"day\"\n    auto-create 1\n  }\n"
           "  door\n  {\n    mesh \"door.im\"\n    anim \"door.kin\"\n    auto-create 1\n  }\n"
           "  sign\n  {\n    mesh \"sign.im\"\n    auto-create 1\n    effects\n    {\n"
           "      datum\n      {\n        kind \"name\"\n        att \"a.top\"\n      }\n    }\n  }\n" +
           meshes + "}\n";
}

constexpr uint32_t kDay = 0;
constexpr uint32_t kNightMesh = 1;
constexpr uint32_t kDoor = 2;
constexpr uint32_t kSign = 3;

// A door animation: 31 frames at 30 frames per second of the bone "b.root".
inline std::vector<uint8_t> DoorAnimation()
{
    meshtest::Kin kin;
    kin.root = meshtest::AnimBone{"b.root", {}};
    for (uint32_t f = 0; f < 31; ++f)
        kin.frames.push_back(meshtest::Frame{f, {meshtest::Key{}}});
    kin.events = {{15, 1, "half-open"}};
    return kin.File().Data();
}

// The door sliding: "b.root" 0.1 m along x a frame, 31 frames (3 m at the last).
inline std::vector<uint8_t> SlidingDoorAnimation()
{
    meshtest::Kin kin;
    kin.root = meshtest::AnimBone{"b.root", {}};
    for (uint32_t f = 0; f < 31; ++f) {
        meshtest::Key key;
        key.position[0] = 0.1f * float(f);
        kin.frames.push_back(meshtest::Frame{f, {key}});
    }
    return kin.File().Data();
}

// A world with a cull list, a stand-in stitched-mesh world, the recording
// render client and physics queue, a clock set by the test and a random
// source fixed at 0.5.
struct World
{
    W2WorldStateCull cull{nullptr};
    StitchedMeshStandIn stitched;
    RecordingRenderer renderer;
    RecordingPhysics physics;
    RecordingEffects effects;
    AnimationUpdater animations;
    double now = 0.0;
    MeshObjectWorld world;

    explicit World(bool withStitched)
    {
        world.cull = &cull;
        world.stitched = withStitched ? &stitched : nullptr;
        world.renderer = &renderer;
        world.physics = &physics;
        world.effects = &effects;
        world.animations = &animations;
        world.clock = [this] { return now; };
        world.random = [] { return 0.5; };
    }
};

// The spec of the fixture, its meshes loaded; its files in a folder of its own.
struct Asset
{
    MeshServices services;
    vosktest::TempFolder folder{"vosk-meshobject"};
    CXAutoReference<HolvarAssetAccessor> files;
    std::unique_ptr<MeshObjectAssetSpec> spec;

    explicit Asset(const std::string& extra = "", uint32_t content = 1, const std::string& meshes = "")
    {
        PurgeAnimationCache();
        meshtest::WriteFile(std::filesystem::path(folder.Path()) / "door.kin", DoorAnimation());
        files = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
        spec = std::make_unique<MeshObjectAssetSpec>(KUID(600, int32_t(content), 0), files.Get(),
                                                     Config(FixtureConfig(extra, meshes)));
        spec->Init();
        spec->LinkMeshes();
        for (uint32_t i = 0; i < spec->GetMeshCount(); ++i)
            spec->GetEntry(i)->resource.LoadResource();
        spec->GetEntry(kDoor)->animationFrameCount = 31;
    }
    ~Asset() { PurgeAnimationCache(); }
    SpecReference Ref() const { return SpecReference(spec.get()); }
};

} // namespace meshobjecttest
