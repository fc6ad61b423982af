// The render client of mesh objects: shown meshes get geometry nodes
// showing the client mesh made from their loaded levels, which stay whole;
// the node is the mesh's animation target.

#include "ClientMeshObjectRenderer.h"
#include "ClientMeshResourceServices.h"
#include "MeshObject.h"
#include "MeshObjectTestSupport.h"
#include "RecordingServerInterface.h"
#include "TestRenderWorld.h"
#include "TestSupport.h"
#include "geometry/Bounds.h"
#include "renderables/W2Renderable.h"
#include "spec/MeshObjectAssetSpec.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "tests/MeshFixtures.h"
#include "FakeRenderClient.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"
#include "ui/ResourceHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two meshes on one file: "body" (a 3 m quad 1 m up, then a half-clear 1 m one 2 m up)
// and "fitted", which takes the spec's whole bounds.
const char* const kConfig = "kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n"
                            "  body\n  {\n    mesh \"box.im\"\n    auto-create 1\n  }\n"
                            "  fitted\n  {\n    mesh \"box.im\"\n    auto-create 1\n    use-parent-bounds 1\n  }\n"
                            "}\n";

// Services and renderer work without commit and without a render world, so the tests can expect no
// live server objects. The member order matters, as members are destroyed in reverse: spec and
// world go before the renderer, the renderer before the services it refers to, and the recording
// server after them all.
struct ClientMeshes : ::testing::Test
{
    vosktest::TempFolder folder{"vosk-meshclient"};
    RecordingServerInterface server;
    ClientMeshResourceServices services{false};
    ClientMeshObjectRenderer renderer{services, nullptr};
    meshobjecttest::World world{false};
    CXAutoReference<HolvarAssetAccessor> files;
    std::unique_ptr<MeshObjectAssetSpec> spec;

    void SetUp() override
    {
        server.SetAutoFinish(true);
        // Mesh materials are shared by key across the process, so those of an earlier test have to
        // go before this one loads its own.
        PurgeSharedMeshMaterials();
        // Installed before the spec exists, so that whatever the spec loads reaches these
        // services.
        MeshResourceServices::Install(&services);
        // The different heights let Heights() tell the two chunks apart later.
        meshtest::Chunk low, high;
        low.material.name = "low.m";
        low.geometry = meshtest::Quad(1.0f, 3.0f);
        high.material.name = "high.m";
        high.material.opacity = 0.5f; // blended
        high.geometry = meshtest::Quad(2.0f, 1.0f);
        meshtest::WriteFile(File(), meshtest::MeshFile({low, high}).Data());
        files = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
        spec = std::make_unique<MeshObjectAssetSpec>(KUID(600, 77, 0), files.Get(), meshobjecttest::Config(kConfig));
        spec->Init();
        spec->LinkMeshes();
        world.world.renderer = &renderer;
    }
    // Runs before the fixture's members are destroyed, so the global services pointer never
    // outlasts the object it points to.
    void TearDown() override
    {
        MeshResourceServices::Install(nullptr);
        PurgeSharedMeshMaterials();
    }
    // The body of the texture-replacement test, inside its render client.
    void ReplacedTextures();
    std::filesystem::path File() const { return std::filesystem::path(folder.Path()) / "box.im"; }
    SpecReference Ref() const { return SpecReference(spec.get()); }
    const MeshTableEntry& Body() const { return *spec->GetEntry(0); }

    // The parts of Shown that tests compare after the walk, as Shown itself is only good during a
    // visit. The pointers hold while the mesh object keeps its meshes shown.
    struct Seen
    {
        const W2Renderable* renderable;
        std::string mesh;
        ClientGeometryNode* node;
    };
    // Walking the list also drops the records of gone renderables. The order is that of creation,
    // which here means body and then fitted for each object.
    std::vector<Seen> Renderables()
    {
        std::vector<Seen> out;
        renderer.ForEachRenderable([&](const ClientMeshObjectRenderer::Shown& s) {
            out.push_back({&s.renderable, s.mesh.TextOrEmpty(), &s.node});
        });
        return out;
    }
};

// The z of each vertex of a client chunk's pending data.
std::vector<float> Heights(const ClientChunk& chunk)
{
    // Positions lie stride bytes apart, and memcpy reads them without asking anything of their
    // alignment. A chunk without pending position data gives an empty vector.
    std::vector<float> out;
    const E2::ElementCursor at = chunk.GetVertexElement(VIT_Position);
    for (uint64_t i = 0; at.pointer && i < chunk.GetPendingVertexCount(); ++i) {
        float p[3];
        std::memcpy(p, at.pointer + i * size_t(at.stride), sizeof p);
        out.push_back(p[2]);
    }
    return out;
}

} // namespace

