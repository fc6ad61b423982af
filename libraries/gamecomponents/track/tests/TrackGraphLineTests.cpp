#include "TrackTestSupport.h"

#include "graph/TrackGraphLine.h"
#include "log/ZelLogChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Collects the engine log while alive.
class EngineLogCapture
{
public:
    EngineLogCapture()
    {
        Lines().clear();
        Zel::LogSetSink(&Sink);
    }
    ~EngineLogCapture() { Zel::LogSetSink(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Sink(const char* text, uint32_t) { Lines().push_back(text ? text : ""); }
};

// A straight run of n stretches between two track ends.
std::vector<uint32_t> StraightRun(WorldCel& cel, int n, float y = 0.0f, uint32_t* firstVertex = nullptr,
                          uint32_t* lastVertex = nullptr)
{
    std::vector<uint32_t> stretches;
    uint32_t previous = cel.NewTrackVertex(At(0, y));
    if (firstVertex)
        *firstVertex = previous;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = cel.NewTrackVertex(At(float(i + 1) * 10.0f, y));
        stretches.push_back(cel.Connect(previous, v));
        previous = v;
    }
    if (lastVertex)
        *lastVertex = previous;
    return stretches;
}

TEST(TrackGraphLineTests, RunBetweenTwoEndsIsOneLineAndIsReused)
{
    WorldCel cel;
    uint32_t first = 0, last = 0;
    const std::vector<uint32_t> run = StraightRun(cel, 5, 0.0f, &first, &last);
    TrackGraphLine* line = cel.GetTrackStretch(run[2])->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStretches().size(), 5u);
    EXPECT_NEAR(line->GetLength(), 50.0f, 1e-3f);
    for (uint32_t s : run)
        EXPECT_EQ(cel.GetTrackStretch(s)->GetGraphLine(), line);
    // Built from the middle, the line runs the start stretch's way.
    EXPECT_EQ(line->GetStartVertex(), first);
    EXPECT_EQ(line->GetEndVertex(), last);
    EXPECT_EQ(line->GetMutexNumber(), *std::min_element(run.begin(), run.end()));
    // Cleared and rebuilt from the same stretches: the same line object.
    cel.GetTrackStretch(run[0])->ClearGraphLine();
    EXPECT_EQ(cel.GetTrackStretch(run[0])->GetGraphLine(), nullptr);
    EXPECT_EQ(cel.GetTrackStretch(run[4])->EnsureGraphLine(), line);
    EXPECT_EQ(line->GetStretches().size(), 5u);
    EXPECT_NEAR(line->GetLength(), 50.0f, 1e-3f);
}

TEST(TrackGraphLineTests, LinesStopAtJunctionsAndEachEndsThere)
{
    WorldCel cel;
    const uint32_t w = cel.NewTrackVertex(At(-100, 0)), m = cel.NewTrackVertex(At(-50, 0)), j = cel.NewTrackVertex(At(0, 0));
    const uint32_t ne = cel.NewTrackVertex(At(100, 30)), se = cel.NewTrackVertex(At(100, -30));
    const uint32_t t1 = cel.Connect(w, m), t2 = cel.Connect(m, j);
    const uint32_t a = cel.Connect(j, ne), b = cel.Connect(j, se);
    TrackGraphLine* trunk = cel.GetTrackStretch(t1)->EnsureGraphLine();
    TrackGraphLine* left = cel.GetTrackStretch(a)->EnsureGraphLine();
    TrackGraphLine* right = cel.GetTrackStretch(b)->EnsureGraphLine();
    ASSERT_TRUE(trunk && left && right);
    EXPECT_NE(left, right);
    EXPECT_EQ(cel.GetTrackStretch(t2)->GetGraphLine(), trunk);
    EXPECT_EQ(trunk->GetStretches().size(), 2u);
    EXPECT_EQ(left->GetStretches().size(), 1u);
    EXPECT_TRUE(trunk->TouchesVertex(j));
    EXPECT_TRUE(left->TouchesVertex(j));
    EXPECT_EQ(trunk->GetDirectionToTrack(trunk), 3);
    EXPECT_EQ(left->GetDirectionToTrack(trunk), 2); // trunk touches left's start (the junction)
    EXPECT_EQ(left->GetDirectionToTrack(nullptr), 0);
}

