/*
 * Checks how an actor list hands the active camera role around, expires and picks actors, tells
 * listeners and files actors in the spatial grid. The fakes stand in for the surroundings: the
 * world records calls as text and holds a settable clock and origin, the camera records switches
 * and updates, and the ball answers rays with simple arithmetic. Each test builds its own world
 * before its list, because the list is given that world. The balls' root point is the one object
 * shared between tests.
 */
#include "actors/ActorList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A world that records the spatial manager's calls and runs a clock of its own.
class RecordingWorld : public ActorWorld
{
public:
    void QueueSpatialNode(Actor&) override { calls.push_back("queue"); }
    void RemoveSpatialNode(Actor&) override { calls.push_back("remove"); }
    void RequeueSpatialNode(Actor&) override { calls.push_back("requeue"); }
    WorldCoordinate::CellPair GetRenderOriginCell() const override { return origin; }
    double GetGlobalClock() const override { return clock; }

    // Calls are kept in order, so a test can compare the whole sequence as well as its last entry.
    std::vector<std::string> calls;
    WorldCoordinate::CellPair origin{0, 0};
    // Time stands still unless a test changes it, so expiry can be tested at an exact moment.
    double clock = 100.0;
};

// A camera as the list sees one: its rank and whether it is active.
class RankedCamera : public Actor, public ActorCamera
{
public:
    // The log is optional and belongs to the test. Several cameras can write to one log, which
    // shows the order of switches between them.
    RankedCamera(ActorList& list, int32_t rank, std::vector<std::string>* log = nullptr)
        : Actor(list), m_rank(rank), m_log(log)
    {
    }
    ActorCamera* AsCamera() override { return this; }
    void SetActive(bool active) override
    {
        // The parameter hides the member of the same name, hence this->.
        this->active = active;
        if (m_log)
            m_log->push_back((active ? "on " : "off ") + std::to_string(m_rank));
    }
    void ApplyToWorld(ActorWorld&, bool) override { ++applied; }
    int32_t GetRank() const override { return m_rank; }
    void Update(float dt) override { updates.push_back(dt); }

    bool active = false;
    int applied = 0;
    std::vector<float> updates;

private:
    int32_t m_rank;
    std::vector<std::string>* m_log;
};

// A pickable actor: a sphere of radius 1 at its position (rays along +x
// through the axis only), hanging from a root point unless told otherwise.
class Ball : public Actor
{
public:
    Ball(ActorList& list, float x, bool parented) : Actor(list)
    {
        SetLocalPosition(Zel::Vector3{x, 0.0f, 0.0f});
        if (parented)
            Root().AddChild(this);
    }
    ~Ball() override
    {
        // The root outlives the balls, so a ball must leave it here or the root would keep a
        // pointer to a destroyed child.
        if (GetParent())
            GetParent()->RemoveChild(this);
    }
    bool IntersectRay(const Zel::Ray& ray, float& distance) override
    {
        // The near side of the sphere is 1 before its centre: a ball at 20 seen from 0 is hit at
        // 19. The result is negative, and so no hit, once the ray starts past that side. The ray's
        // direction is not looked at.
        distance = GetLocalPosition().x - 1.0f - ray.origin.x;
        return distance >= 0.0f;
    }
    static W2AttachmentPoint& Root()
    {
        // Allocated once and never deleted, so no destructor runs for it at exit.
        static W2AttachmentPoint* root = new W2AttachmentPoint();
        return *root;
    }
};

class Listener : public ActorDestructionListener
{
public:
    // Staying registered is deliberate: the list of listeners has to cope with one that does not
    // leave when told.
    void OnActorDestroyed(Actor&) override { ++told; } // never removes itself
    int told = 0;
};

} // namespace

