/*
 * Checks the script calls that hand out permits, track searches and related objects for lines,
 * junctions and circuit blocks. FakeScriptHost stands in for the world's script layer: it maps
 * script objects to nodes and records each permit and search position it is given. A test
 * therefore checks two things per call, the reference returned to the script and what reached the
 * host. HostScope must be in place before such calls, and graph lines get their mutexes from the
 * services PermitY sets on its cel.
 */
#include "NativeCallSupport.h"
#include "TrackTestSupport.h"

#include "graph/JunctionBase.h"
#include "graph/JunctionMutexPermits.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TrackGraphLine.h"
#include "items/WorldList.h"
#include "permits/GameMutex.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace GSRuntime;
using tracktest::Handle;
using tracktest::NativeCall;

namespace {

// Hands out permit numbers counting up from 1, and 0 for the one requester named by foreign. The
// tests use that 0 to make a request fail although the requester has a node.
class CountingPermitHost : public GamePermitHost
{
public:
    uint32_t IssuePermitNumber(uint32_t requester) override { return requester == foreign ? 0 : next++; }
    void PostPermitGranted(uint32_t, uint32_t) override {}
    uint32_t next = 1;
    uint32_t foreign = 0xDEAD;
};

// The world's script layer: game objects by node, and every permit and
// search it was handed, kept here.
class FakeScriptHost : public TrackScriptHost
{
public:
    // Returns false and leaves node untouched for an object not in the map. Null is not in it
    // either, so both kinds of unusable requester are refused here.
    bool GetGameObjectNode(GSObjectReference* object, uint32_t& node) const override
    {
        const auto it = nodes.find(object);
        if (it == nodes.end())
            return false;
        node = it->second;
        return true;
    }
    // Takes over the permit and keeps it, so a test can read its mask, recipient and mutex after
    // the call. The string returned is just some non-null object; its content is not looked at.
    GSObjectReference* MakePermitObject(std::unique_ptr<GamePermit> permit) override
    {
        permits.push_back(std::move(permit));
        return new GSString(nullptr, "Permit");
    }
    // Records position and origin at the same index in their two lists, then returns a placeholder
    // object the caller has to release.
    GSObjectReference* MakeTrackSearchObject(const Trackpos& position, GSObjectReference* origin) override
    {
        searches.push_back(position);
        origins.push_back(origin);
        return new GSString(nullptr, "GSTrackSearch");
    }
    // Both objects stay null unless a test sets them.
    GSObjectReference* GetMapObject(const JunctionBase&) const override { return mapObject; }
    GSObjectReference* GetDetectorObject(const TrackCircuitDetector&) const override { return detectorObject; }
    std::string GetDisplayName(const TrackCircuitDetector&) const override { return "Up Home"; }

