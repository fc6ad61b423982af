// A vehicle made in a world with scripts runs its asset's script class there
// as the kinds on the track run theirs: queued at its making, started at the
// context's delayed initialisation (its Init run, routed), in its trains'
// list or in none. The class must suit the vehicle: a locomotive's derives
// from "Locomotive", a wagon's from "Vehicle" only.

#include "PostedJobSupport.h"
#include "VehiclesTestSupport.h"

#include "ScriptCompileSupport.h"
#include "context/HolvarScriptContext.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"
#include "world/VehicleTrainWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vehicletest::scriptstarttests {

// The core classes a vehicle's spec falls back on, and the assets' own
// classes: each Init counts itself, and the scripted wagon's tells its listeners it started.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    return {
        {"gs.gs", vosktest::kGameObjectStandIn},
        {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
        {"mapobject.gs", R"(
include "asset.gs"
game class MapObject isclass GameObject {
  public int inits;
  // 1 the map object's Init, 2 the locomotive's, 3 the scripted wagon's.
  public int started;
  public void Init(Asset asset) { inits = inits + 1; started = 1; }
  public int Inits() { return inits; }
  public int Started() { return started; }
};
)"},
        {"vehicle.gs", "include \"mapobject.gs\"\ngame class Vehicle isclass MapObject {};\n"},
        {"locomotive.gs", R"(
include "vehicle.gs"
game class Locomotive isclass Vehicle {
  public void Init(Asset asset) { inherited(asset); started = 2; }
};
)"},
        {"scriptedwagon.gs", R"(
include "locomotive.gs"
class ScriptedWagon isclass Vehicle {
  public void Init(Asset asset) {
    inherited(asset);
    started = 3;
    PostMessage(null, "Wagon", "Started", 0.0);
  }
};
class StrayLocomotive isclass Locomotive {};
)"},
    };
}

HolvarScriptContext* g_context = nullptr;

struct ContextFinder
{
    MapKindBase::ScriptContextFinder before;
    ContextFinder() : before(MapKindBase::InstallScriptContextFinder([](const W2WorldState&) { return g_context; })) {}
    ~ContextFinder() { MapKindBase::InstallScriptContextFinder(before); }
};

// A spec of its own for a fixture vehicle (its class resolved afresh, against
// this test's libraries), with the script and class tags given.
std::unique_ptr<MOVehicleAssetSpec> OwnSpec(const KUID& kuid, const char* script, const char* cls)
{
    SpecReference installed = FindVehicleSpec(kuid);
    auto* from = installed.As<MOVehicleAssetSpec>();
    EXPECT_NE(from, nullptr);
    if (!from)
        return nullptr;
    TagContainer config = TagContainer::MakeNew();
    config.CopyFrom(from->GetConfig());
    if (script)
        config.SetString(Zel::PString("script"), Zel::PString(script));
    if (cls)
        config.SetString(Zel::PString("class"), Zel::PString(cls));
    auto spec = std::make_unique<MOVehicleAssetSpec>(kuid, from->GetAccessor(), config);
    EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.get()));
    return spec;
}

int32_t Int(HolvarScriptContext& context, MOVehicle& vehicle, const char* signature)
{
    int32_t n = -1;
    EXPECT_TRUE(GSRuntime::GSCallScriptFunction(vehicle.ScriptClass(), vehicle.Header(), &context, signature, &n))
        << signature;
    return n;
}

// A node that hears the messages of the majors it subscribes to.
class Listener final : public GSRuntime::GSNode
{
public:
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        seen.push_back(std::string(router->GetMessageName(message->major).Text()) + "/" +
                       router->GetMessageName(message->minor).Text());
        return GSRuntime::GSNode::HandleMessage(message);
    }
    std::vector<std::string> seen;
};

void MakeAndStartOnTheWorldsThread(W2WorldState& state);

TEST(VehicleScriptStart, AVehicleMadeInAWorldWithScriptsRunsItsAssetsClassOnceAtTheDelayedInitialisation)
{
    EnsureVehicleAssets();
    vosktest::ScriptLibraries scripts{
        "vehicle-script-start", Sources(), {}, {"gs", "asset", "mapobject", "vehicle", "locomotive", "scriptedwagon"}};
    W2WorldState state(nullptr, nullptr, nullptr, CXString("VehicleScripts"));
    // Vehicles live on their world's thread: they are made, started and deleted there.
    ASSERT_TRUE(vosktest::RunPostedJob(state, [&] { MakeAndStartOnTheWorldsThread(state); }, std::chrono::seconds(120)));
}