// Both cameras have the same rank, so only the order of creation can decide which one becomes
// active.
TEST(ActorList, TheFirstCameraBecomesActiveAndAFirstNearZeroUpdatePlacesIt)
{
    RecordingWorld world;
    ActorList list(world);
    auto* first = CreateActor<RankedCamera>(list, 1);
    auto* second = CreateActor<RankedCamera>(list, 1);
    EXPECT_TRUE(first->active);
    EXPECT_FALSE(second->active);
    EXPECT_EQ(list.GetActiveActor(), first);
    // The size is asserted first, since the next line reads element 0. A count of one also shows
    // that adding the second camera did not update the first again.
    ASSERT_EQ(first->updates.size(), 1u);
    EXPECT_FLOAT_EQ(first->updates[0], 0.0001f);
    // Each camera is queued on creation and then requeued.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"queue", "requeue", "queue", "requeue"}));
    list.ApplyActiveCamera(true);
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(second->applied, 0);
}

// The leaving camera is created first and so holds the role when it is deleted. The others stand
// after it in the list, which makes their order in the table the circular order too.
TEST(ActorList, TheRoleGoesToTheSameRankThenLowerThenTheNearestHigher)
{
    struct Case
    {
        std::vector<int32_t> others; // after the leaving rank-1 camera, in list order
        int32_t chosen;              // rank of the camera that takes over (none without others)
    };
    // With {3, 2, -4, -1} there is no rank 1, so the highest of the lower ranks, -1, wins although
    // 2 is just as near. With {3, 2} nothing is lower and the nearest higher rank, 2, wins.
    const Case cases[] = {
        {{1, 0, 2}, 1}, {{0, 2}, 0}, {{2}, 2}, {{}, -1}, {{3, 2, -4, -1}, -1}, {{3, 2}, 2}, {{0, -2, 0}, 0},
    };
    for (const Case& c : cases) {
        RecordingWorld world;
        ActorList list(world);
        auto* leaving = CreateActor<RankedCamera>(list, 1);
        std::vector<RankedCamera*> others;
        for (int32_t rank : c.others)
            others.push_back(CreateActor<RankedCamera>(list, rank));
        delete leaving;
        // The cast of a null pointer gives null, so the case without other cameras passes through
        // here as well.
        RankedCamera* active = dynamic_cast<RankedCamera*>(list.GetActiveActor());
        // -1 is also a real rank in one case, so the empty list has to be tested along with it.
        if (c.chosen == -1 && c.others.empty()) {
            EXPECT_EQ(active, nullptr);
        } else {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->GetRank(), c.chosen);
            EXPECT_TRUE(active->active);
            // Ties go to the first in circular order after the one that left.
            for (RankedCamera* other : others)
                if (other->GetRank() == c.chosen) {
                    // Comparing pointers matters in {0, -2, 0}, where two cameras have the chosen
                    // rank and only the first may win. The break leaves out the later ones.
                    EXPECT_EQ(active, other);
                    break;
                }
        }
    }
}

TEST(ActorList, TiesGoToTheFirstCameraAfterTheLeavingOneInCircularOrder)
{
    RecordingWorld world;
    ActorList list(world);
    auto* a = CreateActor<RankedCamera>(list, 0);
    auto* b = CreateActor<RankedCamera>(list, 1);
    auto* c = CreateActor<RankedCamera>(list, 0);
    // The role starts with a, the first camera made, so b has to be given it explicitly. A search
    // from the front of the list would then wrongly find a.
    list.SetActiveCamera(b);
    delete b;
    EXPECT_EQ(list.GetActiveActor(), c) << "after b comes c, then a";
    (void)a;
}