    std::map<GSObjectReference*, uint32_t> nodes;
    std::vector<std::unique_ptr<GamePermit>> permits;
    std::vector<Trackpos> searches;
    std::vector<GSObjectReference*> origins;
    GSObjectReference* mapObject = nullptr;
    GSObjectReference* detectorObject = nullptr;
};

// Installed for one test.
struct HostScope
{
    // The host is constructed before the constructor body installs it, and the destructor
    // uninstalls it before the member goes away. The natives thus never hold a pointer to a dead
    // host.
    FakeScriptHost host;
    HostScope() { TrackScriptNatives::SetHost(&host); }
    ~HostScope() { TrackScriptNatives::SetHost(nullptr); }
};

// Answers as the authority with no joined clients and ignores messages. The one working part is
// MakePermit, which passes on to a real JunctionMutexPermits.
class Services : public JunctionServices
{
public:
    explicit Services(GamePermitHost* host) : permits(host, 99) {}
    bool HasAuthority() const override { return true; }
    bool IsJoinedClient(uint32_t) const override { return false; }
    void PostMessage(const char*, const char*) override {}
    void SendToServer(const char*, const char*, int32_t) override {}
    void MarkDirty() override {}
    double Now() const override { return 0.0; }
    GamePermit* MakePermit(uint32_t node, int32_t mask) override { return permits.MakePermit(node, mask); }
    // Public because the test has to tie it to the junction and give it a mutex before permits can
    // be requested.
    JunctionMutexPermits permits;
};

// Reports a stretch for each of two vehicles, plus the node that becomes the recipient of permits
// made for the train.
class TwoVehicleTrain : public JunctionTrain
{
public:
    TwoVehicleTrain(int32_t first, int32_t second, uint32_t node) : m_stretches{first, second}, m_node(node) {}
    int CountVehicles() const override { return 2; }
    // The mask keeps the index within the two-element array whatever is passed in: 0 and 2 give
    // the first, 1 and 3 the second.
    int32_t GetVehicleStretch(int i) const override { return m_stretches[i & 1]; }
    float GetSmoothedVelocity() const override { return 1.0f; }
    uint32_t GetMessageNode() const override { return m_node; }

private:
    int32_t m_stretches[2];
    uint32_t m_node;
};

// Treats every node as present and none as going, so a trigger's posts are not held back for lack
// of a node. Each post is kept as "source>destination major/minor".
class QuietRouter : public TriggerRouter
{
public:
    bool NodeExists(int32_t) const override { return true; }
    bool NodeDeleting(int32_t) const override { return false; }
    void Post(int32_t source, int32_t destination, const char* major, const char* minor) override
    {
        posts.push_back(std::to_string(source) + ">" + std::to_string(destination) + " " + major + "/" + minor);
    }
    double Now() const override { return 0.0; }
    std::vector<std::string> posts;
};

// A detector at a fixed track position, given once when it is made.
class PlaceDetector : public TrackCircuitDetector
{
public:
    explicit PlaceDetector(Trackpos at) : m_at(at) {}
    Trackpos GetTrackpos() const override { return m_at; }

private:
    Trackpos m_at;
};

class NoSink : public TrackCircuitSink
{
public:
    void SendMessage(const TrackCircuitBlock&, const char*, const char*) override {}
};

// A Y junction whose lines key real mutexes.
struct PermitY
{
    // Declared ahead of the cel, as are the mutexes. Members are destroyed in reverse order, so
    // the cel goes first, before the two objects it holds pointers to.
    CountingPermitHost permitHost;
    WorldList mutexes{nullptr, 1, 0};
    WorldCel cel;
    uint32_t west = 0, junction = 0, trunk = 0, left = 0, right = 0;
    PermitY()
    {
        // Set before the first stretch is connected, so that lines made later find the services
        // from which they get their mutexes.
        cel.SetPermitServices(&mutexes, &permitHost);
        west = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        trunk = cel.Connect(west, junction);
        left = cel.Connect(junction, cel.NewTrackVertex(At(100, 30)));
        right = cel.Connect(junction, cel.NewTrackVertex(At(100, -30)));
    }
    TrackStretch& S(uint32_t id) { return *cel.GetTrackStretch(id); }
    TrackGraphLine* Line(uint32_t id) { return S(id).EnsureGraphLine(); }
    // The direction a stretch has as seen from the junction vertex, in the numbering that the
    // junction's script calls take as argument.
    int Direction(uint32_t stretch) { return cel.GetTrackVertex(junction)->GetDirectionOfStretch(int32_t(stretch)); }
};

// The pair differs in the two lowest bits. With the top bit set both would be negative as int32_t,
// so the checks cast GetMask() to uint32_t before comparing.
constexpr uint32_t kWithLine = 0x80000001u;
constexpr uint32_t kAgainstLine = 0x80000002u;

} // namespace