void MakeAndStartOnTheWorldsThread(W2WorldState& state)
{
    HolvarScriptContext context;
    ContextFinder finder;
    WorldCel cel;
    const uint32_t straight = Lay(cel, cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(1000, 0)));
    TestVehicleWorld world(&cel, &state);

    std::unique_ptr<MOVehicleAssetSpec> loco = OwnSpec(kLoco, nullptr, nullptr);
    std::unique_ptr<MOVehicleAssetSpec> plainWagon = OwnSpec(kWagon, nullptr, nullptr);
    std::unique_ptr<MOVehicleAssetSpec> ownWagon = OwnSpec(kWagon, "/scriptedwagon", "ScriptedWagon");
    std::unique_ptr<MOVehicleAssetSpec> strayWagon = OwnSpec(kWagon, "/scriptedwagon", "StrayLocomotive");
    ASSERT_TRUE(loco && plainWagon && ownWagon && strayWagon);

    struct Case
    {
        MOVehicleAssetSpec* spec;
        const char* why;
        const char* cls; // null: no script runs
        int32_t started; // what its Init left
    };
    const Case cases[] = {
        {loco.get(), "a locomotive without a script of its own", "Locomotive", 2},
        {plainWagon.get(), "a wagon without a script of its own", "Vehicle", 1},
        {ownWagon.get(), "a wagon whose asset names its class", "ScriptedWagon", 3},
        {strayWagon.get(), "a wagon whose asset names a locomotive's class", nullptr, 0},
    };
    Listener listener;
    ASSERT_TRUE(context.router->AddNode(&listener));
    ASSERT_TRUE(context.router->SubscribeByName(&listener, "Wagon"));
    g_context = &context;
    float along = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<MOVehicle> v(c.spec->CreateVehicle(&world, 2));
        ASSERT_NE(v, nullptr);
        v->SetTrackpos(Trackpos(&cel, straight, along, 1));
        along += 100.0f;
        EXPECT_TRUE(v->IsKindScriptQueued()) << "queued as it is made, in no list";
        EXPECT_FALSE(v->HasRouter());
        context.InitAll();
        EXPECT_FALSE(v->IsKindScriptQueued());
        if (!c.cls) {
            EXPECT_FALSE(v->HasRouter());
            EXPECT_EQ(v->ScriptClass(), nullptr);
            EXPECT_FALSE(v->StartKindScript()) << "a refused class is not tried again";
            continue;
        }
        ASSERT_TRUE(v->HasRouter());
        ASSERT_NE(v->ScriptClass(), nullptr);
        EXPECT_TRUE(v->ScriptClass()->IsA(c.cls));
        EXPECT_EQ(Int(context, *v, "$int@MapObject::Started()"), c.started);
        EXPECT_TRUE(v->StartKindScript()) << "a second start keeps it as it is";
        context.InitAll();
        EXPECT_EQ(Int(context, *v, "$int@MapObject::Inits()"), 1) << "its Init ran once";
        if (c.spec == ownWagon.get()) {
            // Its Init's message waits in its own queue.
            context.router->Update(0.0f);
            EXPECT_EQ(listener.seen, (std::vector<std::string>{"Wagon/Started"}));
        }
    }

    // In the trains' list (which belongs to no world) a vehicle still runs in
    // its vehicles' world; out of the list it leaves the router.
    VehicleTrainWorld trains;
    trains.SetVehicleWorld(&world);
    MOVehicle* listed = plainWagon->CreateVehicle(&world, 2);
    ASSERT_NE(listed, nullptr);
    trains.AddVehicleToWorld(*listed);
    ASSERT_NE(listed->GetList(), nullptr);
    context.InitAll();
    EXPECT_TRUE(listed->HasRouter());
    trains.DeleteVehicles();

    g_context = nullptr;
    std::unique_ptr<MOVehicle> unscripted(ownWagon->CreateVehicle(&world, 2));
    ASSERT_NE(unscripted, nullptr);
    EXPECT_FALSE(unscripted->IsKindScriptQueued()) << "a world without scripts queues nothing";
    EXPECT_FALSE(unscripted->StartKindScript());
    EXPECT_FALSE(unscripted->HasRouter());
    unscripted.reset();
    EXPECT_EQ(context.GetPendingCount(), 0u);
}

} // namespace vehicletest::scriptstarttests