// Covers both sides of the expiry rule with the clock at 100: an expiry of 100 has already come,
// while -1 and 0 mean that the actor stays.
TEST(ActorList, ExpiredActorsGoAtTheClockAndHandTheRoleOn)
{
    RecordingWorld world;
    ActorList list(world);
    std::vector<std::string> log;
    auto* first = CreateActor<RankedCamera>(list, 1, &log);
    auto* never = CreateActor<RankedCamera>(list, 0, &log);
    auto* zero = CreateActor<RankedCamera>(list, 0, &log);
    never->SetExpiryTime(-1.0f);
    zero->SetExpiryTime(0.0f);
    first->SetExpiryTime(100.0f); // the clock's own time
    list.UpdateActors(0.5f);
    EXPECT_EQ(list.GetActors().size(), 2u);
    EXPECT_EQ(list.GetActiveActor(), never) << "the first rank-0 camera after the leaving one";
    // "on 1" dates from the creation of the first camera and "on 0" from the handover. An "off 1"
    // between them would mean that the dying camera was still called.
    EXPECT_EQ(log, (std::vector<std::string>{"on 1", "on 0"})) << "the dying camera is not switched off";
    // The camera that took over still gets the time step of the same update.
    EXPECT_EQ(never->updates.back(), 0.5f);
}

TEST(ActorList, APickFindsTheNearestParentedHitWithin1000Metres)
{
    RecordingWorld world;
    ActorList list(world);
    // The farther ball is created first, so taking the first hit instead of the nearest would
    // fail. The hits lie at 49 and 19, and the ball without a parent would win at 4 if it counted.
    CreateActor<Ball>(list, 50.0f, true);
    auto* near = CreateActor<Ball>(list, 20.0f, true);
    CreateActor<Ball>(list, 5.0f, false); // no parent: never picked
    const Zel::Ray ray(Zel::Vector3{1, 0, 0}, Zel::Vector3{0, 0, 0});
    EXPECT_EQ(list.PickActor(ray), near);
    RecordingWorld other;
    // A second world and list keep the nearer balls out of this pick.
    ActorList far(other);
    // 1001 - 1 - 0 = 1000, so a hit at the limit itself no longer counts.
    CreateActor<Ball>(far, 1001.0f, true); // hit at exactly 1000 m
    EXPECT_EQ(far.PickActor(ray), nullptr);
}

TEST(ActorList, ListenersAreToldOnceEvenWhenTheyDoNotLeave)
{
    RecordingWorld world;
    ActorList list(world);
    auto* actor = CreateActor<Ball>(list, 0.0f, false);
    Listener listener;
    actor->AddDestructionListener(&listener);
    // Registered twice on purpose: the count of 1 below shows that the second registration brings
    // no second call.
    actor->AddDestructionListener(&listener);
    // The watch shows that a pointer set before the deletion reads null afterwards.
    CXSafePointer<Actor> watch;
    watch.Set(actor);
    delete actor;
    EXPECT_EQ(listener.told, 1);
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_TRUE(list.GetActors().empty());
    EXPECT_EQ(world.calls.back(), "remove");
}

// The origin cell (2, -1) puts the centre square at (72, -36), which is 36 squares per cell, and
// the rectangle reaches one square to each side.
TEST(ActorList, AnActorIsFiledUnderItsSquareAndItsNeighbours)
{
    RecordingWorld world;
    world.origin = WorldCoordinate::CellPair{2, -1};
    ActorList list(world);
    // A small negative x tells truncation from rounding down: -0.5 truncates to square 0 of the
    // cell, while rounding down would give 70 to 72 instead of 71 to 73.
    auto* actor = CreateActor<Ball>(list, -0.5f, false);
    GridRect rect;
    actor->GetGridRect(rect);
    EXPECT_EQ(rect.empty, 0);
    EXPECT_EQ(rect.minX, 71);
    EXPECT_EQ(rect.maxX, 73) << "x = -0.5 m truncates to the origin cell's first square";
    EXPECT_EQ(rect.minY, -37);
    EXPECT_EQ(rect.maxY, -35);
    EXPECT_EQ(actor->OnShown(), 2);
    EXPECT_TRUE(actor->IsSpatiallyShown());
    actor->OnHidden();
    EXPECT_FALSE(actor->IsSpatiallyShown());
}
