#include "AppReplication.h"
#include "AppWorldPermits.h"

#include "PermitReplication.h"
#include "PostedJobSupport.h"
#include "graph/TrackWorldMembers.h"
#include "member/W2ReplicationMember.h"
#include "permits/GameMutex.h"
#include "replication/ReplicationManager.h"
#include "state/W2WorldState.h"
#include "train/TrainWorld.h"
#include "world/VehicleWorld.h"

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

namespace {

// Services outside the permit members that make the world's track cell
// when the services inside make none, as the drive's do.
// The services in place without their track parts: once a drive has run
// (in an earlier test or round) the program's own track members are among
// them, and the cel they would make sits inside the program's permit members.
class WithoutTrackParts : public W2WorldMemberServices
{
public:
    explicit WithoutTrackParts(W2WorldMemberServices* inner) : m_inner(inner) {}
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        switch (kind) {
        case W2WorldMemberKind::ObjectLayers:
        case W2WorldMemberKind::TrackCircuits:
        case W2WorldMemberKind::SplineCache:
        case W2WorldMemberKind::WorldCell:
            return nullptr;
        default:
            return m_inner ? m_inner->CreateMember(kind, world) : nullptr;
        }
    }
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override
    {
        if (m_inner)
            m_inner->OnOwnMember(kind, created, world);
    }

private:
    W2WorldMemberServices* m_inner;
};

class OuterTrackMembers : public W2WorldMemberServices
{
public:
    explicit OuterTrackMembers(W2WorldMemberServices* inner) : m_inner(inner), m_track(nullptr, nullptr) {}
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        if (W2WorldMember* made = m_inner ? m_inner->CreateMember(kind, world) : nullptr)
            return made;
        switch (kind) {
        case W2WorldMemberKind::ObjectLayers:
        case W2WorldMemberKind::TrackCircuits:
        case W2WorldMemberKind::SplineCache:
        case W2WorldMemberKind::WorldCell:
            return m_track.CreateMember(kind, world);
        default:
            return nullptr;
        }
    }
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override
    {
        if (m_inner)
            m_inner->OnOwnMember(kind, created, world);
    }

private:
    W2WorldMemberServices* m_inner;
    TrackWorldMembers m_track;
};

} // namespace

// A world whose track cell the permit members never saw (made outside them)
// gets its permit host when its vehicles' part is made on that cel: its
// mutexes become nodes of its manager; a cel that is not the world's own
// gets none.
TEST(AppStartUpWiring, AVehiclesPartOnTheWorldsOwnCelGivesItsPermitsTheirHost)
{
    InstallReplicationServices();
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    WithoutTrackParts untracked(before);
    AppWorldPermitMembers permits(&untracked);
    OuterTrackMembers outer(&permits);
    W2WorldMemberServices::Install(&outer);
    bool noneBefore = false, hosted = false, mutexNode = false, otherCel = true;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DriveLikeWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
            ASSERT_NE(cel, nullptr);
            noneBefore = AppWorldPermitMembers::GetPermits(world) == nullptr && !cel->GetPermitHost();
            WorldCel loose;
            TrainWorld trains;
            {
                VehicleWorld elsewhere(&world, &loose, nullptr, &trains);
                otherCel = loose.GetPermitHost() != nullptr || AppWorldPermitMembers::GetPermits(world) != nullptr;
            }
            VehicleWorld vehicles(&world, cel, nullptr, &trains);
            PermitReplication* host = AppWorldPermitMembers::GetPermits(world);
            hosted = host && cel->GetPermitHost() == host && cel->GetGameMutexList() == world.GetGameMutexes() &&
                     vehicles.GetQueueReplication() == AppWorldPermitMembers::GetQueues(world);
            if (!host)
                return;
            GameMutex* mutex = GameMutex::CreateForObserver(world.GetGameMutexes(), nullptr, host, 0, GameMutexKey{8, 5, 0});
            mutexNode = W2ReplicationMember::Find(world)->FindNode(ReplicationID{8, 5, 0}, 1) != nullptr;
            delete mutex;
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_TRUE(noneBefore);
    EXPECT_FALSE(otherCel);
    EXPECT_TRUE(hosted);
    EXPECT_TRUE(mutexNode);
}