TEST_F(ClientMeshes, AShownMeshIsANodeShowingTheClientMeshOfItsLoadedLevel)
{
    MeshObject object(Ref(), &world.world, false);
    object.ShowAutoCreateMeshes();
    // The renderables exist once this lock is taken and are gone after the matching
    // UnlockMeshes(1) at the end of the test.
    object.LockMeshes(1);
    ASSERT_TRUE(object.GetInstance(0)->renderable);
    const std::vector<Seen> seen = Renderables();
    // One for each mesh-table entry, since both are marked auto-create.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].renderable, object.GetInstance(0)->renderable.get());
    EXPECT_EQ(seen[0].mesh, "body");
    EXPECT_EQ(seen[1].mesh, "fitted");
    EXPECT_EQ(seen[0].renderable->GetNode(), seen[0].node);

    // The node shows the level's chunks, in their order, as copies: the
    // level keeps its blocks for the precache and the ray tests.
    ClientMesh* mesh = seen[0].node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const CXAutoReference<HolvarIndexedMeshDefinition> level = spec->GetEntry(0)->resource.GetLOD(0);
    ASSERT_TRUE(level);
    const ClientLOD& client = *mesh->GetLOD(0).lod;
    ASSERT_EQ(client.GetChunkCount(), level->GetChunkCount());
    ASSERT_EQ(client.GetChunkCount(), 2u);
    // A quad has four vertices at one height, so chunk 0 reads as four times 1.0 and chunk 1 as
    // four times 2.0.
    EXPECT_EQ(Heights(*client.GetChunk(0)), std::vector<float>(4, 1.0f));
    EXPECT_EQ(Heights(*client.GetChunk(1)), std::vector<float>(4, 2.0f));
    for (uint32_t c = 0; c < level->GetChunkCount(); ++c) {
        // The two checks belong together: a block moved out of the level would fail the first, a
        // block shared with the client chunk would fail the second.
        ASSERT_NE(level->GetChunk(c)->GetVertexBytes(), nullptr) << c;
        EXPECT_NE(client.GetChunk(c)->GetPendingVertices(), level->GetChunk(c)->GetVertexBytes()) << c;
    }
    EXPECT_EQ(services.GetMeshCount(), 2u) << "each entry loads its file";
    // Client-side meshes and nodes hold no server objects: a render server
    // that stops before them keeps none of theirs.
    EXPECT_GT(server.Count("Register"), 0u);
    // Zero means something only together with the Register count above: server objects were made
    // and have been given back.
    EXPECT_EQ(server.LiveObjects(), 0u);

    object.UnlockMeshes(1);
    EXPECT_TRUE(Renderables().empty()) << "a gone renderable is forgotten";
}

TEST_F(ClientMeshes, MeshObjectsOfALoadedMeshShowItWithoutReadingItsFileAgain)
{
    MeshObject first(Ref(), &world.world, false);
    first.ShowAutoCreateMeshes();
    first.LockMeshes(1);
    ASSERT_EQ(Renderables().size(), 2u);
    // With the file gone, a second read could not succeed, so whatever the second object shows
    // must come from levels already in memory.
    std::filesystem::remove(File());

    MeshObject second(Ref(), &world.world, false);
    second.ShowAutoCreateMeshes();
    second.LockMeshes(1);
    const std::vector<Seen> seen = Renderables();
    // Places 0 and 1 are the first object's body and fitted, 2 and 3 the second object's, so 2 is
    // compared with 0 below.
    ASSERT_EQ(seen.size(), 4u);
    // The second object's body shows the same client mesh, made once from the level.
    EXPECT_EQ(seen[2].node->GetMesh(), seen[0].node->GetMesh());
    EXPECT_EQ(Heights(*seen[2].node->GetMesh()->GetLOD(0).lod->GetChunk(1)), std::vector<float>(4, 2.0f));
    EXPECT_NE(seen[2].node, seen[0].node) << "each renderable has a node of its own";
}

TEST_F(ClientMeshes, AParentBoundsMeshGetsACopyOfItsOwnAndTheNodeIsTheAnimationTarget)
{
    MeshObject object(Ref(), &world.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    const std::vector<Seen> seen = Renderables();
    ASSERT_EQ(seen.size(), 2u);
    ClientMesh* shared = seen[0].node->GetMesh();
    ClientMesh* own = seen[1].node->GetMesh();
    // The shared mesh has to be asked for from the services, because the fitted node no longer
    // shows it: SetMeshBounds has put a clone there.
    const CXAutoReference<ClientMesh> fittedMesh = services.GetClientMesh(*spec->GetEntry(1)->resource.GetMesh());
    ASSERT_NE(own, fittedMesh.Get());
    EXPECT_EQ(own->GetLOD(0).lod.Get(), fittedMesh->GetLOD(0).lod.Get()) << "the copy shares the levels";
    BoxBounds body, fitted;
    BoxBoundsFromObjectBounds(body, shared->GetBounds());
    BoxBoundsFromObjectBounds(fitted, own->GetBounds());
    // The body keeps the box of its own two quads: the large one reaches 3 m in x, and the lower
    // one sets the bottom at 1 m.
    EXPECT_FLOAT_EQ(body.max.x, 3.0f);
    EXPECT_FLOAT_EQ(body.min.z, 1.0f);
    EXPECT_FLOAT_EQ(fitted.max.x, spec->GetMaxExtent3()[0]);
    EXPECT_FLOAT_EQ(fitted.min.z, spec->GetMinExtent3()[2]);

    W2Renderable& r = *object.GetInstance(0)->renderable;
    AnimationTarget* target = renderer.GetAnimationTarget(r);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetAnimatedLOD(), spec->GetEntry(0)->resource.GetLOD(0).Get());
    Zel::Matrix4 raised;
    // One changed element is enough to see that a pose given to the target arrives at the node.
    raised.m[14] = 5.0f;
    target->SetBoneMatrix(Zel::PString("b.root"), raised);
    EXPECT_FLOAT_EQ(seen[0].node->GetBoneMatrix(Zel::PString("b.root")).m[14], 5.0f);
    // Made outside the renderer, so it has no record and the look-up ends in null.
    W2Renderable stranger(nullptr);
    EXPECT_EQ(renderer.GetAnimationTarget(stranger), nullptr);

    // Take hands over the recorded calls and empties the list, so the count that follows covers
    // only the call in between.
    server.Take();
    renderer.SetInteriorDrawing(r, true);
    EXPECT_EQ(server.Count("ClearSceneNodeFlags"), 0u) << "kept";
    server.Take();
    // The first call already exchanged the blended chunks and set the interior flag. This one is
    // left with the node flags alone, which is why exactly one server call is expected.
    renderer.SetInteriorDrawing(r, false);
    const std::vector<std::string> calls = server.Take();
    ASSERT_EQ(calls.size(), 1u);
    // 19 is the length of the call's name; the arguments follow it, with the flags written in
    // hexadecimal.
    EXPECT_EQ(calls[0].substr(0, 19), "ClearSceneNodeFlags");
    EXPECT_NE(calls[0].find("0x90"), std::string::npos) << calls[0];
}

