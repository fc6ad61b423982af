// A full map object's particle effects and sound script: while its mesh
// object's meshes exist in a world with a particle manager, an emitter of
// each of its spec's "smoke" effects stands at the mesh's point of the name
// the effect gives (the object's own point without one); "pfx" switches turn
// them on and off by number, and they go with the meshes. In a world with a
// sound manager its sound script plays meanwhile, and the events playing
// when the meshes go play again when they come back.

#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MeshObject.h"
#include "MeshObjectTestSupport.h"
#include "scenery/MOIndustry.h"
#include "signals/MOSignalAssetSpec.h"
#include "trackside/MOTracksideAssetSpec.h"
#include "PFXEmitterRegistry.h"
#include "ParticleTestSupport.h"
#include "ScriptedFrameClock.h"
#include "SoundManager.h"
#include "SoundScriptObject.h"
#include "context/GSContext.h"
#include "index/AssetIndex.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "interface/RenderInterfaceValues.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>

namespace mapobjectemittertest {

// The effect "smoke0" at the mesh's point "a.top" (2 m up), "smoke1" at a
// point the mesh does not have.
const char* const kConfig = "kind \"scenery\"\nholvar-build 3.5\n"
                            "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n"
                            "smoke0\n{\n  attachment \"a.top\"\n  rate 5\n}\n"
                            "smoke1\n{\n  attachment \"a.chimney\"\n  rate 2\n}\n";

using particletest::RunningManager;

// The spec of kConfig, its mesh loaded from the fixture's mesh services.
struct Scenery
{
    meshobjecttest::MeshServices services;
    vosktest::TempFolder folder{"vosk-mapobject-emitters"};
    CXAutoReference<HolvarAssetAccessor> files;
    std::unique_ptr<MapObjectAssetSpec> spec;