TEST(TrackScriptPermitTests, TrackPermitsForGameObjectsAndTrains)
{
    HostScope scope;
    PermitY y;
    Handle self, requester, foreign, stranger, trainObject;
    TrackGraphLine* trunkLine = y.Line(y.trunk);
    // Without a mutex on the line the requests below could not make a permit, so the test stops
    // here if the services did not take hold.
    ASSERT_NE(trunkLine->GetGameMutex(), nullptr);
    TrackScriptNatives::Bind(self.Object(), trunkLine);
    // Two objects have nodes: requester with 40, and foreign with the node the permit host answers
    // 0 for. The object stranger is left out on purpose.
    scope.host.nodes = {{requester.Object(), 40}, {foreign.Object(), y.permitHost.foreign}};
    NativeCall call;
    // A request without the bool expects mask 0. With it, 1 expects kWithLine and 0 expects
    // kAgainstLine.
    const struct
    {
        const char* signature;
        std::vector<uint64_t> args;
        bool made;
        uint32_t mask;
    } cases[] = {
        {"$Permit@Track::RequestPermit(GameObject)", {requester.reference}, true, 0},
        {"$Permit@Track::RequestPermit(GameObject,bool)", {requester.reference, 1}, true, kWithLine},
        {"$Permit@Track::RequestPermit(GameObject,bool)", {requester.reference, 0}, true, kAgainstLine},
        // Null, not a game object, or controlled elsewhere: no permit.
        {"$Permit@Track::RequestPermit(GameObject)", {0}, false, 0},
        {"$Permit@Track::RequestPermit(GameObject,bool)", {stranger.reference, 1}, false, 0},
        {"$Permit@Track::RequestPermit(GameObject)", {foreign.reference}, false, 0},
    };
    for (const auto& c : cases) {
        const size_t before = scope.host.permits.size();
        const auto got = call.Call(self.Object(), "Track", c.signature, c.args);
        // A refused request is still a call that went through: it returns a null reference, not a
        // failed call.
        ASSERT_TRUE(got) << c.signature;
        EXPECT_EQ(*got != 0, c.made) << c.signature;
        // The count shows that a refusal hands nothing to the host, and that a success hands over
        // exactly one permit.
        ASSERT_EQ(scope.host.permits.size(), before + (c.made ? 1 : 0)) << c.signature;
        if (c.made) {
            const GamePermit& p = *scope.host.permits.back();
            EXPECT_EQ(uint32_t(p.GetMask()), c.mask) << c.signature;
            EXPECT_EQ(p.GetRecipient(), 40u);
            // The permit must be on the mutex of the line the script object is bound to.
            EXPECT_EQ(p.GetMutex(), trunkLine->GetGameMutex());
            GSReleaseReference(*got);
        }
    }
    // Empties the list so that the train's permit is the single entry and can be read as
    // permits[0].
    scope.host.permits.clear();

    // A train standing on the left line asks for the trunk line, shared by
    // the way it comes: from the trunk line's end vertex, or its start.
    TwoVehicleTrain train(int32_t(y.left), int32_t(y.left), 77);
    // The train is found through its binding, not through the host's node map, where trainObject
    // has no entry.
    TrackScriptNatives::Bind(trainObject.Object(), &train);
    const auto got = call.Call(self.Object(), "Track", "$Permit@Track::RequestPermitForTrain(Train)",
                               {trainObject.reference});
    ASSERT_TRUE(got);
    ASSERT_EQ(scope.host.permits.size(), 1u);
    // Chosen by which end of the trunk line lies at the junction, so the check holds for either
    // orientation of the line.
    EXPECT_EQ(uint32_t(scope.host.permits[0]->GetMask()),
              trunkLine->GetEndVertex() == y.junction ? kWithLine : kAgainstLine);
    // 77 is the train's message node: the permit is made out to that and not to anything about
    // trainObject.
    EXPECT_EQ(scope.host.permits[0]->GetRecipient(), 77u);
    GSReleaseReference(*got);
    // The requester has a node but is bound to no train, so the train variant refuses it with
    // null.
    EXPECT_EQ(call.Call(self.Object(), "Track", "$Permit@Track::RequestPermitForTrain(Train)", {requester.reference}),
              0u);
    TrackScriptNatives::UnbindTarget(&train);
    TrackScriptNatives::Unbind(self.Object());
}