// A fading mesh's alpha reaches the materials of a copy of its mesh that is
// its renderable's own: the chunks stay shared, another object's renderable
// of the same mesh keeps the shared materials.
TEST_F(ClientMeshes, AFadingMeshsAlphaGoesToMaterialsOfItsOwn)
{
    // Two objects of one spec show the same client mesh, so the second one reveals a change that
    // leaks out of the first one's copy.
    MeshObject first(Ref(), &world.world, false), second(Ref(), &world.world, false);
    for (MeshObject* o : {&first, &second}) {
        o->ShowAutoCreateMeshes();
        o->LockMeshes(1);
    }
    W2Renderable& fading = *first.GetInstance(0)->renderable;
    ClientMesh* shared = fading.GetNode()->GetMesh();
    ASSERT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);
    // 1.0 is the alpha a new record starts with, so SetAlpha returns before it would make a copy.
    renderer.SetAlpha(fading, 1.0f);
    EXPECT_EQ(fading.GetNode()->GetMesh(), shared) << "opaque: nothing to copy";

    // Noted per material before the fade, because the shared values differ: chunk 0 is opaque,
    // while chunk 1 was written with opacity 0.5.
    std::vector<float> alphas;
    for (uint32_t c = 0; c < shared->GetLOD(0).lod->GetMaterialCount(); ++c)
        alphas.push_back(shared->GetLOD(0).lod->GetMaterial(c)->GetDiffuseColour()[3]);
    renderer.SetAlpha(fading, 0.5f);
    ClientMesh* own = fading.GetNode()->GetMesh();
    ASSERT_NE(own, shared);
    ASSERT_EQ(own->GetLODCount(), shared->GetLODCount());
    // This reference stays good to the end of the test, since the later fade writes into the same
    // copy and does not make another level.
    const ClientLOD& mine = *own->GetLOD(0).lod;
    const ClientLOD& theirs = *shared->GetLOD(0).lod;
    ASSERT_EQ(mine.GetChunkCount(), theirs.GetChunkCount());
    for (uint32_t c = 0; c < mine.GetChunkCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(mine.GetChunk(c).Get(), theirs.GetChunk(c).Get()) << "the chunks are shared";
        ASSERT_NE(mine.GetMaterial(c).Get(), theirs.GetMaterial(c).Get());
        EXPECT_FLOAT_EQ(mine.GetMaterial(c)->GetDiffuseColour()[3], 0.5f);
        EXPECT_FLOAT_EQ(theirs.GetMaterial(c)->GetDiffuseColour()[3], alphas[c]) << "unchanged";
        // The right alpha alone would not show that the clone is still the same kind of material,
        // so the descriptor types are compared as well.
        EXPECT_STREQ(mine.GetMaterial(c)->GetDescriptor().GetType().Text(),
                     theirs.GetMaterial(c)->GetDescriptor().GetType().Text());
    }
    EXPECT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);

    // Further changes go to the same copy; none of it holds a server object.
    renderer.SetAlpha(fading, 0.25f);
    // The record's ownMesh is set by now, so OwnMesh hands back the existing copy.
    EXPECT_EQ(fading.GetNode()->GetMesh(), own);
    EXPECT_FLOAT_EQ(alphas[0], 1.0f) << "the opaque material";
    EXPECT_FLOAT_EQ(mine.GetMaterial(0)->GetDiffuseColour()[3], 0.25f);
    EXPECT_EQ(server.LiveObjects(), 0u);
}