TEST(TrackGraphLineTests, RingIsOneLineWithoutEnds)
{
    WorldCel cel;
    std::vector<uint32_t> v;
    const float at[4][2] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    for (const auto& p : at)
        v.push_back(cel.NewTrackVertex(At(p[0], p[1])));
    std::vector<uint32_t> s;
    for (int i = 0; i < 4; ++i)
        s.push_back(cel.Connect(v[size_t(i)], v[size_t((i + 1) % 4)]));
    TrackGraphLine* line = cel.GetTrackStretch(s[1])->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStretches().size(), 4u);
    EXPECT_EQ(line->GetStartVertex(), TrackGraphLine::kNone);
    EXPECT_EQ(line->GetEndVertex(), TrackGraphLine::kNone);
}

TEST(TrackGraphLineTests, LongRunIsCutAt1024WithOneWarning)
{
    WorldCel cel;
    const std::vector<uint32_t> run = StraightRun(cel, 1500);
    EngineLogCapture capture;
    TrackGraphLine* line = cel.GetTrackStretch(run[0])->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStretches().size(), 1024u);
    int warnings = 0;
    for (const std::string& text : EngineLogCapture::Lines())
        warnings += text.find("WorldCel::NewTrackGraphLine> overflow- 1024 stretches without junction") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(cel.GetTrackStretch(run[1023])->GetGraphLine(), line);
    EXPECT_EQ(cel.GetTrackStretch(run[1024])->GetGraphLine(), nullptr);
    // The rest gets a line when asked, again of at most 1024 stretches.
    TrackGraphLine* rest = cel.GetTrackStretch(run[1499])->EnsureGraphLine();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetStretches().size(), 1024u);
    EXPECT_EQ(cel.GetTrackStretch(run[1499])->GetGraphLine(), rest);
}

TEST(TrackGraphLineTests, JoiningTwoLinesMakesANewLine)
{
    WorldCel cel;
    uint32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    const std::vector<uint32_t> first = StraightRun(cel, 2, 0.0f, &a0, &a1);
    const std::vector<uint32_t> second = StraightRun(cel, 2, 500.0f, &b0, &b1);
    TrackGraphLine* l1 = cel.GetTrackStretch(first[0])->EnsureGraphLine();
    TrackGraphLine* l2 = cel.GetTrackStretch(second[0])->EnsureGraphLine();
    ASSERT_NE(l1, l2);
    const uint32_t bridge = cel.Connect(a1, b0);
    ASSERT_NE(bridge, kWorldNoId);
    TrackGraphLine* joined = cel.GetTrackStretch(bridge)->EnsureGraphLine();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetStretches().size(), 5u);
    for (uint32_t s : first)
        EXPECT_EQ(cel.GetTrackStretch(s)->GetGraphLine(), joined);
    for (uint32_t s : second)
        EXPECT_EQ(cel.GetTrackStretch(s)->GetGraphLine(), joined);
}

TEST(TrackGraphLineTests, PriorityNumberIsClamped)
{
    WorldCel cel;
    TrackGraphLine* line = cel.GetTrackStretch(StraightRun(cel, 1)[0])->EnsureGraphLine();
    EXPECT_EQ(line->GetPriority(), 2);
    const int32_t cases[][2] = {{0, 1}, {7, 3}, {1, 1}, {3, 3}, {-5, 1}};
    for (const auto& c : cases) {
        line->SetPriority(c[0]);
        EXPECT_EQ(line->GetPriority(), c[1]);
    }
}