TEST(TrackScriptPermitTests, TrackSearchesStartAtTheLineEnds)
{
    HostScope scope;
    WorldCel cel;
    // Three vertices in a row, 100 and 150 apart. Nothing branches at b, so the two stretches form
    // a single line.
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0)), c = cel.NewTrackVertex(At(250, 0));
    const uint32_t first = cel.Connect(a, b), second = cel.Connect(b, c);
    TrackGraphLine* line = cel.GetTrackStretch(first)->EnsureGraphLine();
    ASSERT_EQ(line->GetStretches().size(), 2u);
    Handle self;
    TrackScriptNatives::Bind(self.Object(), line);
    // Which end the line starts from is not assumed. The expected positions below are worked out
    // for both cases.
    const bool startsAtA = line->GetStartVertex() == a;
    ASSERT_TRUE(startsAtA || line->GetStartVertex() == c);
    // Facing into the line at a (first, from its start) and at c (second, from its end).
    const Trackpos atA(&cel, first, 0.0f, 1), atC(&cel, second, 0.0f, 0);
    // A position's distance counts from the end it faces away from, so both positions that face
    // into the line have distance 0, one with forward 1 and the other with forward 0.
    const Trackpos start = startsAtA ? atA : atC, end = startsAtA ? atC : atA;
    // Leaving the line at its end vertex: the end position turned round.
    const Trackpos leaving = startsAtA ? Trackpos(&cel, second, 150.0f, 1) : Trackpos(&cel, first, 100.0f, 0);
    // The two natives agree for true and differ for false. With the line starting at a,
    // BeginTrackSearchInDirection(false) begins at c facing in, which is second, 0, backward.
    // BeginTrackSearch(false) begins at the same place facing out: second, 150, forward, since 250
    // - 100 = 150.
    const struct
    {
        const char* signature;
        uint64_t fromStart;
        Trackpos expected;
    } cases[] = {
        {"$GSTrackSearch@Track::BeginTrackSearchInDirection(bool)", 1, start},
        {"$GSTrackSearch@Track::BeginTrackSearchInDirection(bool)", 0, end},
        {"$GSTrackSearch@Track::BeginTrackSearch(bool)", 1, start},
        {"$GSTrackSearch@Track::BeginTrackSearch(bool)", 0, leaving},
    };
    NativeCall call;
    for (const auto& k : cases) {
        // Cleared for each case so that searches[0] is the position from this call.
        scope.host.searches.clear();
        const auto got = call.Call(self.Object(), "Track", k.signature, {k.fromStart});
        ASSERT_TRUE(got && *got != 0) << k.signature << k.fromStart;
        ASSERT_EQ(scope.host.searches.size(), 1u);
        const Trackpos& p = scope.host.searches[0];
        EXPECT_EQ(p.stretchId, k.expected.stretchId) << k.signature << k.fromStart;
        EXPECT_NEAR(p.distance, k.expected.distance, 1e-3f) << k.signature << k.fromStart;
        EXPECT_EQ(p.forward, k.expected.forward) << k.signature << k.fromStart;
        EXPECT_EQ(scope.host.origins[0], nullptr);
        GSReleaseReference(*got);
    }
    // Without the script layer there is no search object.
    TrackScriptNatives::SetHost(nullptr);
    // A null answer and not a failure: the returned optional would not compare equal to 0 if it
    // were empty.
    EXPECT_EQ(call.Call(self.Object(), "Track", "$GSTrackSearch@Track::BeginTrackSearch(bool)", {1}), 0u);
    TrackScriptNatives::Unbind(self.Object());
}