// A collated mesh's colour goes to the materials of its renderable's own
// copy, keeping each one's alpha; another renderable keeps the shared ones.
TEST_F(ClientMeshes, ACollatedMeshsColourGoesToMaterialsOfItsOwnKeepingTheirAlpha)
{
    MeshObject first(Ref(), &world.world, false), second(Ref(), &world.world, false);
    for (MeshObject* o : {&first, &second}) {
        o->ShowAutoCreateMeshes();
        o->LockMeshes(1);
    }
    W2Renderable& tinted = *first.GetInstance(0)->renderable;
    ClientMesh* shared = tinted.GetNode()->GetMesh();
    // The fade comes first so that the material's alpha, 0.5, differs from the 1.0 in the colour.
    // With equal values the check could not tell which of them was kept.
    renderer.SetAlpha(tinted, 0.5f);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    renderer.SetColour(tinted, colour);
    ClientMesh* own = tinted.GetNode()->GetMesh();
    ASSERT_NE(own, shared);
    const ClientLOD& mine = *own->GetLOD(0).lod;
    // Without a material the loop would run zero times and prove nothing.
    ASSERT_GT(mine.GetMaterialCount(), 0u);
    for (uint32_t c = 0; c < mine.GetMaterialCount(); ++c) {
        SCOPED_TRACE(c);
        const float* d = mine.GetMaterial(c)->GetDiffuseColour();
        EXPECT_EQ((std::vector<float>{d[0], d[1], d[2], d[3]}), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));
        EXPECT_NE(shared->GetLOD(0).lod->GetMaterial(c)->GetDiffuseColour()[0], 0.25f) << "shared: unchanged";
    }
    EXPECT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);
    EXPECT_EQ(server.LiveObjects(), 0u);
}

// An interior mesh's blended chunks draw with the interior flags: in its
// renderable's own copy each is a chunk of the same data with flags 21; its
// opaque chunks, and every chunk another renderable shows, stay as they were.
TEST_F(ClientMeshes, AnInteriorMeshsBlendedChunksDrawWithTheInteriorFlags)
{
    MeshObject first(Ref(), &world.world, false), second(Ref(), &world.world, false);
    for (MeshObject* o : {&first, &second}) {
        o->ShowAutoCreateMeshes();
        o->LockMeshes(1);
    }
    W2Renderable& inside = *first.GetInstance(0)->renderable;
    ClientMesh* shared = inside.GetNode()->GetMesh();
    const ClientLOD& theirs = *shared->GetLOD(0).lod;
    ASSERT_EQ(theirs.GetChunkCount(), 2u);
    // The premises of the test: chunk 1 is blended and chunk 0 is not. Otherwise the checks on
    // which chunk was exchanged would have no meaning.
    ASSERT_EQ(theirs.GetMaterial(1)->GetBlendMode(), ClientMeshObjectRenderer::kBlendedAlphaKind);
    ASSERT_NE(theirs.GetMaterial(0)->GetBlendMode(), ClientMeshObjectRenderer::kBlendedAlphaKind);
    // Kept to show afterwards that the shared chunk's flags were not written, and checked to
    // differ from the interior flags so that a change can be seen at all.
    const uint8_t before = theirs.GetChunk(1)->GetFlags();
    ASSERT_NE(before, ClientMeshObjectRenderer::kInteriorChunkFlags);

    // Keeping the node flags leaves the exchange of the chunks as the only effect of this call.
    renderer.SetInteriorDrawing(inside, true);
    ClientMesh* own = inside.GetNode()->GetMesh();
    ASSERT_NE(own, shared);
    const ClientLOD& mine = *own->GetLOD(0).lod;
    EXPECT_EQ(mine.GetChunk(0).Get(), theirs.GetChunk(0).Get()) << "the opaque chunk is shared";
    ASSERT_NE(mine.GetChunk(1).Get(), theirs.GetChunk(1).Get());
    EXPECT_EQ(mine.GetChunk(1)->GetFlags(), ClientMeshObjectRenderer::kInteriorChunkFlags);
    // Heights can read the copy because these services do not commit: the data is still pending
    // and came along with Clone. The other path, a new chunk on shared buffers, would have no
    // pending data to read.
    EXPECT_EQ(Heights(*mine.GetChunk(1)), std::vector<float>(4, 2.0f)) << "the same data";
    EXPECT_EQ(theirs.GetChunk(1)->GetFlags(), before);
    EXPECT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);

    // Once is enough; a fade then changes the same copy.
    renderer.SetInteriorDrawing(inside, false);
    // The second call returns at the interior flag, so neither the mesh nor its chunks are
    // exchanged again.
    EXPECT_EQ(inside.GetNode()->GetMesh(), own);
    renderer.SetAlpha(inside, 0.5f);
    EXPECT_EQ(inside.GetNode()->GetMesh(), own);
    EXPECT_FLOAT_EQ(mine.GetMaterial(0)->GetDiffuseColour()[3], 0.5f);
    EXPECT_EQ(server.LiveObjects(), 0u);
}