// S runs into a junction J, two equal ways A and B lead to a junction K, and
// T runs on from K.
struct Diamond
{
    WorldCel cel;
    TrackGraphLine *s = nullptr, *a = nullptr, *b = nullptr, *t = nullptr;
    Diamond()
    {
        const uint32_t w = cel.NewTrackVertex(At(-100, 0)), j = cel.NewTrackVertex(At(0, 0));
        const uint32_t up = cel.NewTrackVertex(At(50, 20)), down = cel.NewTrackVertex(At(50, -20));
        const uint32_t k = cel.NewTrackVertex(At(100, 0)), e = cel.NewTrackVertex(At(200, 0));
        const uint32_t sId = cel.Connect(w, j);
        const uint32_t a1 = cel.Connect(j, up);
        cel.Connect(up, k);
        const uint32_t b1 = cel.Connect(j, down);
        cel.Connect(down, k);
        const uint32_t tId = cel.Connect(k, e);
        s = cel.GetTrackStretch(sId)->EnsureGraphLine();
        a = cel.GetTrackStretch(a1)->EnsureGraphLine();
        b = cel.GetTrackStretch(b1)->EnsureGraphLine();
        t = cel.GetTrackStretch(tId)->EnsureGraphLine();
    }
};

TEST(TrackRouteTests, FindRoutePicksTheCheaperPriority)
{
    struct Case
    {
        int32_t mode;
        int32_t priorityA, priorityB;
        bool viaA;
    };
    const Case cases[] = {{2, 1, 2, false}, {2, 2, 3, true}, {1, 1, 3, true}, {3, 1, 3, false}};
    for (const Case& c : cases) {
        Diamond d;
        ASSERT_TRUE(d.s && d.a && d.b && d.t);
        ASSERT_EQ(d.a->GetStretches().size(), 2u);
        d.a->SetPriority(c.priorityA);
        d.b->SetPriority(c.priorityB);
        RouteSearchParams params;
        params.mode = c.mode;
        params.target.line = d.t;
        std::vector<TrackGraphLine*> path;
        float cost = 0.0f;
        ASSERT_TRUE(TrackGraphLine::FindRoute(d.s, path, cost, true, params)) << c.mode;
        ASSERT_EQ(path.size(), 3u);
        EXPECT_EQ(path[0], d.s);
        EXPECT_EQ(path[1], c.viaA ? d.a : d.b) << c.mode << " " << c.priorityA << " " << c.priorityB;
        EXPECT_EQ(path[2], d.t);
        EXPECT_GT(cost, d.s->GetLength() + d.a->GetLength() + d.t->GetLength() - 1e-3f);
    }
}

TEST(TrackRouteTests, NoRouteLeavesPathAndCost)
{
    Diamond d;
    WorldCel other;
    TrackGraphLine* far = other.GetTrackStretch(StraightRun(other, 1)[0])->EnsureGraphLine();
    RouteSearchParams params;
    params.target.line = far;
    std::vector<TrackGraphLine*> path{d.t};
    float cost = 5.0f;
    EXPECT_FALSE(TrackGraphLine::FindRoute(d.s, path, cost, true, params));
    EXPECT_EQ(path.size(), 1u);
    EXPECT_FLOAT_EQ(cost, 5.0f);
    // Searching backwards from S finds nothing either: S ends in a dead end that way.
    params.target.line = d.t;
    EXPECT_FALSE(TrackGraphLine::FindRoute(d.s, path, cost, false, params));
}

TEST(TrackRouteTests, UndoOfAnInPlaceStepRestoresAllFourValues)
{
    Diamond d;
    RouteSearchParams params;
    RoutePath p;
    p.lines = {d.s};
    p.cost = 100.0f;
    p.costBefore = 40.0f;
    p.reversals = 1;
    p.reversalsBefore = 0;
    const RoutePath before = p;
    p.Append(d.a, params);
    EXPECT_GT(p.cost, 100.0f);
    EXPECT_FLOAT_EQ(p.costBefore, 100.0f);
    p.Undo(before);
    EXPECT_FLOAT_EQ(p.cost, 100.0f);
    EXPECT_FLOAT_EQ(p.costBefore, 40.0f);
    EXPECT_EQ(p.reversals, 1);
    EXPECT_EQ(p.reversalsBefore, 0);
    EXPECT_EQ(p.lines.size(), 1u);
}

