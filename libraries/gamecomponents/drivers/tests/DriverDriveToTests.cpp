#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "driver/DriverDestination.h"
#include "driver/DriverScript.h"
#include "graph/JunctionBase.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "train/TrainControls.h"

namespace driver_driveto_test {

constexpr KUID kDriverAsset{700003, 800, 0};

// A trackside object of given kind bits (a track mark, a signal, an industry).
struct Marker : TrackObject
{
    explicit Marker(uint32_t k) : kind(k) {}
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }
    uint32_t kind;
};

// A world whose "DriverCharacter" script writes down each call with its
// arguments, naming objects by the names the test gives them.
struct DriveToWorld : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    bool HasScriptInstance(const DriverScript&) const override { return true; }
    bool CallScript(DriverScript&, const DriverScriptCall& call, bool* result) override
    {
        std::string name = call.signature;
        name = name.substr(name.find("::") + 2);
        const std::string args = name.substr(name.find('('));
        name = name.substr(0, name.find('('));
        if (name == "IsRunningCommand") {
            *result = false;
            return true;
        }
        if (args.find("bool") != std::string::npos)
            name += call.flag ? " true" : " false";
        if (args.find("int") != std::string::npos)
            name += " " + std::to_string(call.number);
        if (call.object)
            name += " " + (names.count(call.object) ? names.at(call.object) : std::string("?"));
        if (args == "(string)")
            name += " " + call.text;
        log.push_back(name);
        return true;
    }
    uint32_t GetKindFlags(const TrackObject& object) const override
    {
        if (dynamic_cast<const HarnessVehicle*>(&object))
            return DriverKind::kVehicle | DriverKind::kTrackAttached;
        const auto* m = dynamic_cast<const Marker*>(&object);
        return m ? m->kind : 0;
    }
    TrackStretch* GetObjectStretch(const TrackObject& object) const override
    {
        const auto it = stretchOf.find(&object);
        return it == stretchOf.end() ? nullptr : it->second;
    }
    TrackGraphLine* GetSceneryTrack(TrackObject&, const std::string& name) const override
    {
        const auto it = industryTracks.find(name);
        return it == industryTracks.end() ? nullptr : it->second;
    }
    std::string GetObjectName(TrackObject&) const override { return "Mill"; }
    void RaiseScriptException(const std::string& text) override { exceptions.push_back(text); }
    std::string GetString(const char* key) const override
    {
        return std::string(key) == "$gsthread_execdriveto_industry_missing" ? "No track $(TRACK_NAME) here" : key;
    }
    double Now() const override { return 100.0; }

    std::map<const void*, std::string> names;
    std::map<const TrackObject*, TrackStretch*> stretchOf;
    std::map<std::string, TrackGraphLine*> industryTracks;
    std::vector<std::string> log, exceptions;
};

WorldCoordinate At(float x, float y)
{
    return WorldCoordinate(0, 0, x, y, 0.0f, false);
}