TEST_F(ClientMeshes, TheServicesUploadEachLoadedMeshOnceAndDropItWhenItsLevelsGo)
{
    // Loading a mesh that is not stitched into shared buffers uploads it:
    // the client mesh is there before anything is shown.
    spec->GetEntry(0)->resource.SetUploadBuffers(true);
    // Asking for the upload loads nothing by itself; the client mesh appears with LoadResource.
    EXPECT_EQ(services.GetMeshCount(), 0u);
    spec->GetEntry(0)->resource.LoadResource();
    ASSERT_TRUE(spec->GetEntry(0)->resource.IsLoaded());
    EXPECT_EQ(services.GetMeshCount(), 1u);
    std::shared_ptr<const MeshLODTable> table = spec->GetEntry(0)->resource.GetMesh();
    ASSERT_TRUE(table);
    CXAutoReference<ClientMesh> made = services.GetClientMesh(*table);
    // The table's levels are known already, so this finds the entry and builds nothing.
    services.Upload(*table);
    EXPECT_EQ(services.GetClientMesh(*table).Get(), made.Get()) << "made once";
    EXPECT_EQ(services.GetLoadState(*table), 1);
    // The services count a level as unused when theirs is the only reference. The resource holds
    // another, so the entry stays.
    EXPECT_EQ(services.Purge(), 0u) << "the resource still holds the levels";

    MeshLODTable empty;
    EXPECT_FALSE(services.GetClientMesh(empty));
    // This 1 is the services' own answer: a table without a level has no key, so no client mesh is
    // asked. The 1 further up came from the client mesh itself.
    EXPECT_EQ(services.GetLoadState(empty), 1);
    {
        // Other levels (another load) get a client mesh of their own.
        MeshLODTable other;
        // The true has the table fill its one place with a new level. An empty place would give no
        // client mesh, and the count of 2 below depends on one being made.
        other.SetLODCount(1, true);
        EXPECT_NE(services.GetClientMesh(other).Get(), made.Get());
        EXPECT_EQ(services.GetMeshCount(), 2u);
        // The local table still holds its level here. Its reference goes at the end of the block,
        // and only then can Purge drop the entry.
        EXPECT_EQ(services.Purge(), 0u);
    }
    EXPECT_EQ(services.Purge(), 1u) << "nothing but the services holds the other table's level";
    EXPECT_EQ(services.GetMeshCount(), 1u);
    // The purge passed over the first table's entry, so the same mesh comes back and not a rebuilt
    // one.
    EXPECT_EQ(services.GetClientMesh(*table).Get(), made.Get());
}