TEST(TrackRouteTests, EnteringAndLeavingThroughOneVertexIsAReversal)
{
    Diamond d;
    RouteSearchParams params;
    params.weightForward = 1.0f;
    params.weightReversed = 3.0f;
    RoutePath r;
    r.lines = {d.a};
    r.cost = r.costBefore = d.a->GetLength();
    r.Append(d.t, params); // A to T through K
    EXPECT_EQ(r.reversals, 0);
    r.Append(d.b, params); // T and B both touch K, an end of A: a reversal
    EXPECT_EQ(r.reversals, 1);
    EXPECT_NEAR(r.cost, d.a->GetLength() + 1000.0f + 3.0f * d.b->GetLength(), 1e-2f);
}

TEST(TrackRouteTests, MarkedObjectsFacingAgainstTheWayCloseALine)
{
    FakeTrackObject marked(kTrackObjectReported | kTrackObjectMarked), plain(kTrackObjectReported);
    struct Case
    {
        const char* name;
        TrackObject* object;
        bool onTarget;
        uint8_t forward; // 1: facing from J towards K
        int result;      // 0 via A, 1 via B, -1 no route
    };
    const Case cases[] = {
        {"marked, facing the way", &marked, false, 1, 0},
        {"marked, facing against", &marked, false, 0, 1},
        {"unmarked, facing against", &plain, false, 0, 0},
        {"marked against on the target", &marked, true, 0, -1},
        {"marked with on the target", &marked, true, 1, 0},
    };
    for (const Case& c : cases) {
        Diamond d;
        d.a->SetPriority(2);
        d.b->SetPriority(3);
        // Every stretch of A and T runs from J towards K and on.
        TrackStretch* on = c.onTarget ? d.t->GetStretches()[0] : d.a->GetStretches().back();
        on->Attach(c.object, 5.0f, c.forward);
        RouteSearchParams params;
        params.mode = 2;
        params.target.line = d.t;
        std::vector<TrackGraphLine*> path;
        float cost = 0.0f;
        const bool found = TrackGraphLine::FindRoute(d.s, path, cost, true, params);
        if (c.result < 0) {
            EXPECT_FALSE(found) << c.name;
            EXPECT_TRUE(path.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        ASSERT_EQ(path.size(), 3u) << c.name;
        EXPECT_EQ(path[1], c.result == 0 ? d.a : d.b) << c.name;
    }
}

TEST(TrackRouteTests, CanTravelFollowsEachStretchsOwnDirection)
{
    // Three stretches in a row, the middle one laid the other way round.
    WorldCel cel;
    const uint32_t v0 = cel.NewTrackVertex(At(0, 0)), v1 = cel.NewTrackVertex(At(10, 0));
    const uint32_t v2 = cel.NewTrackVertex(At(20, 0)), v3 = cel.NewTrackVertex(At(30, 0));
    const uint32_t s0 = cel.Connect(v0, v1), s1 = cel.Connect(v2, v1), s2 = cel.Connect(v2, v3);
    FakeTrackObject marked(kTrackObjectMarked);
    TrackGraphLine* line = cel.GetTrackStretch(s0)->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetStretches().size(), 3u);
    // Travelling from v0 towards v3 is the line's start-to-end way when the
    // line starts at v0.
    const bool lineStartsAtV0 = line->GetStartVertex() == v0;
    ASSERT_TRUE(lineStartsAtV0 || line->GetEndVertex() == v0);
    const struct
    {
        uint32_t stretch;
        uint8_t forward;
        bool towardsV3; // the object lets a train pass from v0 to v3
    } cases[] = {{s0, 1, true}, {s0, 0, false}, {s1, 0, true}, {s1, 1, false}, {s2, 1, true}, {s2, 0, false}};
    EXPECT_TRUE(line->CanTravel(true));
    EXPECT_TRUE(line->CanTravel(false));
    for (const auto& c : cases) {
        TrackStretch* s = cel.GetTrackStretch(c.stretch);
        s->Attach(&marked, 5.0f, c.forward);
        EXPECT_EQ(line->CanTravel(lineStartsAtV0), c.towardsV3) << c.stretch << " " << int(c.forward);
        EXPECT_EQ(line->CanTravel(!lineStartsAtV0), !c.towardsV3) << c.stretch << " " << int(c.forward);
        s->Detach(&marked);
    }
}

// S (one stretch) runs into a junction J; A and B (two stretches each) lead
// to a junction K; T (two stretches) runs on from K to a track end.
struct LongDiamond
{
    WorldCel cel;
    uint32_t j = 0, sId = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, t1 = 0, t2 = 0;
    TrackGraphLine *s = nullptr, *a = nullptr, *b = nullptr, *t = nullptr;
    LongDiamond()
    {
        const uint32_t w = cel.NewTrackVertex(At(-100, 0));
        j = cel.NewTrackVertex(At(0, 0));
        const uint32_t up = cel.NewTrackVertex(At(50, 20)), down = cel.NewTrackVertex(At(50, -20));
        const uint32_t k = cel.NewTrackVertex(At(100, 0)), e = cel.NewTrackVertex(At(200, 0));
        const uint32_t f = cel.NewTrackVertex(At(300, 0));
        sId = cel.Connect(w, j);
        a1 = cel.Connect(j, up);
        a2 = cel.Connect(up, k);
        b1 = cel.Connect(j, down);
        b2 = cel.Connect(down, k);
        t1 = cel.Connect(k, e);
        t2 = cel.Connect(f, e); // laid the other way round
        s = cel.GetTrackStretch(sId)->EnsureGraphLine();
        a = cel.GetTrackStretch(a1)->EnsureGraphLine();
        b = cel.GetTrackStretch(b1)->EnsureGraphLine();
        t = cel.GetTrackStretch(t1)->EnsureGraphLine();
    }
    std::vector<uint32_t> Expand(const std::vector<TrackGraphLine*>& path, uint32_t from)
    {
        std::vector<TrackStretch*> stretches{cel.GetTrackStretch(from)};
        TrackGraphLine::ExpandRoute(path, stretches);
        std::vector<uint32_t> ids;
        for (TrackStretch* st : stretches)
            ids.push_back(st->GetId());
        return ids;
    }
};

TEST(TrackRouteTests, ExpandRouteDrivesTheLinesOfThePathToTheEndOfTheLast)
{
    LongDiamond d;
    ASSERT_TRUE(d.s && d.a && d.b && d.t);
    ASSERT_EQ(d.t->GetStretches().size(), 2u);
    // The junction is set towards the other way: the path, not the setting, decides.
    for (int8_t setting : {0, 1}) {
        d.cel.GetTrackVertex(d.j)->SetSetting(setting);
        EXPECT_EQ(d.Expand({d.s, d.a, d.t}, d.sId), (std::vector<uint32_t>{d.sId, d.a1, d.a2, d.t1, d.t2}));
        EXPECT_EQ(d.Expand({d.s, d.b, d.t}, d.sId), (std::vector<uint32_t>{d.sId, d.b1, d.b2, d.t1, d.t2}));
        // A line named twice in a row counts once.
        EXPECT_EQ(d.Expand({d.s, d.a, d.a, d.t}, d.sId), (std::vector<uint32_t>{d.sId, d.a1, d.a2, d.t1, d.t2}));
        // Back from the far end: S ends at a track end beyond its only stretch.
        EXPECT_EQ(d.Expand({d.t, d.b, d.s}, d.t2), (std::vector<uint32_t>{d.t2, d.t1, d.b2, d.b1, d.sId}));
    }
    // Starting part way along a line.
    EXPECT_EQ(d.Expand({d.a, d.t}, d.a2), (std::vector<uint32_t>{d.a2, d.t1, d.t2}));
}

TEST(TrackRouteTests, ExpandRouteWithNothingToExpand)
{
    LongDiamond d;
    EXPECT_EQ(d.Expand({d.s}, d.sId), (std::vector<uint32_t>{d.sId}));
    EXPECT_EQ(d.Expand({}, d.sId), (std::vector<uint32_t>{d.sId}));
    std::vector<TrackStretch*> none;
    TrackGraphLine::ExpandRoute({d.s, d.a}, none);
    EXPECT_TRUE(none.empty());
    // A path whose lines do not meet stops where the walk leaves the track.
    WorldCel other;
    TrackGraphLine* far = other.GetTrackStretch(StraightRun(other, 2)[0])->EnsureGraphLine();
    const std::vector<uint32_t> got = d.Expand({d.s, far}, d.sId);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), d.sId);
    EXPECT_LE(got.size(), 3u);
    for (uint32_t id : got)
        EXPECT_NE(d.cel.GetTrackStretch(id), nullptr);
}