// A junction J at the origin: the stem S comes from the west, the branches A
// and B leave to the north-east and south-east. A driver's locomotive stands
// on A facing J; wagons stand on B.
struct Junction
{
    Junction()
    {
        const uint32_t w = cel.NewTrackVertex(At(-400, 0));
        j = cel.NewTrackVertex(At(0, 0));
        const uint32_t a = cel.NewTrackVertex(At(400, 80)), b = cel.NewTrackVertex(At(400, -80));
        s = cel.GetTrackStretch(cel.Connect(w, j));
        branchA = cel.GetTrackStretch(cel.Connect(j, a));
        branchB = cel.GetTrackStretch(cel.Connect(j, b));
        EXPECT_TRUE(junction.SetVertex(j));
        for (TrackStretch* t : {s, branchA, branchB})
            t->EnsureGraphLine();
        world.names = {{&junction, "J"},
                       {s->GetGraphLine(), "S"},
                       {branchA->GetGraphLine(), "A"},
                       {branchB->GetGraphLine(), "B"},
                       {&train, "train"},
                       {&wagonTrain, "wagons"},
                       {&wagon, "wagon"},
                       {&mark, "mark"},
                       {&signal, "signal"}};
        loco.SetTrain(&train);
        EXPECT_TRUE(loco.PlaceFrontAt(On(branchA, 150.0f, false)));
        driver.SetVehicle(&loco, DriverScript::Source::Local);
        wagon.SetTrain(&wagonTrain);
        world.log.clear();
    }
    ~Junction()
    {
        driver.SetVehicle(nullptr, DriverScript::Source::Local);
        for (HarnessVehicle* v : {&loco, &wagon, &wagon2})
            v->SetTrain(nullptr);
    }
    // A place on a stretch, from its start, facing its end (or its start).
    Trackpos On(TrackStretch* t, float fromStart, bool towardsEnd)
    {
        Trackpos p(&cel, t->GetId(), fromStart, 1);
        if (!towardsEnd)
            p.Reverse();
        return p;
    }
    void PutWagon(TrackStretch* t, float fromStart) { EXPECT_TRUE(wagon.PlaceFrontAt(On(t, fromStart, true))); }
    void PutMarker(Marker& m, TrackStretch* t, float fromStart)
    {
        t->Attach(&m, fromStart, 1);
        world.stretchOf[&m] = t;
    }
    bool DriveTo(TrackObject* object, bool couple = false, bool stop = true, int32_t side = 0)
    {
        DriverDestination d;
        d.object = object;
        d.couple = couple;
        d.coupleTrain = couple ? &wagonTrain : nullptr;
        d.stop = stop;
        d.approachSide = side;
        return driver.ExecDriveTo(d);
    }

    WorldCel cel;
    uint32_t j = 0;
    TrackStretch *s = nullptr, *branchA = nullptr, *branchB = nullptr;
    JunctionBase junction{&cel, nullptr};
    DriveToWorld world;
    HarnessWorld trains;
    TrainControls train{trains, 0}, wagonTrain{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5}, wagon{"wagon", 1000, false, 5, 5},
        wagon2{"wagon2", 1000, false, 5, 5};
    Marker mark{DriverKind::kTrackAttached | DriverKind::kTrackMark}, signal{DriverKind::kTrackAttached | 0x1000};
    DriverScript driver{world, kDriverAsset, "Ann"};
};

using Log = std::vector<std::string>;

// From branch A to a wagon on branch B the train runs through J onto the
// stem, turns there and comes back through J: the junction twice, a
// reversal between, then the coupling.
TEST(DriverDriveTo, ARouteOverAJunctionAndBackCouplesToTheWagon)
{
    Junction k;
    k.PutWagon(k.branchB, 200.0f);
    ASSERT_TRUE(k.DriveTo(&k.wagon, true));
    const int toS = k.junction.GetVertex()->GetDirectionOfStretch(int32_t(k.s->GetId()));
    const int toB = k.junction.GetVertex()->GetDirectionOfStretch(int32_t(k.branchB->GetId()));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverSetAllowCoupling true wagons",
                                "DriverTakeJunction " + std::to_string(toS) + " J", "DriverTurnAround false",
                                "DriverTakeJunction " + std::to_string(toB) + " J", "DriverCoupleVehicle wagon",
                                "DriverIssueSchedule"}));
    EXPECT_EQ(k.world.exceptions, Log{});
    EXPECT_EQ(k.train.GetVehicles().front(), &k.loco) << "the front route needs no reversal of the train";
}

// On the same line ahead only the arrival is scheduled; behind, a turn first.
TEST(DriverDriveTo, ADestinationOnTheTrainsOwnLineNeedsNoRoute)
{
    struct Case
    {
        float at;
        Log log;
    };
    const Case cases[] = {
        {50.0f, {"DriverBeginIssueSchedule", "DriverVisitTrackMark mark", "DriverIssueSchedule"}},
        {300.0f,
         {"DriverBeginIssueSchedule", "DriverTurnAround true", "DriverVisitTrackMark mark", "DriverIssueSchedule"}},
    };
    for (const Case& c : cases) {
        Junction k;
        k.PutMarker(k.mark, k.branchA, c.at);
        EXPECT_TRUE(k.DriveTo(&k.mark));
        EXPECT_EQ(k.world.log, c.log) << c.at;
        k.branchA->Detach(&k.mark);
    }
}