// A spec whose precache never ran has no box or collision data: a ray then
// meets the triangles of the loaded levels its shown meshes show, where they
// stand; a hidden mesh is not met.
TEST_F(ClientMeshes, AnUnmeasuredSpecsRayMeetsTheShownMeshesLoadedTriangles)
{
    MeshObject object(Ref(), &world.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    // Guards the premise: zero extents show that no measured box is there to answer the ray in
    // place of the triangles.
    ASSERT_EQ(spec->GetOrientedBox().halfExtents[0], 0.0f) << "not measured";
    // Standing 100 m east, turned a quarter round: local (x, y) is world (100 - y, x).
    const float half = 0.78539816f;
    // A quaternion takes the sine and cosine of half the angle, so a quarter turn of about 1.571
    // radians uses 0.785; the third component makes z the axis.
    object.SetLocalTransform(Zel::Vector3{100, 0, 0}, Zel::Quaternion{0, 0, std::sin(half), std::cos(half)});
    object.UpdatePlacement();
    struct Case
    {
        const char* what;
        Zel::Vector3 origin, direction;
        bool hit;
        float distance;
    };
    // World (99.5, 0.5) is local (0.5, 0.5), over both quads; from height 10 the upper one, at 2,
    // is met first, after 8. World (98, 2.5) is local (2.5, 2), over the large quad only: 9 from
    // above, and 5 from -4 below, so triangles are met from both sides. World (95, 2.5) has local
    // y 5 and (100.5, 2.5) has local y -0.5, both off the quads.
    const Case cases[] = {
        {"down onto the small quad 2 m up", {99.5f, 0.5f, 10}, {0, 0, -1}, true, 8.0f},
        {"down onto the large quad 1 m up", {98.0f, 2.5f, 10}, {0, 0, -1}, true, 9.0f},
        {"up from below", {98.0f, 2.5f, -4}, {0, 0, 1}, true, 5.0f},
        {"beside the meshes", {95.0f, 2.5f, 10}, {0, 0, -1}, false, 0.0f},
        {"away from them", {99.5f, 0.5f, 10}, {0, 0, 1}, false, 0.0f},
        {"where the turn put nothing", {100.5f, 2.5f, 10}, {0, 0, -1}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance passed in is also the limit of the search, so it starts well beyond the
        // farthest expected hit, 9.
        float distance = 1000.0f;
        // Ray takes the direction first and the origin second, the reverse of their order in Case.
        // The -1 asks for all meshes, where an index would ask for one.
        EXPECT_EQ(object.IntersectRay(Zel::Ray(c.direction, c.origin), distance, nullptr, -1), c.hit);
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
        }
    }
    // A nearer hit found before stands.
    float nearer = 3.0f;
    // The quad lies 8 away and the limit is 3, so there is no hit and the caller's value must be
    // left alone.
    EXPECT_FALSE(object.IntersectRay(Zel::Ray({0, 0, -1}, {99.5f, 0.5f, 10}), nearer, nullptr, -1));
    EXPECT_FLOAT_EQ(nearer, 3.0f);
    // Only the mesh asked for, and not once hidden.
    float distance = 1000.0f;
    EXPECT_FALSE(object.IntersectRay(Zel::Ray({0, 0, -1}, {95.0f, 0.5f, 10}), distance, nullptr, 0));
    // Both have to be hidden: body and fitted show the same quads, and one left visible would
    // still be hit.
    object.GetInstance(0)->renderable->SetVisible(false);
    object.GetInstance(1)->renderable->SetVisible(false);
    // Reset so that only the hiding can be the reason for the miss. The same ray hit at 8 in the
    // first case.
    distance = 1000.0f;
    EXPECT_FALSE(object.IntersectRay(Zel::Ray({0, 0, -1}, {99.5f, 0.5f, 10}), distance, nullptr, -1));
}

TEST(ClientMeshServices, CommittingServicesHandTheChunksToTheServerAndKeepTheLevelWhole)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    PurgeSharedMeshMaterials();
    // Declared after the server and therefore destroyed before it, while there is still a server
    // to give the committed objects back to.
    ClientMeshResourceServices services(true);
    auto level = HolvarIndexedMeshDefinition::Create(CXString("quad"));
    auto chunk = MeshChunkData::Create();
    E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fC01CN3fTg3fT02f"));
    ASSERT_NE(decl, nullptr);
    // The trailing parentheses zero the block. The vertex values do not matter here, only that a
    // block exists to be copied and handed over.
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[3 * 48]());
    std::unique_ptr<uint16_t[]> indices(new uint16_t[3]{0, 1, 2});
    // The chunk takes over both arrays, so the later checks have to reach them through the chunk.
    chunk->SetVertexData(decl, 3, std::move(vertices));
    chunk->SetIndexData(3, std::move(indices));
    level->AddChunk(chunk.Get());
    auto material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("StdZeroTex"), Zel::PString("quad"));
    level->AddMaterial(material.Get());
    MeshLODTable table;
    table.SetLODCount(1, false);
    table.SetLOD(0, level.Get(), 100.0f);

    // Upload builds and commits the mesh; GetClientMesh then finds that entry. This is why two
    // buffer loads are expected at the end and not four.
    services.Upload(table);
    CXAutoReference<ClientMesh> mesh = services.GetClientMesh(table);
    ASSERT_TRUE(mesh);
    const ClientChunk& client = *mesh->GetLOD(0).lod->GetChunk(0);
    EXPECT_TRUE(client.HasVertexBuffer()) << "committed";
    // The commit passed the client chunk's own copy on, so nothing is pending any more. The
    // level's blocks are separate and are checked below.
    EXPECT_EQ(client.GetPendingVertices(), nullptr);
    EXPECT_EQ(services.GetLoadState(table), 1);
    EXPECT_NE(chunk->GetVertexBytes(), nullptr) << "the level keeps its blocks";
    EXPECT_NE(chunk->GetIndices(), nullptr);
    EXPECT_EQ(server.Count("LoadBufferData"), 2u) << "the vertices and the indices";
    mesh = CXAutoReference<ClientMesh>();
    services.Purge();
    PurgeSharedMeshMaterials();
}

TEST(ClientMeshServices, AWorldsServicesAreInstalledOnlyOverNoneAndUninstalledOnlyByThemselves)
{
    ClientMeshResourceServices first(false), second(false);
    // What Get answers before this test installs anything; the last check compares addresses with
    // it to see that this state has come back.
    MeshResourceServices& base = MeshResourceServices::Get();
    ASSERT_TRUE(MeshResourceServices::InstallIfNone(&first));
    EXPECT_FALSE(MeshResourceServices::InstallIfNone(&second));
    EXPECT_EQ(&MeshResourceServices::Get(), &first);
    // Only the installed services can remove themselves, so an owner that never got its services
    // installed can still call this when it ends.
    MeshResourceServices::Uninstall(&second);
    EXPECT_EQ(&MeshResourceServices::Get(), &first) << "not the installed ones";
    MeshResourceServices::Uninstall(&first);
    EXPECT_EQ(&MeshResourceServices::Get(), &base);
}

