#include "AppReplication.h"

#include "AppWorldScripts.h"
#include "HarnessConsist.h"
#include "PostedJobSupport.h"
#include "ReplicationTestSupport.h"
#include "TrainReplication.h"
#include "TrainTrackFixture.h"
#include "binding/GSMultiplayerGameBinding.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "member/W2ReplicationMember.h"
#include "persistence/W2ReplicationFiles.h"
#include "state/W2WorldState.h"
#include "replication/ReplicationManager.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "values/GSObject.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// A world made after the install has its manager, its script context bound
// to that manager with the World object as the gameplay messages' source,
// and its saved games carry the manager's node list; as the world ends its
// context is unbound, before the manager goes. Either order of the two
// installs chains the other's parts.
class AppReplicationWiring : public ::testing::TestWithParam<bool>
{
};

// The program's installs hold for the rest of their process: a test of what
// a world gets before or after them runs in a process of its own (the test
// program run again for it alone), whatever the tests before it installed.
template <typename Body>
void InAProcessOfItsOwn(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(AppReplicationWiring, AWorldMadeAfterTheInstallHasItsManagerBoundToItsScripts)
{
    InAProcessOfItsOwn([this] {
        if (GetParam()) {
            InstallWorldScripts();
            InstallReplicationServices();
        } else {
            InstallReplicationServices();
            InstallWorldScripts();
        }
        InstallReplicationServices(); // again: nothing more is wrapped
        GSMultiplayerGameBinding* binding = GetReplicationBinding();
        ASSERT_NE(binding, nullptr);
        ASSERT_TRUE(W2ReplicationFiles::IsInstalled());
        bool manager = false, bound = false, scriptNode = false;
        size_t boundWorlds = 0;
        std::vector<uint8_t> saved;
        {
            W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicatedWorld"));
            ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
                ReplicationManager* found = W2ReplicationMember::Find(world);
                HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
                manager = found != nullptr;
                bound = found && context && binding->FindManager(*context) == found;
                GSOWorld* object = GSOWorldScriptMembers::GetWorldObject(world);
                scriptNode = object && W2ReplicationMember::Of(world)->World().GetScriptNode() ==
                                           static_cast<GSRuntime::GSNode*>(object);
                boundWorlds = binding->CountBound();
                CXStreamDynamicBuffer stream;
                W2ReplicationFiles::Get().SaveState(world, stream);
                saved.assign(stream.GetData(), stream.GetData() + stream.GetSize());
            }));
        }
        EXPECT_TRUE(manager);
        EXPECT_TRUE(bound);
        EXPECT_TRUE(scriptNode);
        EXPECT_EQ(boundWorlds, 1u);
        // An empty world's node list: no static and no dynamic entries.
        EXPECT_EQ(saved, std::vector<uint8_t>(8, 0));
        EXPECT_EQ(binding->CountBound(), 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(InstallOrder, AppReplicationWiring, ::testing::Bool());

// Before the install a world has no manager (the member services the
// program's other installs chain make none).
TEST(AppStartUpWiring, WithoutTheReplicationInstallAWorldHasNoManager)
{
    InAProcessOfItsOwn([] {
        InstallWorldScripts();
        bool none = false;
        {
            W2WorldState world(nullptr, nullptr, nullptr, CXString("LocalWorld"));
            ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { none = W2ReplicationMember::Find(world) == nullptr; }));
        }
        EXPECT_TRUE(none);
        EXPECT_EQ(GetReplicationBinding(), nullptr);
    });
}

namespace {

// A vehicle that is also a script object, as the program's vehicles are.
class ScriptVehicle : public GSRuntime::GSObject, public HarnessVehicle
{
public:
    ScriptVehicle() : HarnessVehicle("car", 30000.0, false, 7.5f, 7.5f) {}
};

// A trains world whose vehicles are script objects and whose trains are
// nodes of its replication host.
class ScriptTrainsWorld : public HarnessWorld
{
public:
    TrainReplication* host = nullptr;
    TrainVehicle* CreateVehicle(const KUID& kuid, uint32_t) override
    {
        auto v = std::make_unique<ScriptVehicle>();
        v->kuid = kuid;
        made.push_back(std::move(v));
        return made.back().get();
    }
    bool HasVehicleSpec(const KUID&) const override { return true; }
    void OnTrainEntersList(TrainControls& t) override
    {
        if (host)
            host->Add(t);
    }
    void OnTrainLeavesList(TrainControls& t) override
    {
        if (host)
            host->Remove(t);
    }
};

} // namespace

// After the install a vehicle's script object stands for its train's node
// in the multiplayer calls; any other script object stands for none.
TEST(AppStartUpWiring, AVehiclesScriptObjectStandsForItsTrainsNode)
{
    InstallReplicationServices();
    trains_test::StraightTrack track;
    ScriptTrainsWorld world;
    TrainList list{world};
    world.cel = &track.cel;
    world.trainList = &list;
    repltest::FakeWorld managerWorld("Alice");
    ReplicationManager manager(managerWorld);
    TrainReplication host(&manager, world);
    world.host = &host;
    TrainControls* train = list.CreateTrain({{KUID(700001, 510, 0), "", true}}, track.At(600.0f), 0, false);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 1u);
    auto* vehicle = dynamic_cast<ScriptVehicle*>(train->GetVehicles()[0]);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(vehicle), host.NodeOf(*train));
    EXPECT_NE(host.NodeOf(*train), nullptr);
    GSRuntime::GSObject plain;
    EXPECT_EQ(GSMultiplayerGameBinding::FromScriptObject(&plain), nullptr);
    list.RemoveAll();
    host.DropManager();
    world.host = nullptr;
}