// The destination call follows the destination's kind.
TEST(DriverDriveTo, TheArrivalCallFollowsTheDestination)
{
    struct Case
    {
        const char* name;
        bool signal;
        bool stop;
        const char* last;
    };
    const Case cases[] = {{"stop at a mark", false, true, "DriverVisitTrackMark mark"},
                          {"through a mark", false, false, "DriverThroughTrackMark mark"},
                          {"at a signal", true, true, "DriverNullCommand"}};
    for (const Case& c : cases) {
        Junction k;
        Marker& m = c.signal ? k.signal : k.mark;
        k.PutMarker(m, k.s, 100.0f);
        ASSERT_TRUE(k.DriveTo(&m, false, c.stop)) << c.name;
        ASSERT_GE(k.world.log.size(), 2u);
        EXPECT_EQ(k.world.log[k.world.log.size() - 2], c.last) << c.name;
        k.s->Detach(&m);
    }
    // A wagon that is not to be coupled to is a plain destination.
    Junction k;
    k.PutWagon(k.s, 100.0f);
    ASSERT_TRUE(k.DriveTo(&k.wagon));
    EXPECT_EQ(k.world.log[k.world.log.size() - 2], "DriverNullCommand");
}

TEST(DriverDriveTo, RequestsThatCannotBePlannedFail)
{
    {
        // A wagon coupled at both ends: no message, no schedule issued.
        Junction k;
        k.PutWagon(k.branchB, 200.0f);
        HarnessVehicle w1{"w1", 1000, false, 5, 5}, w3{"w3", 1000, false, 5, 5};
        HarnessVehicle::Couple(w1, 2, k.wagon, 1);
        HarnessVehicle::Couple(k.wagon, 2, w3, 1);
        EXPECT_FALSE(k.DriveTo(&k.wagon, true));
        EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule"}));
        EXPECT_EQ(k.world.exceptions, Log{});
        k.wagon.UncoupleAtEnd(1, false);
        k.wagon.UncoupleAtEnd(2, false);
    }
    {
        // Driving to its own vehicle is the script's error.
        Junction k;
        EXPECT_FALSE(k.DriveTo(&k.loco));
        EXPECT_EQ(k.world.exceptions, (Log{"DriverCharacter> unable to navigate to self"}));
        EXPECT_EQ(k.world.log, Log{});
    }
    {
        // An industry without the named track, and a track name on a plain object.
        Junction k;
        Marker mill{DriverKind::kTrackAttached | DriverKind::kSceneryWithTrack};
        DriverDestination d;
        d.object = &mill;
        d.trackName = "siding 2";
        EXPECT_FALSE(k.driver.ExecDriveTo(d));
        d.object = &k.mark;
        EXPECT_FALSE(k.driver.ExecDriveTo(d));
        EXPECT_EQ(k.world.exceptions, (Log{"No track siding 2 here", "$gsthread_execdriveto_industry_invalid"}));
    }
    {
        // A three-way vertex without junction logic ends the walk.
        Junction k;
        k.PutWagon(k.branchB, 200.0f);
        k.junction.DetachFromVertex();
        EXPECT_FALSE(k.DriveTo(&k.wagon, true));
        EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverSetAllowCoupling true wagons"}));
    }
}