// In a render world the renderer's nodes are committed: a shown mesh's node
// shows the client mesh the committing services loaded to the server (each
// chunk's buffers handed over, the level kept whole for the precache and
// the ray tests), joins the world's scene at the world's next drain, and
// leaves it when hidden.
TEST_F(ClientMeshes, InARenderWorldAShownMeshsNodeJoinsTheWorldsSceneShowingTheCommittedMesh)
{
    TestRenderWorld renderWorld;
    // The recording writes a handle as "#" and its number, so the expected lines are put together
    // in the same form.
    const std::string scene = "#" + std::to_string(renderWorld.GetRenderScene()->GetServerHandle());
    // The fixture's services stay the installed ones. The renderer below asks these instead,
    // because it uses the services it was constructed with.
    ClientMeshResourceServices committing{true};
    ClientMeshObjectRenderer committed{committing, &renderWorld};
    world.world.renderer = &committed;
    // Drops what the set-up recorded, so that the calls taken below are those of showing the
    // object.
    server.Take();
    MeshObject object(Ref(), &world.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    ASSERT_TRUE(object.GetInstance(0)->renderable);
    W2Renderable& body = *object.GetInstance(0)->renderable;
    // The cast holds because CreateRenderable builds each renderable on a ClientGeometryNode.
    auto* node = static_cast<ClientGeometryNode*>(body.GetNode());
    ASSERT_NE(node->GetMesh(), nullptr);
    const std::string nodeHandle = "#" + std::to_string(node->GetServerHandle());
    const std::string meshHandle = "#" + std::to_string(node->GetMesh()->GetServerHandle());
    const std::vector<std::string> made = server.Take();
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has(made, "SetNodeGeometry " + nodeHandle + " " + meshHandle)) << "the node shows the committed mesh";
    // rfind with position 0 tests for a prefix, so an added node is noticed whatever its handles
    // are.
    EXPECT_FALSE(std::any_of(made.begin(), made.end(),
                             [](const std::string& l) { return l.rfind("AddNodeToScene", 0) == 0; }))
        << "not in the scene before the drain";
    const ClientLOD& client = *node->GetMesh()->GetLOD(0).lod;
    const CXAutoReference<HolvarIndexedMeshDefinition> level = spec->GetEntry(0)->resource.GetLOD(0);
    ASSERT_TRUE(level);
    ASSERT_EQ(client.GetChunkCount(), 2u);
    for (uint32_t c = 0; c < client.GetChunkCount(); ++c) {
        EXPECT_TRUE(client.GetChunk(c)->HasVertexBuffer()) << c;
        EXPECT_NE(level->GetChunk(c)->GetVertexBytes(), nullptr) << "the level keeps its blocks " << c;
    }
    EXPECT_GT(server.LiveObjects(), 0u) << "committed meshes and nodes hold server objects";

    // New renderables wait in the world's queue until it is applied here, which is why
    // AddNodeToScene shows up only in the calls taken next.
    renderWorld.ApplyQueuedRenderables();
    EXPECT_TRUE(has(server.Take(), "AddNodeToScene " + scene + " " + nodeHandle));
    EXPECT_TRUE(body.IsInScene());
    body.SetVisible(false);
    EXPECT_TRUE(has(server.Take(), "RemoveNodeFromScene " + scene + " " + nodeHandle));

    object.UnlockMeshes(1);
    // Counted by hand, because Renderables() asks the fixture's own renderer and not this one.
    size_t left = 0;
    committed.ForEachRenderable([&](const ClientMeshObjectRenderer::Shown&) { ++left; });
    EXPECT_EQ(left, 0u) << "a gone renderable is forgotten";
    // The local renderer ends with the test while the fixture's world lives on, so the world must
    // not be left pointing to it.
    world.world.renderer = &renderer;
    committing.Purge();
}

// A replaced texture goes into the slots of that texture's name in the
// renderable's own copy of its mesh; the mesh's other renderables keep theirs.
TEST_F(ClientMeshes, AReplacedTextureIsWhatTheRenderablesOwnMaterialsThenHold)
{
    restest::FakeRenderClient client;
    TextureCache::Clear();
    // The work is done in a method of its own so that the objects it makes are gone before the
    // cache is cleared again and the render client ends. A failed ASSERT inside returns from that
    // method only, so the clearing still runs.
    ReplacedTextures();
    TextureCache::Clear();
}

