#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingServerInterface.h"
#include "buffers/ClientVertexBuffer.h"
#include "cab/CabInteriorObject.h"
#include "cab/CabinLeverOverlayMesh.h"
#include "interface/VertexDecl.h"
#include "material/ClientMaterial.h"
#include "mesh/ClientChunk.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderclient/ClientTexture.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace cab_render_tests {

TagContainer Config(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// The cab's mesh object: a main mesh and one lever with five notches, the
// render scene and overlay texture of the render client, the handle's
// instance turned about z, the key map and script calls written down.
struct Host : CabInteriorHost
{
    Host()
    {
        lever = Config("kind \"lever\"\nnotches 0,0.25,0.5,0.75,1\nnotchheight 3,2,1,1,3\ntooltip-text \"Throttle\"\n");
    }
    uint32_t GetMeshCount() const override { return 2; }
    std::string GetMeshName(uint32_t i) const override { return i == 0 ? "main" : "throttle"; }
    TagContainer GetMeshConfig(uint32_t i) const override { return i == 1 ? lever : TagContainer(); }
    bool HasScriptInstance() const override { return script; }
    void CallUserSetControl(CabinControl&, float) override {}
    void CallAttach() override { log.push_back("Attach"); }
    void CallDetach() override { log.push_back("Detach"); }
    KUID GetControlSet() const override { return controlSet; }
    void RegisterKeyMap(const KUID& k) override { log.push_back("key map " + std::to_string(k.contentId)); }
    void UnregisterKeyMap() override { log.push_back("key map gone"); }
    void PostScriptMessage(const std::string& major, const std::string& minor) override
    {
        log.push_back(major + " " + minor);
    }
    void TriggerSoundScriptEvent(const std::string& name) override { log.push_back("sound script " + name); }
    void DefaultAnimationEvent(int32_t kind, const std::string& name) override
    {
        log.push_back("Animation-Event " + std::to_string(kind) + " " + name);
    }
    void LockMeshes(bool locked) override { log.push_back(locked ? "lock" : "unlock"); }
    void RunSoundScript(bool running) override { log.push_back(running ? "player on" : "player off"); }
    ClientScene* GetRenderScene() const override { return scene; }
    ClientTexture* GetLeverOverlayTexture() const override { return texture; }
    bool GetMeshInstanceTransform(uint32_t, Zel::Vector3& at, Zel::Quaternion& world,
                                  Zel::Quaternion& local) const override
    {
        at = {1.0f, 2.0f, 3.0f};
        world.FromEuler(0.0f, 0.0f, 0.5f);
        local.FromEuler(0.0f, 0.0f, 0.2f);
        return true;
    }
    void RegisterLabel(CabinControl& c, bool on) override
    {
        log.push_back((on ? "label " : "no label ") + c.GetName());
    }

    TagContainer lever;
    ClientScene* scene = nullptr;
    ClientTexture* texture = nullptr;
    KUID controlSet = KUID::Null();
    bool script = true;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

bool Over(uint32_t mesh, float& best)
{
    if (mesh != 1 || best <= 1.0f)
        return false;
    best = 1.0f;
    return true;
}

// A lever settled at 0.25 and hovered for one update: its marks reach the
// render client as one vertex buffer of 24-byte vertices, each notch's quad
// starting at the angle where the handle points at the notch, its colours
// packed from the ramp by place and reach at opacity 0.1.
TEST(CabinLeverOverlayMesh, TheVertexBufferHoldsTheMarksAnglesAndColours)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    ClientScene scene;
    Host host;
    host.scene = &scene;
    {
        CabInteriorObject cab(host);
        cab.Initialise();
        cab.UpdateHover(Over);
        cab.Drag(0, -84);
        cab.Update();
        EXPECT_EQ(cab.GetOverlay(1), nullptr) << "without the overlay texture only the label shows";
    }

    // A texture of the render client; the marks need one to be built.
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    host.texture = texture.Get();
    CabInteriorObject cab(host);
    cab.Initialise();
    cab.UpdateHover(Over);
    cab.Drag(0, -84); // 84 pixels up over a range of 1: 0.252, the notch at 0.25
    ASSERT_FLOAT_EQ(cab.GetControlSet().GetControl(1)->GetSettledValue(), 0.25f);
    server.Take();
    cab.Update();
    CabinLeverOverlayMesh* overlay = cab.GetOverlay(1);
    ASSERT_NE(overlay, nullptr);
    ClientVertexBuffer* buffer = overlay->GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexDecl(), GetVertexDeclP3fC01CT02f());
    ASSERT_EQ(buffer->GetElementSize(), 24);
    ASSERT_EQ(buffer->GetElementCount(), 20);
    ASSERT_NE(buffer->GetData(), nullptr);
    std::vector<VertexP3fC01CT02f> v(20, VertexP3fC01CT02f(0, 0, 0, 0, 0, 0));
    std::memcpy(v.data(), buffer->GetData(), 20 * 24);

    struct Mark
    {
        float notch;
        uint32_t colour; // alpha, blue, green, red from the high byte down
    };
    // Reached (at or below 0.25): hi 1, lo 0.5, end 0.2, e = 0.02; not
    // reached: hi 0.5, lo 0, end 0, e = 0.05; a = 0.05 and q = 1 - notch.
    const Mark marks[] = {
        {0.0f, 0x057F32FFu},  // q 1: (1, 1 + (0.2 - 1) x 1, 0.5, 0.02): green 0.19999999, 50
        {0.25f, 0x0A7FC4FFu}, // q 0.75: (1, 0.771, 0.5, 0.0414)
        {0.5f, 0x0C007F3Fu},  // q 0.5: (0.25, 0.5, 0, 0.05)
        {0.75f, 0x0C007F00u}, // q 0.25: (0, 0.5, 0, 0.05)
        {1.0f, 0x0C007F00u},  // q 0: (0, 0.5, 0, 0.05)
    };
    const float pi = 3.14159265f, r = 0.25f;
    const float widths[] = {0.2f, 0.05f, 0.05f, 0.05f, 0.2f};
    for (size_t j = 0; j < 5; ++j) {
        const float theta = pi / 2.0f - 4.712389f * marks[j].notch;
        const VertexP3fC01CT02f& first = v[4 * j];
        const VertexP3fC01CT02f& third = v[4 * j + 2];
        EXPECT_NEAR(first.position[0], r * std::cos(theta), 1e-5f) << j;
        EXPECT_NEAR(first.position[1], r * std::sin(theta), 1e-5f) << j;
        EXPECT_NEAR(third.position[0], r * std::cos(theta - widths[j]), 1e-5f) << j;
        EXPECT_NEAR(third.position[1], r * std::sin(theta - widths[j]), 1e-5f) << j;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(v[4 * j + k].colour, marks[j].colour) << j << " corner " << k;
        EXPECT_EQ(first.texture[0], 0.0f);
        EXPECT_EQ(first.texture[1], 1.0f);
        EXPECT_EQ(third.texture[0], 1.0f);
        EXPECT_EQ(third.texture[1], 0.0f);
    }
    // The notch at 0 along +y, the one at 1 along -x; height 2 the lower quarter.
    EXPECT_NEAR(v[0].position[0], 0.0f, 1e-5f);
    EXPECT_NEAR(v[16].position[1], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v[4 + 1].position[2], -0.075f / 4.0f);
    EXPECT_FLOAT_EQ(v[4].position[2], -0.075f / 2.0f);

    // The material, the node in the scene, and the node following the pivot
    // but not the handle's turn (0.5 about z less the handle's 0.2).
    const ClientMaterial* material = overlay->GetMaterial();
    EXPECT_STREQ(material->GetDescriptor().GetType().TextOrEmpty(), "UnlitOneTex");
    EXPECT_STREQ(material->GetDescriptor().GetInstanceName().TextOrEmpty(), "CabinLeverOverlay");
    EXPECT_EQ(material->GetTexture(Zel::PString("texture0")).Get(), texture.Get());
    EXPECT_TRUE(overlay->GetNode()->IsEnabled());
    EXPECT_EQ(server.Count("AddNodeToScene"), 1u);
    const Zel::Vector3& at = overlay->GetNode()->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.z, 3.0f);
    const Zel::Quaternion& q = overlay->GetNode()->GetOrientation();
    EXPECT_NEAR(2.0f * std::atan2(q.z, q.w), 0.3f, 1e-5f);

    // Each opacity step builds the marks again; leaving fades them out.
    cab.Update();
    EXPECT_NE(cab.GetOverlay(1), overlay);
    cab.UpdateHover([](uint32_t, float&) { return false; });
    for (int i = 0; i < 2; ++i)
        cab.Update();
    EXPECT_EQ(cab.GetOverlay(1), nullptr);
    EXPECT_EQ(server.Count("RemoveNodeFromScene"), server.Count("AddNodeToScene"));
}