// Facing the dead end of the stem, the train can only go by its rear: it is
// turned round, its reversal stamped two seconds back.
TEST(DriverDriveTo, OnlyTheRearRouteTurnsTheTrain)
{
    Junction k;
    ASSERT_TRUE(k.loco.PlaceFrontAt(k.On(k.s, 200.0f, false)));
    k.PutMarker(k.mark, k.branchB, 100.0f);
    ASSERT_TRUE(k.DriveTo(&k.mark));
    const int toB = k.junction.GetVertex()->GetDirectionOfStretch(int32_t(k.branchB->GetId()));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverTakeJunction " + std::to_string(toB) + " J",
                                "DriverVisitTrackMark mark", "DriverIssueSchedule"}));
    EXPECT_TRUE(k.loco.IsReversedInTrain());
    EXPECT_DOUBLE_EQ(k.train.GetReversalIndicatorTime(), 98.0);
    // Facing the junction, the front route is taken and the train stays as it is.
    Junction f;
    ASSERT_TRUE(f.loco.PlaceFrontAt(f.On(f.s, 200.0f, true)));
    f.PutMarker(f.mark, f.branchB, 100.0f);
    ASSERT_TRUE(f.DriveTo(&f.mark));
    EXPECT_FALSE(f.loco.IsReversedInTrain());
    k.branchB->Detach(&k.mark);
    f.branchB->Detach(&f.mark);
}

// An industry's named track is a line to reach; arriving anywhere on it counts.
TEST(DriverDriveTo, AnIndustryTrackIsReachedAsALine)
{
    Junction k;
    Marker mill{DriverKind::kTrackAttached | DriverKind::kSceneryWithTrack};
    k.world.industryTracks["loading"] = k.s->GetGraphLine();
    DriverDestination d;
    d.object = &mill;
    d.trackName = "loading";
    ASSERT_TRUE(k.driver.ExecDriveTo(d));
    const int toS = k.junction.GetVertex()->GetDirectionOfStretch(int32_t(k.s->GetId()));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverTakeJunction " + std::to_string(toS) + " J",
                                "DriverVisitScenery Mill", "DriverIssueSchedule"}));
    // Standing on it already, only the arrival is scheduled.
    k.world.log.clear();
    k.world.industryTracks["loading"] = k.branchA->GetGraphLine();
    ASSERT_TRUE(k.driver.ExecDriveTo(d));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverVisitScenery Mill", "DriverIssueSchedule"}));
}

// The branches A and B meet again in the east: a loop that starts and ends at
// J. A locomotive on the stem facing J reaches a wagon on the loop by setting
// J once; a wagon on the stem behind it is met by turning round, although the
// loop would bring the train back onto the stem through J as well.
TEST(DriverDriveTo, AWagonOnALoopIsReachedThroughItsJunction)
{
    Junction k;
    const uint32_t loopEnd = k.cel.NewTrackVertex(At(800, 0));
    k.cel.Connect(uint32_t(k.branchA->GetEndVertexId()), loopEnd);
    k.cel.Connect(uint32_t(k.branchB->GetEndVertexId()), loopEnd);
    TrackGraphLine* loop = k.branchA->EnsureGraphLine();
    ASSERT_EQ(loop, k.branchB->EnsureGraphLine()) << "the branches make one line";
    ASSERT_EQ(loop->GetStartVertex(), loop->GetEndVertex());
    ASSERT_TRUE(k.loco.PlaceFrontAt(k.On(k.s, 200.0f, true)));
    k.PutWagon(k.branchA, 100.0f);
    k.world.log.clear();
    ASSERT_TRUE(k.DriveTo(&k.wagon, true));
    const int toA = k.junction.GetVertex()->GetDirectionOfStretch(int32_t(k.branchA->GetId()));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverSetAllowCoupling true wagons",
                                "DriverTakeJunction " + std::to_string(toA) + " J", "DriverCoupleVehicle wagon",
                                "DriverIssueSchedule"}));
    EXPECT_FALSE(k.loco.IsReversedInTrain());

    k.wagon.SetTrain(nullptr);
    k.wagon.SetTrain(&k.wagonTrain);
    k.PutWagon(k.s, 100.0f);
    k.world.log.clear();
    ASSERT_TRUE(k.DriveTo(&k.wagon, true));
    EXPECT_EQ(k.world.log, (Log{"DriverBeginIssueSchedule", "DriverTurnAround true", "DriverCoupleVehicle wagon",
                                "DriverIssueSchedule"}));
}

} // namespace driver_driveto_test