TEST(TrackRouteTests, ATrainAsksALineForTheWayItComesFrom)
{
    Diamond d;
    // A starts at J (where S ends) and ends at K (where T starts), or the
    // other way round: the mask follows which of A's vertices S touches.
    const bool sAtStart = d.s->TouchesVertex(d.a->GetStartVertex());
    const uint32_t fromS = sAtStart ? 0x80000002u : 0x80000001u;
    const uint32_t fromT = sAtStart ? 0x80000001u : 0x80000002u;
    const struct
    {
        std::vector<TrackGraphLine*> occupied;
        uint32_t mask;
    } cases[] = {
        {{}, 0u},
        {{d.a}, 0u},
        {{d.s}, fromS},
        {{d.t}, fromT},
        {{d.s, d.a, d.t}, fromT},
        {{d.t, d.s}, fromS},
        {{nullptr}, 0u},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(d.a->GetTrainPermitMask(cases[i].occupied), cases[i].mask) << "case " << i;
    // B touches A at both ends: the last one decides by A's end vertex.
    EXPECT_EQ(d.a->GetTrainPermitMask({d.b}), 0x80000001u);
}

} // namespace

TEST(TrackRouteTests, LinesCountTheMarkedObjectsOfTheirStretches)
{
    WorldCel cel;
    uint32_t first = 0, last = 0;
    const std::vector<uint32_t> run = StraightRun(cel, 4, 0.0f, &first, &last);
    FakeTrackObject marked(kTrackObjectMarked), other(kTrackObjectMarked), plain(kTrackObjectReported);
    TrackStretch* s1 = cel.GetTrackStretch(run[1]);
    TrackStretch* s2 = cel.GetTrackStretch(run[2]);
    // Attached before the line is built: the line counts it when built.
    s1->Attach(&marked, 2.0f, 0);
    TrackGraphLine* line = s1->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetStartVertex(), first);
    const struct
    {
        const char* step;
        TrackStretch* stretch;
        TrackObject* object;
        bool attach;
        uint32_t count;
        bool fromStart, fromEnd;
    } steps[] = {
        {"built with one facing against", nullptr, nullptr, false, 1, false, true},
        {"an unmarked one changes nothing", s2, &plain, true, 1, false, true},
        {"moved along its stretch", s1, &marked, true, 1, false, true},
        {"a second, facing the line's way", s2, &other, true, 2, false, false},
        {"the first goes", s1, &marked, false, 1, true, false},
        {"detached twice", s1, &marked, false, 1, true, false},
        {"the second goes", s2, &other, false, 0, true, true},
        {"the unmarked goes", s2, &plain, false, 0, true, true},
    };
    for (const auto& c : steps) {
        if (c.stretch && c.attach)
            c.stretch->Attach(c.object, 4.0f, c.object == &other ? 1 : 0);
        else if (c.stretch)
            c.stretch->Detach(c.object);
        EXPECT_EQ(line->CountMarkedObjects(), c.count) << c.step;
        EXPECT_EQ(line->CanTravel(true), c.fromStart) << c.step;
        EXPECT_EQ(line->CanTravel(false), c.fromEnd) << c.step;
    }

    // A branch at the vertex between the second and third stretch splits the
    // line; each part counts only its own stretches' objects.
    s2->Attach(&marked, 1.0f, 0);
    const uint32_t joint = s2->GetStartVertexId();
    cel.Connect(uint32_t(joint), cel.NewTrackVertex(At(40, 30)));
    TrackGraphLine* before = cel.GetTrackStretch(run[0])->EnsureGraphLine();
    TrackGraphLine* after = cel.GetTrackStretch(run[3])->EnsureGraphLine();
    ASSERT_NE(before, after);
    EXPECT_EQ(before->CountMarkedObjects(), 0u);
    EXPECT_EQ(after->CountMarkedObjects(), 1u);
    EXPECT_TRUE(before->CanTravel(true) && before->CanTravel(false));
    // The stretch with the object goes: what is left of its line counts none.
    cel.DeleteTrackStretch(run[2]);
    TrackGraphLine* rest = cel.GetTrackStretch(run[3])->EnsureGraphLine();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->CountMarkedObjects(), 0u);
    EXPECT_TRUE(rest->CanTravel(true) && rest->CanTravel(false));
}