TEST(TrackScriptPermitTests, JunctionPermitsObjectsReEntryAndSearches)
{
    HostScope scope;
    PermitY y;
    Services services(&y.permitHost);
    Handle self, requester, stranger, map;
    scope.host.nodes = {{requester.Object(), 40}};
    scope.host.mapObject = map.Object();
    const char* c = "JunctionBase";
    NativeCall call;
    {
        // Made after the services it points to, and therefore destroyed before them when the inner
        // scope ends.
        JunctionBase j(&y.cel, &services);
        // The link runs both ways: the junction was given the services, and the permits are now
        // told their junction. The mutex comes next, and the requests below are made on it.
        services.permits.SetJunction(&j);
        ASSERT_TRUE(services.permits.EnsureMutex(&y.mutexes, GameMutexKey{4, y.junction, 0}));
        TrackScriptNatives::Bind(self.Object(), &j);

        // Permits on the junction also while it is bound to no vertex.
        const struct
        {
            // Masks for a direction are one bit each: direction 1 gives 1 << 1 = 2 and direction 2
            // gives 1 << 2 = 4. Without a direction the mask is 0.
            const char* signature;
            std::vector<uint64_t> args;
            bool made;
            int32_t mask;
        } cases[] = {
            {"$Permit@JunctionBase::RequestPermit(GameObject)", {requester.reference}, true, 0},
            {"$Permit@JunctionBase::RequestPermit(GameObject,int)", {requester.reference, 1}, true, 2},
            {"$Permit@JunctionBase::RequestPermit(GameObject,int)", {requester.reference, 2}, true, 4},
            // A direction outside 0..2 is refused, as is a requester that is none.
            {"$Permit@JunctionBase::RequestPermit(GameObject,int)", {requester.reference, 3}, false, 0},
            {"$Permit@JunctionBase::RequestPermit(GameObject,int)", {requester.reference, uint64_t(uint32_t(-1))}, false, 0},
            {"$Permit@JunctionBase::RequestPermit(GameObject)", {stranger.reference}, false, 0},
            {"$Permit@JunctionBase::RequestPermit(GameObject)", {0}, false, 0},
        };
        for (const auto& k : cases) {
            const size_t before = scope.host.permits.size();
            const auto got = call.Call(self.Object(), c, k.signature, k.args);
            ASSERT_TRUE(got) << k.signature;
            EXPECT_EQ(*got != 0, k.made) << k.signature;
            ASSERT_EQ(scope.host.permits.size(), before + (k.made ? 1 : 0)) << k.signature;
            if (k.made) {
                EXPECT_EQ(scope.host.permits.back()->GetMask(), k.mask) << k.signature;
                // These permits are on the junction's own mutex, unlike the track permits further
                // down, which use the mutex of the branch's line.
                EXPECT_EQ(scope.host.permits.back()->GetMutex(), services.permits.GetGameMutex());
                GSReleaseReference(*got);
            }
        }
        scope.host.permits.clear();
        // Unbound: no track permit, no search.
        EXPECT_EQ(call.Call(self.Object(), c, "$Permit@JunctionBase::RequestTrackPermit(GameObject,int)",
                            {requester.reference, 0}),
                  0u);
        // Requester and direction are usable here, so the missing vertex is what makes both calls
        // answer null. Binding it next makes the same kind of call succeed.
        EXPECT_EQ(call.Call(self.Object(), c, "$GSTrackSearch@JunctionBase::BeginTrackSearch(int)", {0}), 0u);

        ASSERT_TRUE(j.SetVertex(y.junction));
        // Both branches are tried, with the direction looked up at the vertex so that no fixed
        // side is assumed.
        for (uint32_t branch : {y.left, y.right}) {
            const uint64_t d = uint64_t(uint32_t(y.Direction(branch)));
            const auto permit = call.Call(self.Object(), c, "$Permit@JunctionBase::RequestTrackPermit(GameObject,int)",
                                          {requester.reference, d});
            ASSERT_TRUE(permit && *permit != 0);
            const GamePermit& p = *scope.host.permits.back();
            // The permit is on the mutex of the line behind the branch, not on the junction's.
            EXPECT_EQ(p.GetMutex(), y.Line(branch)->GetGameMutex());
            // Entering the branch from the junction: with its line or against it.
            TrackStretch& s = y.S(branch);
            // Leaving the junction follows the stretch if it starts there, and the stretch may
            // itself run with or against its line. If it starts at the junction and runs with the
            // line, true == true gives with. If it ends there and runs against the line, false ==
            // false also gives with, since two reversals cancel out.
            const bool with = (s.GetStartVertexId() == int32_t(y.junction)) == s.RunsWithLine();
            EXPECT_EQ(uint32_t(p.GetMask()), with ? kWithLine : kAgainstLine);
            GSReleaseReference(*permit);

            const auto search = call.Call(self.Object(), c, "$GSTrackSearch@JunctionBase::BeginTrackSearch(int)", {d});
            ASSERT_TRUE(search && *search != 0);
            // The search begins at the junction itself and heads away from it, so the distance is
            // 0 and forward depends on which end of the stretch is there.
            const Trackpos& at = scope.host.searches.back();
            EXPECT_EQ(at.stretchId, int32_t(branch));
            EXPECT_EQ(at.distance, 0.0f);
            EXPECT_EQ(at.forward, s.GetStartVertexId() == int32_t(y.junction) ? 1 : 0);
            // A search from a junction carries the map object the host reports as its origin.
            EXPECT_EQ(scope.host.origins.back(), map.Object());
            GSReleaseReference(*search);
        }
        // No stretch in that direction.
        EXPECT_EQ(call.Call(self.Object(), c, "$GSTrackSearch@JunctionBase::BeginTrackSearch(int)", {7}), 0u);

        // Its objects.
        const auto game = call.Call(self.Object(), c, "$GameObject@JunctionBase::GetGameObject()");
        // The junction's game object is the script object bound to it, so the call gives back
        // self.
        ASSERT_TRUE(game);
        EXPECT_EQ(*game, self.reference);
        GSReleaseReference(*game);
        const auto mapGot = call.Call(self.Object(), c, "$MapObject@JunctionBase::GetMapObject()");
        ASSERT_TRUE(mapGot);
        EXPECT_EQ(*mapGot, map.reference);
        GSReleaseReference(*mapGot);

        // Re-entry through the map object's trigger: none yet, then one.
        EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::JunctionReEnter(int)", {5}), 0u);
        // Up to here the junction had no re-entry trigger, so the call before this answered 0.
        QuietRouter router;
        TriggerBase trigger;
        trigger.Init(&router, 3, "Trigger");
        // Puts object 5 inside the trigger before the re-entry. The update sends the ordinary
        // messages for it, and clearing the posts leaves only what the re-entry sends to be
        // checked.
        trigger.ReportObject(5, 1.0f, false);
        trigger.Update(0.4f);
        router.posts.clear();
        j.SetReEnterTrigger(&trigger);
        EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::JunctionReEnter(int)", {5}), 1u);
        EXPECT_FALSE(router.posts.empty());
        // Object 6 was never reported to the trigger, so there is nothing to enter again.
        EXPECT_EQ(call.Call(self.Object(), c, "$bool@JunctionBase::JunctionReEnter(int)", {6}), 0u);
        // The trigger was declared after the junction and is destroyed first, so the junction must
        // let go of it here.
        j.SetReEnterTrigger(nullptr);
        TrackScriptNatives::UnbindTarget(&j);
        // The services outlive the junction, so their pointer to it is cleared before the inner
        // scope ends.
        services.permits.SetJunction(nullptr);
    }
}