TEST(CabinLeverOverlayMesh, TheInverseUndoesARotation)
{
    Zel::Quaternion q;
    q.FromEuler(0.3f, -0.2f, 1.1f);
    const Zel::Quaternion one = CabinLeverOverlayMesh::Product(q, CabinLeverOverlayMesh::Inverse(q));
    EXPECT_NEAR(one.x, 0.0f, 1e-6f);
    EXPECT_NEAR(one.y, 0.0f, 1e-6f);
    EXPECT_NEAR(one.z, 0.0f, 1e-6f);
    EXPECT_NEAR(one.w, 1.0f, 1e-6f);
    // Not of unit length: divided by the squared length.
    const Zel::Quaternion inv = CabinLeverOverlayMesh::Inverse(Zel::Quaternion{0.0f, 0.0f, 2.0f, 0.0f});
    EXPECT_FLOAT_EQ(inv.z, -0.5f);
}

// The cab's life with its script and key map: attached once made and again
// after its script's initialisation (the control set's key map first), key
// bindings posted as "ControlSet" messages, animation events of kind 0 as
// sound-script events, and on destruction "Detach" before the rest goes.
TEST(CabInteriorObject, ItsScriptKeyMapAndAnimationEvents)
{
    Host host;
    host.controlSet = KUID(570470, 77, 0);
    {
        CabInteriorObject cab(host);
        cab.Initialise();
        cab.Attach();
        cab.OnScriptInitialised();
        cab.OnScriptInitialised();
        cab.OnKeyBinding("horn", false);
        cab.OnKeyBinding("horn", true);
        cab.OnAnimationEvent(0, "door-open");
        cab.OnAnimationEvent(2, "wave");
        EXPECT_FALSE(cab.IsShown());
        cab.SetActive(true);
        EXPECT_TRUE(cab.IsShown());
    }
    EXPECT_EQ(host.log, (Log{"lock", "Attach", "key map 77", "Attach", "Attach", "ControlSet horn",
                             "ControlSet horn-up", "sound script door-open", "Animation-Event 2 wave", "Detach",
                             "key map gone", "unlock", "player off"}));
    // Without a script instance nothing is called; a cab seen from outside always shows.
    host.log.clear();
    host.script = false;
    host.controlSet = KUID::Null();
    InteriorSpecParams params = InteriorSpecParams::Read(Config("cabin-visible-from-outside 1\n"));
    {
        CabInteriorObject cab(host, params);
        cab.Attach();
        cab.OnScriptInitialised();
        EXPECT_TRUE(cab.IsShown());
    }
    EXPECT_EQ(host.log, (Log{"unlock", "player off"}));
}

