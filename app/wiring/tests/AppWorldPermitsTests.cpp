#include "AppWorldPermits.h"

#include "PermitReplication.h"
#include "PostedJobSupport.h"
#include "graph/TrackWorldMembers.h"
#include "member/W2ReplicationMember.h"
#include "permits/GameMutex.h"
#include "replication/ReplicationManager.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <memory>

// A world with a track cell and a replication part gets a permit host over
// its manager: mutexes and permits become its nodes, and the server's copies
// of clients' permits are made and ended through the world's replication
// part. The world's teardown ends the manager before the host and the host
// after the mutexes.
TEST(AppStartUpWiring, AWorldsPermitsAreNodesOfItsReplicationManager)
{
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    W2ReplicationMemberServices replication(before);
    TrackWorldMembers track(&replication, nullptr);
    AppWorldPermitMembers permits(&track);
    W2WorldMemberServices::Install(&permits);
    bool hosted = false, mutexNode = false, copied = false, ended = false;
    size_t dynamicNodes = 0, afterEnd = 9, afterRelease = 9;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("PermitWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
            ReplicationManager* manager = W2ReplicationMember::Find(world);
            PermitReplication* host = AppWorldPermitMembers::GetPermits(world);
            hosted = cel && host && cel->GetPermitHost() == host && cel->GetGameMutexList() == world.GetGameMutexes();
            if (!hosted || !manager)
                return;
            GameMutex* mutex = GameMutex::CreateForObserver(world.GetGameMutexes(), nullptr, host, 0, GameMutexKey{8, 5, 0});
            ReplicationNode* node = manager->FindNode(ReplicationID{8, 5, 0}, 1);
            mutexNode = node != nullptr;
            std::unique_ptr<GamePermit> own(GamePermit::Create(host->IssuePermitNumber(1), mutex, 1, 0));
            dynamicNodes = manager->CountDynamicNodes();
            if (node) {
                W2ReplicationWorld& replicated = W2ReplicationMember::Of(world)->World();
                ReplicationNode* copy = replicated.CreatePermit(*node, ReplicationID{13, 40, 7}, 0x80000001u);
                copied = copy && host->CountReplicas() == 1 && manager->CountDynamicNodes() == 2;
                if (copy) {
                    replicated.DestroyObject(*copy, true);
                    ended = host->CountReplicas() == 0;
                }
            }
            afterEnd = manager->CountDynamicNodes();
            // A released permit's node leaves the manager with the world's next replication update.
            own->Release(true);
            W2ReplicationMember::Of(world)->Call(W2MemberCall::Update, 0.1f, 0);
            afterRelease = manager->CountDynamicNodes();
            own.reset();
            delete mutex;
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_TRUE(hosted);
    EXPECT_TRUE(mutexNode);
    EXPECT_EQ(dynamicNodes, 1u);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(ended);
    EXPECT_EQ(afterEnd, 1u);
    EXPECT_EQ(afterRelease, 0u);
}
