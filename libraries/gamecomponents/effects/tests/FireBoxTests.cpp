/*
 * Checks that a FireBox takes over the materials of its fire, coal and glow meshes, refuses meshes
 * of the wrong shape, and turns intensity and time into a coal frame and a pulsing colour.
 * FirePiece builds a small mesh to a FireMeshSpec and remembers the material it began with, so a
 * test can see whether Init replaced it. FireCab puts four pieces, a box and the recording server
 * together. Nothing is drawn: the results are read from the box and from the calls the server
 * recorded.
 */
#include "RecordingServerInterface.h"
#include "firebox/FireBox.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "renderables/W2Renderable.h"
#include "renderclient/ClientTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The defaults are a shape that Init accepts for the fire and the glow, so a test names only what
// it wants to be wrong.
struct FireMeshSpec
{
    uint64_t vertices = 4;
    uint64_t indices = 6;
    uint8_t primitive = ClientChunk::kPoints;
    int textures = 1;
    uint32_t lods = 1;
};

// A renderable over a mesh of one level with one chunk and one material.
struct FirePiece
{
    explicit FirePiece(const FireMeshSpec& spec)
    {
        // Each object made with new here starts with one reference of its maker. Once the mesh,
        // the chunk and the material have been handed on, Release gives that reference up and the
        // new holder alone keeps them alive.
        auto* mesh = new ClientMesh();
        mesh->SetLODCount(int32_t(spec.lods), true);
        ClientLOD* lod = mesh->GetLOD(0).lod.Get();
        auto* chunk = new ClientChunk();
        E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
        chunk->SetVertexData(decl, spec.vertices, std::unique_ptr<uint8_t[]>(new uint8_t[spec.vertices * 32]()));
        // Two bytes an index and two over, all zeroed: 6 indices take 14 bytes.
        chunk->SetIndexData(spec.indices, std::unique_ptr<uint8_t[]>(new uint8_t[spec.indices * 2 + 2]()));
        chunk->SetPrimitive(spec.primitive);
        auto* material = new ClientMaterial();
        for (int i = 0; i < spec.textures; ++i) {
            // Each pass replaces the member, so it ends up holding the last texture made, or none
            // when the spec asks for 0.
            texture = ClientTexture::Create();
            material->SetTexture(Zel::PString(("slot" + std::to_string(i)).c_str()), texture.Get());
        }
        lod->AddChunk(chunk);
        lod->AddMaterial(material);
        // Not a counted reference: it serves only to compare addresses and must not be used once
        // Init has put another material in its place.
        original = material;
        chunk->Release();
        material->Release();
        node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(mesh));
        mesh->Release();
        renderable = std::make_unique<W2Renderable>(node.Get());
    }
    // Looked up through the node on each call, so it shows the material in place now and not the
    // one the piece was built with.
    ClientMaterial* Material() const { return node->GetMesh()->GetLOD(0).lod->GetMaterial(0).Get(); }
    CXAutoReference<ClientTexture> texture;
    ClientMaterial* original = nullptr;
    CXAutoReference<ClientGeometryNode> node;
    std::unique_ptr<W2Renderable> renderable;
};

struct FireCab
{
    explicit FireCab(const FireMeshSpec& fireSpec = FireMeshSpec(), const FireMeshSpec& glowSpec = FireMeshSpec())
        : main(FireMeshSpec()), fire(fireSpec), coal(FireMeshSpec{3, 3, ClientChunk::kTriangles, 1, 1}), glow(glowSpec)
    {
    }
    bool Init()
    {
        return box.Init(main.renderable.get(), fire.renderable.get(), coal.renderable.get(), glow.renderable.get());
    }
    // The order of these members matters. The server is made before the pieces and goes after
    // them, and the box goes first, while the renderables it was given still exist.
    RecordingServerInterface server;
    FirePiece main, fire, coal, glow;
    FireBox box;
};

} // namespace

TEST(FireBox, InitGivesTheThreeMeshesMaterialsOfTheirOwn)
{
    FireCab cab;
    ASSERT_TRUE(cab.Init());
    EXPECT_TRUE(cab.box.IsInitialised());
    EXPECT_EQ(cab.fire.Material(), cab.box.GetFireMaterial());
    EXPECT_EQ(cab.coal.Material(), cab.box.GetCoalMaterial());
    EXPECT_EQ(cab.glow.Material(), cab.box.GetGlowMaterial());
    EXPECT_EQ(cab.box.GetFireMaterial()->GetDescriptor().GetType(), Zel::PString("FireBoxFire"));
    EXPECT_EQ(cab.box.GetCoalMaterial()->GetDescriptor().GetInstanceName(), Zel::PString("Coal"));
    EXPECT_EQ(cab.box.GetGlowMaterial()->GetDescriptor().GetInstanceName(), Zel::PString("FireGlow"));
    EXPECT_EQ(cab.box.GetFireMaterial()->GetTexture(Zel::PString("texture0")).Get(), cab.fire.texture.Get());
    // The fire's override is recorded before the glow's, and the blend group is the last character
    // of each entry.
    EXPECT_EQ(cab.server.Count("SetMaterialOverride"), 2u) << "fire and glow blend";
    const auto overrides = cab.server.Matching("SetMaterialOverride");
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].back(), '2') << "the fire's blend group";
    EXPECT_EQ(overrides[1].back(), '0') << "the glow's";
    EXPECT_GE(cab.server.Count("SetMaterialParameter"), 6u);
    // A second Init changes nothing.
    ClientMaterial* fire = cab.box.GetFireMaterial();
    // The second call reports false although the box is ready, so the result tells whether this
    // call did the work.
    EXPECT_FALSE(cab.Init());
    EXPECT_EQ(cab.box.GetFireMaterial(), fire);
}