TEST(CabInteriorObject, TheGridBoundsLieAroundTheRenderOrigin)
{
    struct Case
    {
        int32_t x, y, minX, minY, maxX, maxY;
    };
    const Case cases[] = {{0, 0, -1, -1, 1, 1}, {2, -3, 71, -109, 73, -107}};
    for (const Case& c : cases) {
        const CabInteriorObject::GridBounds b = CabInteriorObject::GetGridBounds(c.x, c.y);
        EXPECT_EQ(b.minX, c.minX);
        EXPECT_EQ(b.minY, c.minY);
        EXPECT_EQ(b.maxX, c.maxX);
        EXPECT_EQ(b.maxY, c.maxY);
        EXPECT_EQ(b.flags, 0);
    }
}

TEST(InteriorSpecParams, TheInteriorsFlagsAndControlsType)
{
    struct Case
    {
        const char* text;
        bool outside, fromCabin, shadows;
        int32_t controls;
    };
    const Case cases[] = {
        {"kind \"interior\"\n", false, false, false, 3},
        {"cabin-visible-from-outside 1\ninterior-controls-type \"none\"\n", true, false, false, 0},
        {"outside-visible-from-cabin 1\ninterior-controls-type \"hostler\"\n", false, true, false, 1},
        {"enable-shadows-in-cab 1\ninterior-controls-type \"full\"\n", false, false, true, 2},
        {"interior-controls-type \"most\"\n", false, false, false, 3},
    };
    for (const Case& c : cases) {
        const InteriorSpecParams p = InteriorSpecParams::Read(Config(c.text));
        EXPECT_EQ(p.cabinVisibleFromOutside, c.outside) << c.text;
        EXPECT_EQ(p.outsideVisibleFromCabin, c.fromCabin) << c.text;
        EXPECT_EQ(p.enableShadowsInCab, c.shadows) << c.text;
        EXPECT_EQ(p.controlsType, c.controls) << c.text;
        EXPECT_EQ(p.cameras.cameras.size(), 1u) << "one camera at the origin";
    }
}

