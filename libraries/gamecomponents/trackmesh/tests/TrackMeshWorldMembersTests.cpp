#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "stretchmesh/TrackMeshWorldMembers.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace trackmeshmemberstest {

// The ground part of the test's worlds; the track's parts come from the
// track's own member services.
class GroundPart : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

struct Installed
{
    explicit Installed(W2WorldMemberServices* services) { W2WorldMemberServices::Install(services); }
    ~Installed() { W2WorldMemberServices::Install(nullptr); }
};

// A world made with the track-mesh part: without a scene its cell builds no
// meshes until its owner attaches the part's services, over the world's
// ground; the world's end takes them from the cell before either goes.
TEST(TrackMeshWorldMembers, AWorldsCellBuildsWithItsTrackMeshPartsServices)
{
    GroundPart ground(nullptr);
    TrackWorldMembers track(&ground, nullptr);
    TrackMeshWorldMembers meshes(&track);
    Installed installed(&meshes);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TrackMeshMembers"));
    TrackMeshSpecServices* services = nullptr;
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*world);
        ASSERT_NE(cel, nullptr);
        EXPECT_EQ(cel->GetMeshServices(), nullptr) << "a scene-less world shows no meshes";
        ASSERT_TRUE(member->AttachToCel());
        services = member->GetServices();
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(cel->GetMeshServices(), services);
        EXPECT_NE(services->Ground(), nullptr) << "the world's ground cuts tunnel holes";
        EXPECT_TRUE(member->AttachToCel()) << "asked again, it is already attached";
        // A frame moves the services' clock by its step.
        const double before = services->WorldTime();
        world->UpdateInFence(0.5f, 1);
        EXPECT_GE(services->WorldTime(), before + 0.5);
    }));
    world.reset();
}

// Without a cell there is nothing to attach to; a cell with services of its
// own keeps them.
TEST(TrackMeshWorldMembers, ACellWithItsOwnServicesKeepsThem)
{
    GroundPart ground(nullptr);
    TrackMeshWorldMembers withoutTrack(&ground);
    {
        Installed installed(&withoutTrack);
        auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("NoCell"));
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
            TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
            ASSERT_NE(member, nullptr);
            EXPECT_FALSE(member->AttachToCel());
            EXPECT_EQ(member->GetServices(), nullptr);
        }));
    }
    TrackWorldMembers track(&ground, nullptr);
    TrackMeshWorldMembers meshes(&track);
    Installed installed(&meshes);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("OwnServices"));
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*world);
        ASSERT_TRUE(member && cel);
        EXPECT_EQ(cel->GetMeshServices(), nullptr);
        TrackMeshSpecServices own;
        cel->SetMeshServices(&own);
        EXPECT_FALSE(member->AttachToCel());
        EXPECT_EQ(cel->GetMeshServices(), &own);
        cel->SetMeshServices(nullptr);
        EXPECT_TRUE(member->AttachToCel()) << "once the cell has none, it takes the part's";
        EXPECT_EQ(cel->GetMeshServices(), member->GetServices());
    }));
    world.reset();
}

} // namespace trackmeshmemberstest