TEST(FireBox, MeshesThatDoNotFitAreRefusedBeforeAnyMaterialChanges)
{
    struct Case
    {
        const char* what;
        FireMeshSpec fire;
        FireMeshSpec glow;
    };
    // Each case spoils one property of the fire and leaves the rest fitting, so a refusal can have
    // only that reason.
    const Case cases[] = {
        {"five fire vertices", FireMeshSpec{5, 6}, FireMeshSpec()},
        {"nine fire indices", FireMeshSpec{4, 9}, FireMeshSpec()},
        {"fire drawn as triangles", FireMeshSpec{4, 6, ClientChunk::kTriangles}, FireMeshSpec()},
        {"fire with two textures", FireMeshSpec{4, 6, ClientChunk::kPoints, 2}, FireMeshSpec()},
        {"fire of two levels", FireMeshSpec{4, 6, ClientChunk::kPoints, 1, 2}, FireMeshSpec()},
    };
    for (const Case& c : cases) {
        FireCab cab(c.fire, c.glow);
        EXPECT_FALSE(cab.Init()) << c.what;
        EXPECT_FALSE(cab.box.IsInitialised()) << c.what;
        EXPECT_EQ(cab.fire.Material(), cab.fire.original) << c.what;
        // The coal mesh fits in these cases and still keeps its material, because the fire is
        // checked before anything is replaced.
        EXPECT_EQ(cab.coal.Material(), cab.coal.original) << c.what;
    }
    // A glow without a texture fails last: fire and coal are replaced already.
    FireCab late(FireMeshSpec(), FireMeshSpec{4, 6, ClientChunk::kPoints, 0});
    EXPECT_FALSE(late.Init());
    EXPECT_NE(late.fire.Material(), late.fire.original);
    EXPECT_NE(late.coal.Material(), late.coal.original);
    EXPECT_EQ(late.glow.Material(), late.glow.original);
    // On a ready box full intensity would show frame 7, so a frame of 0 below proves that Update
    // did nothing.
    late.box.SetIntensity(1.0f);
    late.box.Update(0.1f);
    EXPECT_EQ(late.box.GetCoalFrame(), 0) << "an uninitialised firebox does nothing";
    FireBox bare;
    EXPECT_FALSE(bare.Init(nullptr, nullptr, nullptr, nullptr));
}

TEST(FireBox, TheCoalStepsThroughItsFramesAndTheColourPulses)
{
    FireCab cab;
    ASSERT_TRUE(cab.Init());
    // Init has sent material parameters of its own. They are taken out here so that the count
    // further down covers only the steps.
    cab.server.Take();
    int sent = 0;
    int32_t last = 0;
    for (int step = 0; step <= 8; ++step) {
        const float intensity = float(step) / 8.0f;
        cab.box.SetIntensity(intensity);
        cab.box.Update(0.0f);
        // The frame is the intensity times 8, held at 7: step 4 gives 0.5 and frame 4, and step 8
        // would give 8 but stays on the last frame.
        const int32_t expected = std::min(step, 7);
        EXPECT_EQ(cab.box.GetCoalFrame(), expected) << intensity;
        // Step 0 expects the frame the coal already shows and step 8 repeats frame 7, so nine
        // steps make seven changes.
        sent += expected != last ? 1 : 0;
        last = expected;
    }
    size_t frames = 0;
    for (const std::string& call : cab.server.Matching("SetMaterialParameter"))
        frames += call.find(" currentFrame ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(frames, size_t(sent)) << "sent only when it changes: frames 1 to 7";
    cab.box.SetIntensity(0.5f);
    cab.box.Update(0.0f);
    EXPECT_EQ(cab.box.GetCoalFrame(), 4);
    cab.box.SetIntensity(0.0f);
    cab.box.Update(0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cab.box.GetEmissive()[i], 0.0f);
    EXPECT_EQ(cab.box.GetCoalFrame(), 0);
    cab.box.SetIntensity(7.0f);
    EXPECT_EQ(cab.box.GetIntensity(), 1.0f) << "clamped";

    // The pulse runs from colour A to B; a step past 1 swaps them and restarts at 0.
    cab.box.SetPhase(0.0f);
    // The updates so far had a step of 0, so the pulse starts from 0 here and moves 2.25 a second:
    // 0.2 * 2.25 = 0.45.
    cab.box.Update(0.2f);
    EXPECT_FLOAT_EQ(cab.box.GetPulse(), 0.45f);
    // The mix is 0.495 + 0.45 = 0.945, and the flicker at phase 0 raises it by 1.15 to 1.087.
    const float mixed = (0.9f * 0.55f + 1.0f * 0.45f) * 1.15f;
    EXPECT_FLOAT_EQ(cab.box.GetEmissive()[0], mixed);
    // 0.45 + 0.5 * 2.25 = 1.575 passes 1, and what is over is dropped, not carried into the next
    // pulse.
    cab.box.Update(0.5f);
    EXPECT_EQ(cab.box.GetPulse(), 0.0f);
    EXPECT_EQ(cab.box.GetColourA()[0], 1.0f) << "swapped";
    cab.box.SetPhase(3.14159265f);
    cab.box.Update(0.0f);
    // The pulse is 0, so the colour is purely A, which is 1.0 after the swap, times 0.85.
    EXPECT_NEAR(cab.box.GetEmissive()[0], 1.0f * 0.85f, 1e-5) << "the flicker's low";
}