// A digital dial hung at an attachment point makes its 3-D text once, in
// the configured font, size and colour; a lever's label is its tooltip,
// centred, white at the overlay's opacity.
TEST(CabinDigitalDial, ItsTextIsMadeInTheConfiguredFont)
{
    struct Interior : CabinInterior
    {
        std::string GetMeshName(uint32_t) const override { return "speedo"; }
        int32_t FindMeshIndex(const std::string&) const override { return -1; }
        void UserSetControl(CabinControl&) override {}
        std::shared_ptr<void> PlaySound(const char*, const std::string&, bool) override { return nullptr; }
        bool IsMeshAttached(uint32_t) const override { return attached; }
        void CreateDialText(uint32_t index, const std::string& font, float size, const float (&rgba)[4]) override
        {
            made.push_back(std::to_string(index) + " " + font + " " + std::to_string(size) + " " +
                           std::to_string(int(rgba[0] * 255.0f + 0.5f)) + "," +
                           std::to_string(int(rgba[1] * 255.0f + 0.5f)) + "," +
                           std::to_string(int(rgba[2] * 255.0f + 0.5f)) + "," +
                           std::to_string(int(rgba[3] * 255.0f + 0.5f)));
        }
        bool attached = true;
        std::vector<std::string> made;
    };
    struct Case
    {
        const char* text;
        bool attached;
        Log made;
    };
    const Case cases[] = {
        {"kind \"digital-dial-spd\"\n", true, {"3 swiss 0.020000 255,255,255,255"}},
        {"kind \"digital-dial-prs\"\nfont \"\"\nfontsize 0.05\nfontcolor 255,128,0\n",
         true,
         {"3 swiss 0.050000 255,128,0,255"}},
        {"kind \"digital-dial-spd\"\nfont \"mono\"\nfontcolor 10,20,30,40\n", true, {"3 mono 0.020000 10,20,30,40"}},
        {"kind \"digital-dial-spd\"\nfont \"mono\"\n", false, {}},
    };
    for (const Case& c : cases) {
        Interior interior;
        interior.attached = c.attached;
        auto dial = CabinControl::Create(interior, 3, Config(c.text));
        ASSERT_NE(dial, nullptr) << c.text;
        EXPECT_EQ(interior.made, c.made) << c.text;
        EXPECT_EQ(static_cast<CabinDigitalDial&>(*dial).HasText(), c.attached) << c.text;
    }

    Interior interior;
    auto lever = CabinControl::Create(interior, 2, Config("kind \"lever\"\ntooltip-text \"Reverser\"\n"));
    auto& l = static_cast<CabinLever&>(*lever);
    lever->SetMouseOver(true);
    lever->Update();
    lever->Update();
    const CabinLever::Label label = l.GetLabel();
    EXPECT_EQ(label.text, "Reverser");
    EXPECT_FLOAT_EQ(label.alignment, 0.5f);
    EXPECT_FLOAT_EQ(label.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(label.colour[3], 0.2f);
}

} // namespace cab_render_tests