void ClientMeshes::ReplacedTextures()
{
    const std::filesystem::path root(folder.Path());
    // All three get the same picture, so the checks below go by texture name and not by content.
    // No file is written for "missing.texture", which a later call relies on.
    for (const char* name : {"paint.texture", "red.texture", "blue.texture"})
        meshtest::WriteFile(root / name, texturefile::WriteTextureFile(
                                             texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1)));
    meshtest::Chunk painted;
    painted.material.name = "painted.m";
    painted.material.textures = {{1, "paint.texture", 1.0f}};
    painted.geometry = meshtest::Quad(1.0f, 3.0f);
    meshtest::WriteFile(root / "painted.im", meshtest::MeshFile({painted}).Data());
    MeshObjectAssetSpec paintedSpec(KUID(600, 78, 0), files.Get(),
                                    meshobjecttest::Config("kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n"
                                                           "  body\n  {\n    mesh \"painted.im\"\n    auto-create 1\n  }\n}\n"));
    paintedSpec.Init();
    paintedSpec.LinkMeshes();
    MeshObject first(SpecReference(&paintedSpec), &world.world, false), second(SpecReference(&paintedSpec), &world.world, false);
    for (MeshObject* o : {&first, &second}) {
        o->ShowAutoCreateMeshes();
        o->LockMeshes(1);
    }
    W2Renderable& renderable = *first.GetInstance(0)->renderable;
    ClientMesh* shared = renderable.GetNode()->GetMesh();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);
    // The shared material. The test comes back to it after the replacement to show that it was not
    // written.
    ClientMaterial& theirs = *shared->GetLOD(0).lod->GetMaterial(0);
    const Zel::PString paint("paint.texture");
    ASSERT_EQ(theirs.GetTextureName(0), paint);
    // A slot's name and its texture's name are two things: a replacement finds its slots by the
    // texture's name, while the texture is read back through the slot's.
    const Zel::PString slot = theirs.GetSlotName(0);
    const ClientTexture* before = theirs.GetTexture(slot).Get();
    ASSERT_NE(before, nullptr);

    // No slot of that texture, or a replacement that does not load: nothing changes.
    EXPECT_EQ(renderer.ReplaceTexture(renderable, Zel::PString("none.texture"), paintedSpec, Zel::PString("red.texture")), 0u);
    // The call above ends at the search, before a load is tried. This one finds its slot but gets
    // no texture. Both return before OwnMesh, so the node must still show the shared mesh.
    EXPECT_EQ(renderer.ReplaceTexture(renderable, paint, paintedSpec, Zel::PString("missing.texture")), 0u);
    EXPECT_EQ(renderable.GetNode()->GetMesh(), shared) << "no copy made for nothing";

    // 1 is the number of slots changed: one material with one slot of that name.
    EXPECT_EQ(renderer.ReplaceTexture(renderable, paint, paintedSpec, Zel::PString("red.texture")), 1u);
    ClientMesh* own = renderable.GetNode()->GetMesh();
    ASSERT_NE(own, shared);
    ClientMaterial& mine = *own->GetLOD(0).lod->GetMaterial(0);
    ASSERT_NE(mine.GetTexture(slot).Get(), nullptr);
    EXPECT_EQ(mine.GetTexture(slot)->GetName(), Zel::PString("red.texture"));
    EXPECT_EQ(mine.GetTextureName(0), paint) << "the slot keeps its name for the next replacement";
    EXPECT_EQ(theirs.GetTexture(slot).Get(), before) << "the shared material is unchanged";
    EXPECT_EQ(second.GetInstance(0)->renderable->GetNode()->GetMesh(), shared);

    // A texture-group entry's resource, into the same copy.
    ResourceHandle blue(SpecReference(), [&] {
        auto* texture = new HolvarTextureResource;
        texture->SetSource(files.Get(), CXString("blue.texture"), false);
        return texture;
    }(), true);
    // The handle was made with an empty spec reference, so the file is kept under the renderable's
    // own asset; the expected list below therefore names the painted spec's KUID.
    EXPECT_EQ(renderer.ReplaceTextureFromResource(renderable, paint, blue), 1u);
    EXPECT_EQ(renderable.GetNode()->GetMesh(), own);
    EXPECT_EQ(mine.GetTexture(slot)->GetName(), Zel::PString("blue.texture"));
    // An empty handle has no texture resource, so the call returns before it touches the slots or
    // the kept files.
    EXPECT_EQ(renderer.ReplaceTextureFromResource(renderable, paint, ResourceHandle()), 0u);
    EXPECT_EQ(mine.GetTexture(slot)->GetName(), Zel::PString("blue.texture"));

    // The files kept for a client that paints from files: one per texture
    // name, the last replacement's, in the asset whose folder holds it.
    const auto filesOf = [&](const W2Renderable& of) {
        // One line per kept replacement, with slot texture, asset and file, and then a "shows"
        // line with the answer of ShownTextureFile. The asset is left out there when it is null,
        // which stands for the level's own file.
        std::vector<std::string> out;
        renderer.ForEachRenderable([&](const ClientMeshObjectRenderer::Shown& shown) {
            if (&shown.renderable != &of)
                return;
            for (const ClientMeshObjectRenderer::ReplacedFile& r : shown.replaced)
                out.push_back(std::string(r.slotTexture.TextOrEmpty()) + " " +
                              r.asset.ToString().TextOrEmpty() + " " + r.file.Text());
            const CXString level = shown.levels.GetLOD(0).lod->GetMaterial(0)->GetTextureFiles().front();
            KUID asset;
            std::string file;
            ClientMeshObjectRenderer::ShownTextureFile(shown, level, asset, file);
            out.push_back("shows " + file + (asset.IsNull() ? "" : " of " + std::string(asset.ToString().TextOrEmpty())));
        });
        return out;
    };
    const std::string paintedKuid = paintedSpec.GetKUID().ToString().TextOrEmpty();
    EXPECT_EQ(filesOf(renderable), (std::vector<std::string>{"paint.texture " + paintedKuid + " blue.texture",
                                                             "shows blue.texture of " + paintedKuid}))
        << "the red file's place taken by the blue one; none kept for a missing file or another name";
    // No kept line and no asset: the replacements above went to the first object's record alone.
    EXPECT_EQ(filesOf(*second.GetInstance(0)->renderable), (std::vector<std::string>{"shows paint.texture"}))
        << "the other renderable shows its level's file";

    // The mesh object's own replacement reaches the picture the same way.
    second.ReplaceTexture(paint, blue, MeshObject::kAllMeshes);
    // Fetched after the replacement, because that call has exchanged the node's mesh for a private
    // copy.
    ClientMesh* secondOwn = second.GetInstance(0)->renderable->GetNode()->GetMesh();
    ASSERT_NE(secondOwn, shared);
    EXPECT_EQ(secondOwn->GetLOD(0).lod->GetMaterial(0)->GetTexture(slot)->GetName(), Zel::PString("blue.texture"));
}