// A diamond whose stretches stay at hand, so that a test can cut and mend it
// between searches. A siding leaves K, so that K stays a junction when one
// way is cut.
struct EditableDiamond
{
    WorldCel cel;
    uint32_t j = 0, up = 0, down = 0, k = 0;
    uint32_t sId = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, tId = 0;
    EditableDiamond()
    {
        const uint32_t w = cel.NewTrackVertex(At(-100, 0)), e = cel.NewTrackVertex(At(200, 0));
        j = cel.NewTrackVertex(At(0, 0));
        up = cel.NewTrackVertex(At(50, 20));
        down = cel.NewTrackVertex(At(50, -20));
        k = cel.NewTrackVertex(At(100, 0));
        sId = cel.Connect(w, j);
        a1 = cel.Connect(j, up);
        a2 = cel.Connect(up, k);
        b1 = cel.Connect(j, down);
        b2 = cel.Connect(down, k);
        tId = cel.Connect(k, e);
        cel.Connect(k, cel.NewTrackVertex(At(150, -40)));
    }
    TrackGraphLine* Line(uint32_t stretch) { return cel.GetTrackStretch(stretch)->EnsureGraphLine(); }
    // The line the route from S to T takes between them; null for no route.
    TrackGraphLine* Via(float* cost = nullptr)
    {
        Line(a1)->SetPriority(2);
        Line(b1)->SetPriority(3);
        RouteSearchParams params;
        params.mode = 2;
        params.target.line = Line(tId);
        std::vector<TrackGraphLine*> path;
        float found = 0.0f;
        if (!TrackGraphLine::FindRoute(Line(sId), path, found, true, params) || path.size() != 3)
            return nullptr;
        if (cost)
            *cost = found;
        return path[1];
    }
};