TEST(TrackScriptPermitTests, ABlockNamesItsFirstDetector)
{
    HostScope scope;
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(100, 0)));
    NoSink sink;
    Handle self, detectorObject;
    scope.host.detectorObject = detectorObject.Object();
    NativeCall call;
    const char* c = "TrackCircuitBlock";
    // The block's own name is chosen to differ from the detector's "Up Home", so the check below
    // shows which of the two the display name comes from.
    TrackCircuitBlock block(&cel, "Platform 2", &sink);
    TrackScriptNatives::Bind(self.Object(), &block);
    // No detector: null of each type.
    EXPECT_EQ(call.Call(self.Object(), c, "$string@TrackCircuitBlock::GetLocalisedDisplayName()"), 0u);
    // The host already has a detector object to give at this point. Null therefore comes from the
    // block having no detector.
    EXPECT_EQ(call.Call(self.Object(), c, "$Trackside@TrackCircuitBlock::GetTrackCircuitDetector()"), 0u);

    PlaceDetector detector(Trackpos(&cel, s, 50.0f, 1));
    block.AddDetector(&detector);
    const auto name = call.Call(self.Object(), c, "$string@TrackCircuitBlock::GetLocalisedDisplayName()");
    ASSERT_TRUE(name && *name != 0);
    GSString* text = GSString::FromReference(*name);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->text.Text(), text->text.Length()), "Up Home");
    GSReleaseReference(*name);
    const auto object = call.Call(self.Object(), c, "$Trackside@TrackCircuitBlock::GetTrackCircuitDetector()");
    ASSERT_TRUE(object);
    // The host's object for the detector comes back unchanged, and the test releases the returned
    // reference.
    EXPECT_EQ(*object, detectorObject.reference);
    GSReleaseReference(*object);
    // The detector was declared after the block and is destroyed first, so it is taken out of the
    // block while both exist.
    block.RemoveDetector(&detector);
    TrackScriptNatives::Unbind(self.Object());
}
