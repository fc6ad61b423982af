#include "AppReplication.h"

#include "AppWorldScripts.h"
#include "PostedJobSupport.h"
#include "binding/GSMultiplayerGameBinding.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "member/W2ReplicationMember.h"
#include "persistence/W2ReplicationFiles.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A world made after the install has its manager, its script context bound
// to that manager with the World object as the gameplay messages' source,
// and its saved games carry the manager's node list; as the world ends its
// context is unbound, before the manager goes. Either order of the two
// installs chains the other's parts.
class AppReplicationWiring : public ::testing::TestWithParam<bool>
{
};

TEST_P(AppReplicationWiring, AWorldMadeAfterTheInstallHasItsManagerBoundToItsScripts)
{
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
}

INSTANTIATE_TEST_SUITE_P(InstallOrder, AppReplicationWiring, ::testing::Bool());

// Before the install a world has no manager (the member services the
// program's other installs chain make none).
TEST(AppStartUpWiring, WithoutTheReplicationInstallAWorldHasNoManager)
{
    InstallWorldScripts();
    bool none = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LocalWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { none = W2ReplicationMember::Find(world) == nullptr; }));
    }
    EXPECT_TRUE(none);
    EXPECT_EQ(GetReplicationBinding(), nullptr);
}