    explicit Scenery(const char* config = kConfig)
    {
        AssetIndex::Global().StartEmptySettings();
        files = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
        spec = std::make_unique<MapObjectAssetSpec>(KUID(800, 95, 0), files.Get(), meshobjecttest::Config(config));
        spec->Init();
        spec->LinkMeshes();
        for (uint32_t i = 0; i < spec->GetMeshCount(); ++i)
            spec->GetEntry(i)->resource.LoadResource();
    }
};

TEST(MapObjectEmitters, TheSpecsEffectsEmitAtTheMeshsPointsWhileItsMeshesExistAndSwitchByNumber)
{
    Scenery scenery;
    ASSERT_EQ(scenery.spec->GetEmitterSpecIds().size(), 2u);
    EXPECT_FALSE(scenery.spec->IsSimple()) << "effects make a full object";
    RunningManager m;
    meshobjecttest::World w(false);
    w.world.particles = &m.manager;
    const size_t before = m.OnItsThread([&] { return m.manager.GetEmitterCount(); });

    MapObject object(nullptr, SpecReference(scenery.spec.get()));
    MeshObject mesh(SpecReference(scenery.spec.get()), &w.world, false);
    mesh.SetOwner(&object);
    mesh.SetLocalTransform(Zel::Vector3{10.0f, 20.0f, 0.0f}, Zel::Quaternion());
    mesh.UpdatePlacement();
    mesh.ShowAutoCreateMeshes();
    EXPECT_TRUE(object.GetEmitters().GetKeys().empty()) << "no meshes, no emitters";
    mesh.LockMeshes(1);
    const std::vector<uint64_t> keys = object.GetEmitters().GetKeys();
    ASSERT_EQ(keys.size(), 2u);

    struct Seen
    {
        bool found = false, enabled = false;
        float x = 0, y = 0, z = 0;
    };
    auto seen = [&](uint64_t key) {
        return m.OnItsThread([&] {
            Seen s;
            const CXAutoReference<PFXEmitter> e = m.manager.FindEmitter(key);
            if (e.Get())
                s = {true, e->enabled, e->position.x, e->position.y, e->position.z};
            return s;
        });
    };
    const Seen top = seen(keys[0]);
    ASSERT_TRUE(top.found);
    EXPECT_FLOAT_EQ(top.x, 10.0f);
    EXPECT_FLOAT_EQ(top.y, 20.0f);
    EXPECT_FLOAT_EQ(top.z, 2.0f) << "the mesh's point a.top";
    const Seen own = seen(keys[1]);
    ASSERT_TRUE(own.found);
    EXPECT_FLOAT_EQ(own.z, 0.0f) << "the object's own point";

    // "pfx" switches by number, in text order; a number past the count does nothing.
    struct Case
    {
        const char* text;
        size_t switched;
        bool first, second;
    };
    const Case cases[] = {{"-1", 1, true, false}, {"-0 +1", 2, false, true}, {"+ 0", 1, true, true},
                          {"+7 -x", 0, true, true}, {"+x-1", 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(object.SwitchEmitters(c.text), c.switched);
        EXPECT_EQ(seen(keys[0]).enabled, c.first);
        EXPECT_EQ(seen(keys[1]).enabled, c.second);
    }

    // Released, the meshes take the emitters with them; made again, new ones.
    mesh.UnlockMeshes(1);
    EXPECT_TRUE(object.GetEmitters().GetKeys().empty());
    EXPECT_EQ(m.OnItsThread([&] { return m.manager.GetEmitterCount(); }), before);
    EXPECT_EQ(object.SwitchEmitters("+0"), 0u);
    mesh.LockMeshes(1);
    ASSERT_EQ(object.GetEmitters().GetKeys().size(), 2u);
    EXPECT_NE(object.GetEmitters().GetKeys()[0], keys[0]);
    mesh.UnlockMeshes(1);
    EXPECT_EQ(m.OnItsThread([&] { return m.manager.GetEmitterCount(); }), before);

    // A world without a particle manager makes none.
    w.world.particles = nullptr;
    mesh.LockMeshes(1);
    EXPECT_TRUE(object.GetEmitters().GetKeys().empty());
    mesh.UnlockMeshes(1);
}

// A routed object with emitters subscribes to "pfx": a "pfx" message sent to
// it through the router switches its emitters.
TEST(MapObjectEmitters, ARoutedObjectWithEmittersIsSwitchedByAPfxMessageThroughItsRouter)
{
    Scenery scenery;
    RunningManager m;
    meshobjecttest::World w(false);
    w.world.particles = &m.manager;
    GSRuntime::GSContext context;
    MapObject object(nullptr, SpecReference(scenery.spec.get()));
    ASSERT_TRUE(context.router->AddNode(&object));
    const uint16_t pfx = context.router->InternMessageName("pfx");
    auto send = [&](const char* text) {
        GSRuntime::GSMessage* message = context.router->NewMessage();
        message->major = pfx;
        message->minor = context.router->InternMessageName(text);
        message->destinationId = uint32_t(object.GetScriptNode());
        context.router->SendMessage(message);
        message->Release();
    };
    EXPECT_EQ(context.router->SubscriptionCount(&object, pfx), 0) << "no emitters yet";
    {
        MeshObject mesh(SpecReference(scenery.spec.get()), &w.world, false);
        mesh.SetOwner(&object);
        mesh.ShowAutoCreateMeshes();
        mesh.LockMeshes(1);
        const std::vector<uint64_t> keys = object.GetEmitters().GetKeys();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(context.router->SubscriptionCount(&object, pfx), 1);
        send("-1");
        EXPECT_FALSE(m.OnItsThread([&] { return m.manager.FindEmitter(keys[1])->enabled; }));
        EXPECT_TRUE(m.OnItsThread([&] { return m.manager.FindEmitter(keys[0])->enabled; }));
        send("+1 -0");
        EXPECT_TRUE(m.OnItsThread([&] { return m.manager.FindEmitter(keys[1])->enabled; }));
        EXPECT_FALSE(m.OnItsThread([&] { return m.manager.FindEmitter(keys[0])->enabled; }));
        mesh.UnlockMeshes(1);
        mesh.LockMeshes(1);
        EXPECT_EQ(context.router->SubscriptionCount(&object, pfx), 1) << "subscribed once";
        mesh.UnlockMeshes(1);
    }
    context.router->RemoveNode(&object);
}

// A sound script of a bell rung by its event and a hum that plays while
// shown, at the mesh's point "a.top".
const char* const kSounding = "kind \"scenery\"\nholvar-build 3.5\n"
                              "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n"
                              "soundscript\n{\n"
                              "  bell\n  {\n    trigger \"bell\"\n    attachment \"a.top\"\n"
                              "    sound\n    {\n      0 \"bell.wav\"\n    }\n  }\n"
                              "  hum\n  {\n    value-range 0,1\n    sound\n    {\n      0 \"hum.wav\"\n    }\n  }\n}\n";

TEST(MapObjectSounds, TheSoundScriptPlaysWhileTheMeshesExistAndPlayingEventsComeBackWithThem)
{
    Scenery scenery(kSounding);
    ASSERT_EQ(scenery.spec->GetSoundScript().GetEntries().size(), 2u);
    EXPECT_FALSE(scenery.spec->IsSimple()) << "a sound script makes a full object";
    double now = 100.0;
    SoundManager sounds([&now] { return now; });
    meshobjecttest::World w(false);
    w.world.sounds = &sounds;
    MapObject object(nullptr, SpecReference(scenery.spec.get()));
    MeshObject mesh(SpecReference(scenery.spec.get()), &w.world, false);
    mesh.SetOwner(&object);
    mesh.ShowAutoCreateMeshes();
    EXPECT_EQ(object.GetSoundScript(), nullptr) << "no meshes, no player";
    object.StopSoundScriptEvent(Zel::PString("bell"));
    mesh.LockMeshes(1);
    ASSERT_NE(object.GetSoundScript(), nullptr);
    EXPECT_TRUE(object.GetSoundScript()->IsBound());
    EXPECT_EQ(object.FindAttachmentPoint("a.top"), mesh.FindAttachmentPoint(Zel::PString("a.top")));
    EXPECT_EQ(object.GetAttachmentPoint(), &mesh);

    auto playing = [&] {
        std::set<Zel::PString> events;
        object.GetSoundScript()->CollectActiveTriggers(events);
        return events;
    };
    EXPECT_TRUE(playing().empty());
    object.PlaySoundScriptEvent(Zel::PString("bell"));
    EXPECT_EQ(playing().count(Zel::PString("bell")), 1u);
    EXPECT_NE(object.GetSoundScript()->GetStates()[0].sound.Get(), nullptr);

    // The meshes go: the player with them, the bell remembered; back, it rings again.
    mesh.UnlockMeshes(1);
    EXPECT_EQ(object.GetSoundScript(), nullptr);
    ASSERT_EQ(object.GetPendingSoundEvents().size(), 1u);
    EXPECT_STREQ(object.GetPendingSoundEvents()[0].TextOrEmpty(), "bell");
    mesh.LockMeshes(1);
    ASSERT_NE(object.GetSoundScript(), nullptr);
    EXPECT_TRUE(object.GetPendingSoundEvents().empty());
    EXPECT_EQ(playing().count(Zel::PString("bell")), 1u);

    // Stopped, it is not remembered; without a player a stop forgets the pending event.
    object.StopSoundScriptEvent(Zel::PString("bell"));
    EXPECT_TRUE(playing().empty());
    object.PlaySoundScriptEvent(Zel::PString("bell"));
    mesh.UnlockMeshes(1);
    ASSERT_EQ(object.GetPendingSoundEvents().size(), 1u);
    object.StopSoundScriptEvent(Zel::PString("bell"));
    EXPECT_TRUE(object.GetPendingSoundEvents().empty());
    mesh.LockMeshes(1);
    EXPECT_TRUE(playing().empty());
    // Its share of the mesh object's time update keeps the updater while it
    // has a player (which plays the repeats due), and not once it has none.
    EXPECT_TRUE(object.UpdateOwnerTime(mesh, 0.1f));
    mesh.UnlockMeshes(1);
    EXPECT_FALSE(object.UpdateOwnerTime(mesh, 0.1f));

    // A world without a sound manager plays none.
    w.world.sounds = nullptr;
    mesh.LockMeshes(1);
    EXPECT_EQ(object.GetSoundScript(), nullptr);
    mesh.UnlockMeshes(1);

    // A mesh object that goes with its meshes made takes the player along.
    w.world.sounds = &sounds;
    {
        MeshObject shown(SpecReference(scenery.spec.get()), &w.world, false);
        shown.SetOwner(&object);
        shown.ShowAutoCreateMeshes();
        shown.LockMeshes(1);
        ASSERT_NE(object.GetSoundScript(), nullptr);
    }
    EXPECT_EQ(object.GetSoundScript(), nullptr);
    EXPECT_EQ(object.GetAttachmentPoint(), nullptr);
}

// A switchable interior camera target: whether an interior camera uses its
// interior, and whether that interior shows the outside.
struct SwitchedInteriorView final : MapKindInteriorView
{
    static inline bool inUse = false, outside = false;
    bool IsActive() const override { return inUse; }
    bool IsInteriorInUse() const override { return inUse; }
    bool IsOutsideVisibleFromCabin() const override { return outside; }
    static std::unique_ptr<MapKindInteriorView> Make(MapKindBase&) { return std::make_unique<SwitchedInteriorView>(); }
};

// While an interior camera looks out of the object's own interior, its
// exterior point is not there (no point), unless that interior shows the
// outside from its cab; otherwise it is its shown mesh object's.
TEST(MapObjectSounds, TheExteriorPointIsNoneWhileAnInteriorCameraUsesTheObjectsInterior)
{
    MapKindInteriorView::InstallMaker(&SwitchedInteriorView::Make);
    struct Uninstall
    {
        ~Uninstall() { MapKindInteriorView::InstallMaker(nullptr); }
    } uninstall;
    Scenery scenery(kSounding);
    double now = 100.0;
    SoundManager sounds([&now] { return now; });
    meshobjecttest::World w(false);
    w.world.sounds = &sounds;
    MapObject object(nullptr, SpecReference(scenery.spec.get()));
    MeshObject mesh(SpecReference(scenery.spec.get()), &w.world, false);
    mesh.SetOwner(&object);
    mesh.ShowAutoCreateMeshes();
    mesh.LockMeshes(1);
    ASSERT_NE(object.GetInteriorCameraTarget(), nullptr);
    const struct
    {
        bool inUse, outside, shown;
    } cases[] = {
        {false, false, true},
        {true, false, false},
        {true, true, true},
        {false, true, true},
    };
    for (const auto& c : cases) {
        SwitchedInteriorView::inUse = c.inUse;
        SwitchedInteriorView::outside = c.outside;
        EXPECT_EQ(object.IsExteriorPointHidden(), !c.shown) << c.inUse << c.outside;
        EXPECT_EQ(object.GetAttachmentPoint(), c.shown ? static_cast<W2AttachmentPoint*>(&mesh) : nullptr)
            << c.inUse << c.outside;
    }
    SwitchedInteriorView::inUse = SwitchedInteriorView::outside = false;
    mesh.UnlockMeshes(1);
}

// Every kind makes its spec's effects and plays its sound script as plain
// scenery does: a trackside object, a signal and an industry, each with a
// smoke effect at its mesh's point and a bell, emit and ring while their
// meshes exist, switch by "pfx" and replay the bell when the meshes return.
TEST(MapObjectEmitters, EveryKindEmitsAndSoundsWhileItsMeshesExist)
{
    const std::string effects = "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n"
                                "smoke0\n{\n  attachment \"a.top\"\n  rate 5\n}\n"
                                "soundscript\n{\n  bell\n  {\n    trigger \"bell\"\n    attachment \"a.top\"\n"
                                "    sound\n    {\n      0 \"bell.wav\"\n    }\n  }\n}\n";
    meshobjecttest::MeshServices services;
    vosktest::TempFolder folder{"vosk-kind-emitters"};
    AssetIndex::Global().StartEmptySettings();
    const CXAutoReference<HolvarAssetAccessor> files = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
    struct Case
    {
        const char* name;
        std::function<MarrowinSpec*(const TagContainer&)> make;
        std::string config;
    };
    const Case cases[] = {
        {"trackside object",
         [&](const TagContainer& c) { return new MOTracksideAssetSpec(KUID(800, 120, 0), files.Get(), c); },
         "kind \"scenery\"\nholvar-build 3.5\ntrackside 3\n" + effects},
        {"signal", [&](const TagContainer& c) { return new MOSignalAssetSpec(KUID(800, 121, 0), files.Get(), c); },
         "kind \"scenery\"\nholvar-build 3.5\ntrackside 3\nsignal 1\n" + effects},
        {"industry", [&](const TagContainer& c) { return new MOIndustryAssetSpec(KUID(800, 122, 0), files.Get(), c); },
         "kind \"industry\"\nholvar-build 3.5\n" + effects},
    };
    RunningManager m;
    double now = 100.0;
    SoundManager sounds([&now] { return now; });
    meshobjecttest::World w(false);
    w.world.particles = &m.manager;
    w.world.sounds = &sounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MarrowinSpec> made(c.make(meshobjecttest::Config(c.config.c_str())));
        made->Init();
        MapKindSpec* kind = MapKindSpec::Of(SpecReference(made.get()));
        auto* table = dynamic_cast<MeshObjectSpecMixin*>(made.get());
        ASSERT_NE(kind, nullptr);
        ASSERT_NE(table, nullptr);
        table->LinkMeshes();
        for (uint32_t i = 0; i < table->GetMeshCount(); ++i)
            table->GetEntry(i)->resource.LoadResource();
        ASSERT_EQ(kind->GetEmitterSpecIds().size(), 1u);
        ASSERT_EQ(kind->GetSoundScript().GetEntries().size(), 1u);
        std::unique_ptr<MapKindBase> object(kind->ConstructObject(nullptr));
        ASSERT_NE(object, nullptr);
        {
            MeshObject mesh(SpecReference(made.get()), &w.world, false);
            mesh.SetOwner(object.get());
            mesh.ShowAutoCreateMeshes();
            EXPECT_TRUE(object->GetEmitters().GetKeys().empty()) << "no meshes, no emitters";
            mesh.LockMeshes(1);
            const std::vector<uint64_t> keys = object->GetEmitters().GetKeys();
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_FLOAT_EQ(m.OnItsThread([&] { return m.manager.FindEmitter(keys[0])->position.z; }), 2.0f)
                << "at the mesh's point a.top";
            EXPECT_EQ(object->SwitchEmitters("-0"), 1u);
            EXPECT_FALSE(m.OnItsThread([&] { return m.manager.FindEmitter(keys[0])->enabled; }));
            ASSERT_NE(object->GetSoundScript(), nullptr);
            object->PlaySoundScriptEvent(Zel::PString("bell"));
            mesh.UnlockMeshes(1);
            EXPECT_TRUE(object->GetEmitters().GetKeys().empty());
            EXPECT_EQ(object->GetSoundScript(), nullptr);
            ASSERT_EQ(object->GetPendingSoundEvents().size(), 1u) << "the bell is remembered";
            mesh.LockMeshes(1);
            std::set<Zel::PString> playing;
            ASSERT_NE(object->GetSoundScript(), nullptr);
            object->GetSoundScript()->CollectActiveTriggers(playing);
            EXPECT_EQ(playing.count(Zel::PString("bell")), 1u) << "and rings again";
            mesh.UnlockMeshes(1);
        }
        object.reset();
    }
}

// The mesh-table entry named "collate" of a spec with "collate-meshes" is
// collated: its mesh draws in the full object's collate colour, as it is made
// and again when the object draws a new colour; other meshes, and the
// "collate" mesh of a spec without "collate-meshes", keep their own.
TEST(MapObjectEmitters, TheCollateMeshDrawsInTheObjectsCollateColour)
{
    const std::string table = "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n"
                              "  collate\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n";
    const std::string head = "kind \"scenery\"\nholvar-build 3.5\nrandom-color-low-hsb 120,50,50\n";
    Scenery collated((head + "collate-meshes 1\n" + table).c_str());
    Scenery plain((head + table).c_str());
    ASSERT_EQ(collated.spec->GetMeshCount(), 2u);
    EXPECT_FALSE(collated.spec->GetEntry(0)->collate);
    EXPECT_TRUE(collated.spec->GetEntry(1)->collate);
    EXPECT_FALSE(plain.spec->GetEntry(1)->collate);

    E2::RenderUtilities packing;
    for (Scenery* scenery : {&collated, &plain}) {
        const bool isCollated = scenery == &collated;
        meshobjecttest::World w(false);
        MapObject object(nullptr, SpecReference(scenery->spec.get()));
        object.OnCreated();
        const uint32_t c = object.GetCollateColour();
        ASSERT_EQ(c, isCollated ? (63u | 127u << 8 | 63u << 16 | 255u << 24) : 0xFFFFFFFFu);
        MeshObject mesh(SpecReference(scenery->spec.get()), &w.world, false);
        mesh.SetOwner(&object);
        mesh.ShowAutoCreateMeshes();
        mesh.LockMeshes(1);
        ASSERT_EQ(w.renderer.made.size(), 2u);
        if (!isCollated) {
            EXPECT_TRUE(w.renderer.colours.empty());
            mesh.UnlockMeshes(1);
            continue;
        }
        ASSERT_EQ(w.renderer.colours.size(), 1u);
        EXPECT_EQ(w.renderer.colours[0].first, w.renderer.made[1].renderable) << "the collate mesh only";
        const std::array<float, 4> expected{63.0f / 255.0f, 127.0f / 255.0f, 63.0f / 255.0f, 1.0f};
        EXPECT_EQ(w.renderer.colours[0].second, expected);
        mesh.RefreshCollateColour();
        ASSERT_EQ(w.renderer.colours.size(), 2u);
        EXPECT_EQ(w.renderer.colours[1].first, w.renderer.made[1].renderable);
        mesh.UnlockMeshes(1);
    }
}

// Merged geometry has no colour of an object's own: in a stitched world the
// collate mesh, and what hangs from it, keep renderables of their own and draw
// in the collate colour, shown once the stitched world has the rest; the
// other meshes are stitched. Without "collate-meshes" every mesh is stitched.
TEST(MapObjectEmitters, InAStitchedWorldTheCollateMeshIsDrawnOnItsOwnInTheCollateColour)
{
    const std::string table = "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n"
                              "  collate\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n"
                              "  badge\n  {\n    mesh \"body.im\"\n    att \"a.top\"\n    att-parent \"collate\"\n  }\n}\n";
    const std::string head = "kind \"scenery\"\nholvar-build 3.5\nrandom-color-low-hsb 120,50,50\n";
    Scenery collated((head + "collate-meshes 1\n" + table).c_str());
    Scenery plain((head + table).c_str());
    const auto stitchable = [](const Scenery& s, uint32_t i) {
        return s.spec->GetEntry(i)->HasFlag(MeshTableEntry::kStitchable);
    };
    ASSERT_EQ(collated.spec->GetMeshCount(), 3u);
    EXPECT_TRUE(stitchable(collated, 0));
    EXPECT_FALSE(stitchable(collated, 1));
    EXPECT_FALSE(stitchable(collated, 2)) << "it hangs from the collate mesh";
    EXPECT_TRUE(collated.spec->GetEntry(1)->resource.GetUploadBuffers()) << "buffers of its own";
    EXPECT_FALSE(collated.spec->GetEntry(0)->resource.GetUploadBuffers());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(stitchable(plain, i)) << i;

    E2::RenderUtilities packing;
    meshobjecttest::World w(true);
    MapObject object(nullptr, SpecReference(collated.spec.get()));
    object.OnCreated();
    MeshObject mesh(SpecReference(collated.spec.get()), &w.world, true);
    mesh.SetOwner(&object);
    mesh.ShowAutoCreateMeshes();
    mesh.LockMeshes(1);
    mesh.RunLODUpdate();
    EXPECT_EQ(w.stitched.CountRequests(), 1u) << "the default mesh only";
    EXPECT_NE(mesh.GetInstance(0)->stitchedHandle, 0u);
    EXPECT_EQ(mesh.GetInstance(1)->stitchedHandle, 0u);
    ASSERT_EQ(w.renderer.made.size(), 1u);
    ASSERT_TRUE(mesh.GetInstance(1)->renderable);
    EXPECT_EQ(w.renderer.made[0].renderable, mesh.GetInstance(1)->renderable.get());
    ASSERT_EQ(w.renderer.colours.size(), 1u);
    EXPECT_EQ(w.renderer.colours[0].first, mesh.GetInstance(1)->renderable.get());
    const std::array<float, 4> expected{63.0f / 255.0f, 127.0f / 255.0f, 63.0f / 255.0f, 1.0f};
    EXPECT_EQ(w.renderer.colours[0].second, expected);
    EXPECT_FALSE(mesh.GetInstance(1)->renderable->IsVisible()) << "hidden until the stitched copy is there";
    w.stitched.Update();
    w.stitched.Update();
    EXPECT_TRUE(mesh.GetInstance(1)->renderable->IsVisible());
    mesh.UnlockMeshes(1);
    w.stitched.Update();
    w.stitched.Update();
}

} // namespace mapobjectemittertest