TEST(TrackRouteTests, RepeatedSearchesSeeEveryChangeOfTheTrack)
{
    EditableDiamond d;
    FakeTrackObject marked(kTrackObjectMarked);
    float first = 0.0f, again = 0.0f;
    EXPECT_EQ(d.Via(&first), d.Line(d.a1));
    EXPECT_EQ(d.Via(&again), d.Line(d.a1));
    EXPECT_FLOAT_EQ(first, again);

    // Each change is made after searches have read the lines around it.
    const struct
    {
        const char* change;
        std::function<void()> make;
        uint32_t via; // a stretch of the line taken; 0 for no route
    } changes[] = {
        {"A cut", [&] { d.cel.DeleteTrackStretch(d.a2); }, d.b1},
        {"A mended", [&] { d.a2 = d.cel.Connect(d.up, d.k); }, d.a1},
        {"a marked object closes A", [&] { d.cel.GetTrackStretch(d.a1)->Attach(&marked, 3.0f, 0); }, d.b1},
        {"B cut as well", [&] { d.cel.DeleteTrackStretch(d.b2); }, 0},
        {"the object turned round", [&] { d.cel.GetTrackStretch(d.a1)->Attach(&marked, 3.0f, 1); }, d.a1},
        {"B mended", [&] { d.b2 = d.cel.Connect(d.down, d.k); }, d.a1},
        {"the object goes", [&] { d.cel.GetTrackStretch(d.a1)->Detach(&marked); }, d.a1},
        {"A's vertex goes", [&] { d.cel.DeleteTrackVertex(d.up); }, d.b1},
    };
    for (const auto& c : changes) {
        c.make();
        TrackGraphLine* via = d.Via();
        EXPECT_EQ(via, c.via ? d.Line(c.via) : nullptr) << c.change;
        EXPECT_EQ(d.Via(), via) << c.change << ", searched again";
    }
}
