/*
 * Drives the ground through its world member, once by direct member calls without a world and once
 * through a world that makes the member itself. The first test depends on its call order:
 * initialise makes the origin section, update runs queued work, and clear removes the sections.
 * The second looks the ground up in a job posted to the world and hands the section count back
 * through a future.
 */
#include "TerrainTestSupport.h"

#include "ground/GroundWorldMember.h"
#include "sections/GroundGridSection.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

TEST(GroundWorldMember, TheWorldsCallsInitialiseUpdateAndClearTheGround)
{
    GroundWorldMember member;
    Ground& ground = member.GetGround();
    member.Call(W2MemberCall::Initialise, 0.0f, 0);
    ASSERT_EQ(ground.CountSections(), 1);
    GSECTION* origin = ground.GetSectionByIndex(0);
    origin->LoadNow();
    // Jobs the ground queues for the world thread run in the member's update.
    int owner = 0;
    // The request only queues the hole, which is why the count stays 0 until the update below.
    ground.RequestAreaHoles(&owner, WorldCoordinate(0, 0, 100.0f, 100.0f, 5.0f), 2, 2, 2, false);
    auto* grid = static_cast<GroundGridSection*>(origin);
    EXPECT_EQ(grid->HoleCount(), 0u);
    member.Call(W2MemberCall::Update, 0.25f, 1);
    EXPECT_EQ(grid->HoleCount(), 1u);
    // The update counts the loaded sections and ages the ones out of view.
    EXPECT_EQ(ground.LoadedSectionCount(), 1u);
    // One update of 0.25 is the whole idle time, and 0.25 is exact in binary, so plain equality
    // holds.
    EXPECT_EQ(origin->IdleTime(), 0.25f);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f)), 5.0f);
    member.Call(W2MemberCall::Clear, 0.0f, 0);
    EXPECT_EQ(ground.CountSections(), 0);
    member.Call(W2MemberCall::RenderUpdate, 0.1f, 2); // nothing to draw yet; no effect
    EXPECT_EQ(ground.CountSections(), 0);
}

// Makes the ground part, and nothing else, for every world.
class GroundOnlyServices : public W2WorldMemberServices
{
public:
    GroundOnlyServices() { W2WorldMemberServices::Install(this); }
    ~GroundOnlyServices() override { W2WorldMemberServices::Install(nullptr); }
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

TEST(GroundWorldMember, AWorldMakesItsGroundOnTheWorldThread)
{
    GroundOnlyServices services;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("GroundMemberTest"));
    // The test and the job share ownership of the promise, so it lasts until the later of them
    // lets go.
    auto done = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> sections = done->get_future();
    ASSERT_TRUE(world->PostJob([&world, done] {
        Ground* ground = GroundWorldMember::FindGround(*world);
        // -1 tells a world without a ground from a ground with no sections, which would give 0.
        done->set_value(ground != nullptr ? ground->CountSections() : -1);
    }));
    // The bounded wait turns a job that never runs into a failed test; get() alone would block.
    ASSERT_EQ(sections.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sections.get(), 1);
    world.reset();
}

} // namespace
