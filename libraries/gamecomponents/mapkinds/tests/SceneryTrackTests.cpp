/*
 * Builds scenery objects from short config texts and checks the track they lay, keep, hand over
 * and remove in a track graph held in memory. A config becomes a spec, the spec constructs an
 * object, and OnCreated looks up the spec's attachment points in the world and lays stretches and
 * vertices in the cel. The tests then save and load that object, renumber or edit its track, feed
 * trains to its triggers, or call its script natives. The fixture's cel, world and object list are
 * shared by these steps, and a destroyed object takes its track out of the cel unless told not to,
 * so objects go before the cel is cleared.
 */
#include "MapKindsTestSupport.h"

#include "ScriptNativeCall.h"
#include "context/GSContext.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "graph/LayerOperation.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "undo/UndoItemRefList.h"
#include "router/GSRouter.h"
#include "scenery/MOFixedTrackAssetSpec.h"
#include "scenery/MOSceneryWithTrack.h"
#include "ScriptCompileSupport.h"
#include "script/TrackScriptNatives.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>

using namespace kindstest;

namespace {

// A world whose mesh layer knows the attachment points of the test's objects.
class MeshWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    // Laying waits for this answer, so a test that wants an object without track clears
    // meshesReady before it makes the object.
    bool AreMeshesReady(const MapKindBase&) const override { return meshesReady; }
    // A name that is not in points gives false and leaves local untouched. Coordinates are
    // relative to the object: with the object at the origin they equal world coordinates, which is
    // why most tests compare them directly.
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        const auto it = points.find(name);
        if (it == points.end())
            return false;
        for (int i = 0; i < 3; ++i)
            local[i] = it->second[size_t(i)];
        return true;
    }
    // A point must be in points to have an axis at all; an entry in axes alone is not enough. A
    // known point without its own entry answers (0, 1, 0), so tests that don't care about
    // direction need not fill axes.
    bool FindAttachmentPointAxis(const MapKindBase&, const std::string& name, float axis[3]) const override
    {
        if (!points.count(name))
            return false;
        const auto it = axes.find(name);
        const std::array<float, 3> a = it == axes.end() ? std::array<float, 3>{0, 1, 0} : it->second;
        for (int i = 0; i < 3; ++i)
            axis[i] = a[size_t(i)];
        return true;
    }
    float GetTerrainHeight(const WorldCoordinate&) const override { return terrain; }
    // Maps a script object to the node ids of its vehicles. An object missing from trains, null
    // included, gives false and leaves nodes as it was, which is how a test poses an object that
    // is no train.
    bool GetTrainVehicleNodes(GSRuntime::GSObjectReference* train, std::vector<int32_t>& nodes) const override
    {
        const auto it = trains.find(train);
        if (it == trains.end())
            return false;
        nodes = it->second;
        return true;
    }
    // The same rule as for trains: only objects entered in vehicles have a position, and at is
    // written only when the answer is true.
    bool GetVehicleTrackPosition(GSRuntime::GSObjectReference* vehicle, WorldCoordinate& at) const override
    {
        const auto it = vehicles.find(vehicle);
        if (it == vehicles.end())
            return false;
        at = it->second;
        return true;
    }
    // Both maps are keyed by the object's address, so two script objects of the same class are
    // still told apart.
    std::map<GSRuntime::GSObjectReference*, std::vector<int32_t>> trains;
    std::map<GSRuntime::GSObjectReference*, WorldCoordinate> vehicles;
    std::map<std::string, std::array<float, 3>> points;
    std::map<std::string, std::array<float, 3>> axes;
    bool meshesReady = true;
    // One height for the whole world, whatever the coordinate. The fixture's points lie at height
    // 2, so a vertex's z shows whether it came from its point or from the terrain.
    float terrain = 0.0f;
};

// One track of three vertices along x (0, 50, 100 m at height 2), one
// trigger at its middle, limited to the track named "main".
const char* kStraight = "kind \"fixedtrack\"\n"
                        "holvar-build 3.5\n"
                        "use-named-track 1\n"
                        "use-gradient-track 1\n"
                        "attached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v1\"\n2 \"a.v2\"\n}\n}\n"
                        "stub {\nvertices {\n0 \"a.v0\"\n}\n}\n}\n"
                        "attached-trigger {\nplatform {\natt \"a.t0\"\ntrack \"main\"\nradius 5\n}\n}\n";

// The members' order matters: world is built on cel and so follows it, and objects comes last, so
// that it would be destroyed first, while the graph its elements refer to still exists.
class SceneryTrackTest : public ::testing::Test
{
protected:
    WorldCel cel;
    MeshWorld world{&cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::vector<std::unique_ptr<MOSceneryWithTrack>> objects;

    void SetUp() override
    {
        world.points["a.v0"] = {0, 0, 2};
        world.points["a.v1"] = {50, 0, 2};
        world.points["a.v2"] = {100, 0, 2};
        world.points["a.t0"] = {50, 0, 2};
    }
    // Constructs an object of the config's kind and keeps it in objects; the returned pointer is
    // good until objects is cleared. The config must name a kind whose object is a
    // MOSceneryWithTrack, as the cast is unchecked. Pass false for created to stop before any
    // track is laid, for an object that will read a record or must join the router first.
    MOSceneryWithTrack* Make(const char* config, bool created = true)
    {
        SpecReference spec = specs.Make(config);
        auto* made = static_cast<MOSceneryWithTrack*>(MapKindSpec::Of(spec)->ConstructObject(&world));
        objects.emplace_back(made);
        if (created)
            made->OnCreated();
        return made;
    }
    // Reads the spec through an object that was never created, so asking for a spec leaves the cel
    // empty. That object stays in objects until the list is cleared.
    const MOSceneryWithTrackSpecParams& Spec(const char* config)
    {
        return *Make(config, false)->GetSceneryTrackSpec();
    }
    // Counts attachments in the order of the spec's vertex names: for kStraight 0, 1 and 2 are
    // a.v0, a.v1 and a.v2. The sign is tested before the cast, because an unset id of -1 would
    // turn into 4294967295.
    TrackVertex* Vertex(MOSceneryWithTrack* o, size_t attachment)
    {
        const int32_t id = o->GetAttachedVertexId(attachment);
        return id >= 0 ? cel.GetTrackVertex(uint32_t(id)) : nullptr;
    }
    // Destroying the objects removes their track, which needs cel and world, so it is done here
    // while both are certain to be alive.
    void TearDown() override { objects.clear(); }
};

} // namespace

TEST_F(SceneryTrackTest, TheSpecReadsTracksTriggersAndTheKindsDefaults)
{
    const MOSceneryWithTrackSpecParams& spec = Spec(kStraight);
    ASSERT_EQ(spec.GetTracks().size(), 1u) << "a track of one vertex is dropped";
    EXPECT_EQ(spec.GetTracks()[0].name, "main");
    // Three vertices in a row give two stretches; the dropped "stub" track adds none.
    EXPECT_EQ(spec.GetStretchTotal(), 2);
    ASSERT_EQ(spec.GetVertexNames().size(), 3u);
    // A vertex's weight is the number of the spec's own stretch ends on it: 1, 2 and 1 here, 4 in
    // all for two stretches. The dropped track also names a.v0, and the weight of 1 shows that it
    // is not counted.
    EXPECT_EQ(spec.GetVertexNames()[0].weight, 1);
    EXPECT_EQ(spec.GetVertexNames()[1].weight, 2) << "two of its stretches meet inside";
    EXPECT_EQ(spec.GetVertexNames()[2].weight, 1);
    ASSERT_EQ(spec.GetTriggers().size(), 1u);
    EXPECT_EQ(spec.GetTriggers()[0].name, "platform");
    EXPECT_EQ(spec.GetTriggers()[0].attachment, "a.t0");
    EXPECT_FLOAT_EQ(spec.GetTriggers()[0].radius, 5.0f);
    EXPECT_TRUE(spec.UsesGradientTrack());
    // The config sets no threshold, so this is the default. The joining test picks its gaps, 0.05
    // and 0.2, on either side of it.
    EXPECT_FLOAT_EQ(spec.GetThreshold(), 0.1f);
    EXPECT_TRUE(spec.HasFlagBit(MOSceneryWithTrackSpecParams::kBitCarriesTrack));
    EXPECT_FALSE(spec.HasFlagBit(MOSceneryWithTrackSpecParams::kBitOwnsVertices)) << "fixed track owns no vertex";

    const struct
    {
        const char* build;
        const char* named;
        bool kept;
    } names[] = {{"2.8", "1", false}, {"2.9", "1", true}, {"3.5", "0", false}};
    // A track keeps its name only when the build is at least 2.9 and use-named-track is 1. The
    // first and last rows each fail just one of the two conditions, and the middle row sits on the
    // boundary build.
    for (const auto& n : names) {
        // The points "a" and "b" are unknown to the world, which does no harm: the spec only
        // stores the names, and Spec never creates the object that would look them up.
        const std::string config = std::string("kind \"fixedtrack\"\nholvar-build ") + n.build +
                                   "\nuse-named-track " + n.named +
                                   "\nattached-track {\nmain {\nvertices {\n0 \"a\"\n1 \"b\"\n}\n}\n}\n";
        const MOSceneryWithTrackSpecParams& s = Spec(config.c_str());
        ASSERT_EQ(s.GetTracks().size(), 1u);
        EXPECT_EQ(s.GetTracks()[0].name, n.kept ? "main" : "") << n.build << " " << n.named;
        EXPECT_FALSE(s.UsesGradientTrack()) << "fixed track follows the terrain by default";
    }
}

TEST_F(SceneryTrackTest, TheObjectLaysItsTrackAndTakesItAway)
{
    MOSceneryWithTrack* o = Make(kStraight);
    ASSERT_EQ(o->CountStretches(), 2u);
    EXPECT_EQ(cel.CountStretches(), 2u);
    // The two stretches share the middle vertex, so there are three vertices and not four.
    EXPECT_EQ(cel.CountVertices(), 3u);
    for (size_t k = 0; k < 2; ++k) {
        TrackStretch* s = cel.GetTrackStretch(uint32_t(o->GetStretchId(k)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetName(), "main");
        // The world records who owns each stretch. Loading, renumbering and deleting rely on that
        // claim to tell the object's own track from another's.
        EXPECT_EQ(world.GetStretchOwner(s->GetId()), o);
        EXPECT_TRUE(s->GetStateFlags() & TrackStretch::kFlagSceneryTrack);
        EXPECT_TRUE(s->GetStateFlags() & TrackStretch::kFlagFixedHeight) << "use-gradient-track";
    }
    ASSERT_NE(Vertex(o, 1), nullptr);
    EXPECT_FLOAT_EQ(Vertex(o, 1)->GetPosition().z, 2.0f) << "the point's height is kept";
    // Only the ends of the object's track may take on other track. The middle already has both of
    // its places filled by the object's two stretches.
    EXPECT_FALSE(Vertex(o, 1)->GetFlags() & TrackVertex::kFlagConnectable) << "inside its own track";
    EXPECT_TRUE(Vertex(o, 0)->GetFlags() & TrackVertex::kFlagConnectable) << "an end";
    EXPECT_EQ(Vertex(o, 0)->GetSceneryObject(0), o);

    uint8_t flags = 0;
    EXPECT_NE(o->FindAttachedTrack("main", &flags), nullptr);
    EXPECT_EQ(o->FindAttachedTrack("other"), nullptr);

    // With deleteTrackOnDestruction left at its default, the object's end deletes its stretches
    // and the vertices that nothing else uses.
    objects.clear();
    EXPECT_EQ(cel.CountStretches(), 0u);
    EXPECT_EQ(cel.CountVertices(), 0u);
}

TEST_F(SceneryTrackTest, AnEndNearExistingTrackJoinsIt)
{
    const struct
    {
        float gap;
        bool joins;
    } cases[] = {{0.05f, true}, {0.2f, false}};
    // Each round lays other track from near to far before the object exists, so that the object
    // finds it while laying its own. a.v2 is at x 100, so near is 0.05 m or 0.2 m away from it.
    for (const auto& c : cases) {
        const uint32_t near = cel.NewTrackVertex(At(100.0f + c.gap, 0, 2));
        const uint32_t far = cel.NewTrackVertex(At(200, 0, 2));
        const uint32_t existing = cel.Connect(near, far);
        MOSceneryWithTrack* o = Make(kStraight);
        EXPECT_EQ(o->GetAttachedVertexId(2) == int32_t(near), c.joins) << c.gap;
        // Other track brings two vertices and the object three, which makes five. When the end
        // joins, near serves as the object's third vertex and only four exist.
        EXPECT_EQ(cel.CountVertices(), c.joins ? 4u : 5u) << c.gap;
        // A vertex that already joins other track stays where it was.
        EXPECT_FLOAT_EQ(cel.GetTrackVertex(near)->GetPosition().x, 100.0f + c.gap);
        // The object must give up its link on near without deleting it. Clearing objects also has
        // to come before cel.Clear below, since the object still refers to track in the cel.
        objects.clear();
        EXPECT_NE(cel.GetTrackStretch(existing), nullptr) << "the other track stays";
        EXPECT_NE(cel.GetTrackVertex(near), nullptr);
        EXPECT_EQ(cel.GetTrackVertex(near)->CountLinks(), 1);
        cel.Clear();
    }
}

TEST_F(SceneryTrackTest, WithoutGradientTrackTheVerticesLieOnTheTerrain)
{
    // Set before the object is made, because laying reads the terrain. The points' own height of 2
    // must not show up in the result.
    world.terrain = 7.5f;
    MOSceneryWithTrack* o = Make("kind \"fixedtrack\"\nattached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v2\"\n}\n}\n}\n");
    ASSERT_NE(Vertex(o, 0), nullptr);
    EXPECT_FLOAT_EQ(Vertex(o, 0)->GetPosition().z, 7.5f);
    EXPECT_FLOAT_EQ(Vertex(o, 1)->GetPosition().z, 7.5f);
}

TEST_F(SceneryTrackTest, NothingIsLaidOrRemovedBeforeTheMeshesAreReady)
{
    // Has to precede Make, whose OnCreated call would otherwise lay the track at once.
    world.meshesReady = false;
    MOSceneryWithTrack* o = Make(kStraight);
    EXPECT_EQ(cel.CountStretches(), 0u);
    // -1 is the id of a stretch that has not been laid.
    EXPECT_EQ(o->GetStretchId(0), -1);
}

TEST_F(SceneryTrackTest, TheRecordRoundTripsAndAChangedTrackIsLaidAgain)
{
    MOSceneryWithTrack* o = Make(kStraight);
    CXStreamDynamicBuffer out;
    // The record holds ids of stretches and vertices, not their shape, so it is only of use with a
    // graph that still contains them.
    o->Save(out);
    const std::vector<uint8_t> saved = Bytes(out);
    const std::vector<int32_t> ids = {o->GetStretchId(0), o->GetStretchId(1)};
    std::vector<MOSceneryWithTrack::VertexEntry> vertices = o->GetVertexList();
    ASSERT_EQ(vertices.size(), 3u);

    // The world is saved and read back: the object lets go of its track
    // without deleting it, and a new one takes it up from the record.
    o->deleteTrackOnDestruction = false;
    // The flag was switched off first, so the stretches outlive the object. Without that, the
    // saved ids would name nothing when the next object loads them.
    objects.clear();
    EXPECT_EQ(cel.CountStretches(), 2u);
    // Not created: OnCreated would lay a second set of track before Load could take up the
    // recorded one.
    MOSceneryWithTrack* back = Make(kStraight, false);
    ReadStream in(saved);
    back->Load(in.stream);
    EXPECT_EQ(back->GetStretchId(0), ids[0]);
    EXPECT_EQ(back->GetStretchId(1), ids[1]);
    ASSERT_EQ(back->GetVertexList().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->GetVertexList()[i].id, vertices[i].id);
        EXPECT_EQ(back->GetVertexList()[i].uses, vertices[i].uses);
    }
    EXPECT_EQ(world.GetStretchOwner(uint32_t(ids[0])), back);
    // An update compares what is laid with what the points ask for. As Load restored the same ids
    // and places, it must leave the graph alone and keep the record identical byte for byte.
    back->UpdateTrackAttachments();
    EXPECT_EQ(cel.CountStretches(), 2u) << "nothing moved, nothing laid twice";
    CXStreamDynamicBuffer again;
    back->Save(again);
    EXPECT_EQ(Bytes(again), saved);

    // The same record for a spec of one stretch: the recorded stretches go,
    // except one that another object owns.
    back->deleteTrackOnDestruction = false;
    objects.clear();
    // Any address other than the object's own will do as the rival owner. The claim is made once
    // back is gone and before the shorter object loads, so that Load meets a stretch held by
    // somebody else.
    ASSERT_TRUE(world.ClaimStretch(uint32_t(ids[1]), &world));
    // The record lists two stretches and this spec wants one, so the recorded track no longer
    // fits. Of the two, ids[0] is free to be deleted, while ids[1] belongs to the rival owner and
    // must survive.
    MOSceneryWithTrack* shorter =
        Make("kind \"fixedtrack\"\nattached-track {\nmain {\nvertices {\n0 \"a.v0\"\n1 \"a.v2\"\n}\n}\n}\n", false);
    ReadStream in2(saved);
    shorter->Load(in2.stream);
    EXPECT_EQ(cel.GetTrackStretch(uint32_t(ids[0])), nullptr);
    EXPECT_NE(cel.GetTrackStretch(uint32_t(ids[1])), nullptr) << "another object's stretch is not deleted";
    world.ReleaseStretch(uint32_t(ids[1]), &world);
}

// A layer change or a merge renumbers the track; the object follows, so that
// it still names (and owns) its own stretches and vertices, and its next
// update lays nothing twice.
TEST_F(SceneryTrackTest, RenumberedTrackStaysTheObjectsOwn)
{
    const struct
    {
        const char* name;
        bool offsets;
    } cases[] = {{"offsets", true}, {"tables", false}};
    for (const auto& c : cases) {
        MOSceneryWithTrack* o = Make(kStraight);
        const std::vector<int32_t> stretches = {o->GetStretchId(0), o->GetStretchId(1)};
        // The old ids are noted first, since both the expected ids and the check on the old claims
        // are worked out from them.
        const int32_t vertices[3] = {o->GetAttachedVertexId(0), o->GetAttachedVertexId(1), o->GetAttachedVertexId(2)};
        LayerOperation op;
        if (c.offsets) {
            op.InitOffsets(100, 200, 0, 0);
        } else {
            // Only the first stretch and the middle vertex change.
            op.Init(true);
            // Ids not entered in the operation map to themselves: the second stretch and the two
            // end vertices keep their numbers. This covers a renumbering that touches only part of
            // one object's track.
            op.Set(LayerOperation::kStretch, stretches[0], 51);
            op.Set(LayerOperation::kVertex, vertices[1], 61);
        }
        // The graph goes through the operation first and the object then rewrites its ids with the
        // same operation. Skipping the second call would leave it naming numbers that no longer
        // exist or belong to other track.
        cel.DeleteUnless(op);
        o->RemapIds(op);
        for (size_t k = 0; k < 2; ++k) {
            const int32_t expected = op.Map(LayerOperation::kStretch, stretches[k]);
            EXPECT_EQ(o->GetStretchId(k), expected) << c.name << " " << k;
            ASSERT_NE(cel.GetTrackStretch(uint32_t(expected)), nullptr) << c.name;
            EXPECT_EQ(world.GetStretchOwner(uint32_t(expected)), o) << c.name << " its stretch stays its own";
            // The old number must be ownerless after a move. A stretch that kept its number is
            // left out, because there the old claim and the new one are the same and the object
            // should still hold it.
            if (expected != stretches[k]) {
                EXPECT_EQ(world.GetStretchOwner(uint32_t(stretches[k])), nullptr) << c.name;
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            const int32_t expected = op.Map(LayerOperation::kVertex, vertices[i]);
            EXPECT_EQ(o->GetAttachedVertexId(i), expected) << c.name << " " << i;
            ASSERT_NE(cel.GetTrackVertex(uint32_t(expected)), nullptr);
            EXPECT_EQ(cel.GetTrackVertex(uint32_t(expected))->GetSceneryObject(0), o);
        }
        // An update that could not find the renumbered stretches would take them for missing and
        // lay the track again, so the counts must stay at two and three.
        o->UpdateTrackAttachments();
        EXPECT_EQ(cel.CountStretches(), 2u) << c.name << ": nothing laid twice";
        EXPECT_EQ(cel.CountVertices(), 3u) << c.name;
        EXPECT_EQ(o->GetStretchId(0), op.Map(LayerOperation::kStretch, stretches[0])) << c.name;
        objects.clear();
        EXPECT_EQ(cel.CountStretches(), 0u) << c.name << ": its track still goes with it";
        EXPECT_EQ(cel.CountVertices(), 0u) << c.name;
        cel.Clear();
    }
}

// Track joined to one of the object's ends leaves along the point's axis,
// whichever way runs into it; elsewhere the object gives no direction.
TEST_F(SceneryTrackTest, TrackJoinedAtAnAttachmentPointLeavesAlongItsAxis)
{
    const struct
    {
        std::array<float, 3> axis;
        Zel::Vector3 expected;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}},
        {{0, 1, 0}, {0, 1, 0}},
        {{0, -1, 0}, {0, 1, 0}}, // turned round: the track runs out along it all the same
    };
    for (const auto& c : cases) {
        world.axes["a.v2"] = c.axis;
        // 0.05 m from a.v2, close enough to be joined. The line on to far runs diagonally, about
        // 50 m in x and 30 m in y, so an end direction exactly along x or y can only come from the
        // point's axis.
        const uint32_t near = cel.NewTrackVertex(At(100.05f, 0, 2));
        const uint32_t far = cel.NewTrackVertex(At(150, 30, 2));
        const uint32_t joined = cel.Connect(near, far);
        MOSceneryWithTrack* o = Make(kStraight);
        ASSERT_EQ(o->GetAttachedVertexId(2), int32_t(near));
        float axis[3] = {0, 0, 0};
        // The object returns the axis as the point has it, (0, -1, 0) included. Turning it round
        // to suit the stretch is done later, when the stretch works out its geometry.
        ASSERT_TRUE(o->GetAttachedVertexDirection(*cel.GetTrackVertex(near), axis));
        EXPECT_FLOAT_EQ(axis[0], c.axis[0]);
        EXPECT_FLOAT_EQ(axis[1], c.axis[1]);
        EXPECT_FALSE(o->GetAttachedVertexDirection(*cel.GetTrackVertex(far), axis)) << "not the object's";
        TrackStretch* s = cel.GetTrackStretch(joined);
        // This stretch was connected before the object existed, so its geometry is worked out
        // again now that one of its vertices carries an axis.
        s->ResetGeometry();
        // Picks whichever end lies at near, so the check does not depend on the order in which
        // Connect stored the two vertices.
        const Zel::Vector3 d = s->GetEndDirection(s->GetStartVertexId() == int32_t(near) ? 0 : 1);
        EXPECT_NEAR(d.x, c.expected.x, 1e-5f) << c.axis[0] << "," << c.axis[1];
        EXPECT_NEAR(d.y, c.expected.y, 1e-5f) << c.axis[0] << "," << c.axis[1];
        EXPECT_NEAR(d.z, c.expected.z, 1e-5f);
        objects.clear();
        cel.Clear();
    }
}

// The editor's operations on the object's own track. Other track (near, far)
// is joined at the object's end a.v2; its end a.v0 is free.
TEST_F(SceneryTrackTest, TheEditorSeparatesCollectsAndRejoinsTheObjectsEnds)
{
    const uint32_t near = cel.NewTrackVertex(At(100.05f, 0, 2));
    const uint32_t far = cel.NewTrackVertex(At(200, 0, 2));
    const uint32_t theirs = cel.Connect(near, far);
    MOSceneryWithTrack* o = Make(kStraight);
    ASSERT_EQ(o->GetAttachedVertexId(2), int32_t(near));
    TrackVertex* start = Vertex(o, 0);
    TrackVertex* middle = Vertex(o, 1);
    // near and far, plus the object's vertices at a.v0 and a.v1; near doubles as its third.
    ASSERT_EQ(cel.CountVertices(), 4u);

    const struct
    {
        bool includeShared;
        std::vector<TrackVertex*> expected;
    } ends[] = {{false, {start}}, {true, {start, cel.GetTrackVertex(near)}}};
    for (const auto& c : ends) {
        std::vector<TrackVertex*> list = {middle};
        // The last argument empties the list first, which is why middle vanishes from it. Without
        // includeShared an end that also carries other track, here near, is left out.
        o->CollectEndVertices(list, c.includeShared, true);
        EXPECT_EQ(list, c.expected) << c.includeShared << ": only ends, the middle is inside";
    }
    std::vector<TrackVertex*> kept = {start};
    // Now the list is kept: start is already in it and is not added again, and near is new, which
    // makes two.
    o->CollectEndVertices(kept, true, false);
    EXPECT_EQ(kept.size(), 2u) << "appended, each once";

    // Shared by no other scenery object: separating by objects leaves it.
    o->DetachSharedEnds(nullptr, true);
    EXPECT_EQ(o->GetAttachedVertexId(2), int32_t(near));
    EXPECT_FALSE(o->DetachFromVertex(*middle, nullptr)) << "its own stretches are all there is";

    // The object gets a vertex of its own at the same place, and near keeps the other track. The
    // two links near had are split one and one, and the vertex count rises from four to five.
    o->DetachSharedEnds(nullptr, false);
    const int32_t own = o->GetAttachedVertexId(2);
    ASSERT_NE(own, int32_t(near));
    ASSERT_NE(cel.GetTrackVertex(uint32_t(own)), nullptr);
    TrackVertex* end = cel.GetTrackVertex(uint32_t(own));
    EXPECT_FLOAT_EQ(end->GetPosition().x, 100.05f) << "at the old vertex's place";
    EXPECT_EQ(end->CountLinks(), 1);
    EXPECT_EQ(end->GetLink(0), o->GetStretchId(1));
    EXPECT_EQ(end->GetSceneryObject(0), o);
    EXPECT_EQ(cel.GetTrackVertex(near)->CountLinks(), 1);
    EXPECT_EQ(cel.GetTrackVertex(near)->GetLink(0), int32_t(theirs));
    EXPECT_FALSE(cel.GetTrackVertex(near)->HasSceneryObjects());
    EXPECT_EQ(Vertex(o, 0), start) << "a free end stays";
    EXPECT_EQ(cel.CountVertices(), 5u);

    // Refused joins.
    const struct
    {
        const char* what;
        TrackVertex* from;
        TrackVertex* to;
    } refused[] = {
        {"no vertex", end, nullptr},
        {"held by no object", cel.GetTrackVertex(far), cel.GetTrackVertex(near)},
        {"onto its own vertex", end, middle},
        {"already joined", start, middle},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(o->CanMergeVertex(r.from, r.to)) << r.what;
        EXPECT_FALSE(o->MergeVertex(r.from, r.to)) << r.what;
    }
    EXPECT_EQ(o->GetAttachedVertexId(2), own);

    // CanMergeVertex answers without touching the graph, so it can be asked freely before
    // MergeVertex is called with the same pair.
    EXPECT_TRUE(o->CanMergeVertex(end, cel.GetTrackVertex(near)));
    EXPECT_EQ(o->GetAttachedVertexId(2), own) << "asking changes nothing";
    // The vertex moved from is deleted by the merge, so the pointer end must not be used after
    // this line; own is looked up by id instead.
    ASSERT_TRUE(o->MergeVertex(end, cel.GetTrackVertex(near)));
    EXPECT_EQ(o->GetAttachedVertexId(2), int32_t(near));
    EXPECT_EQ(cel.GetTrackVertex(uint32_t(own)), nullptr) << "the separate end went";
    EXPECT_EQ(cel.GetTrackVertex(near)->CountLinks(), 2);
    EXPECT_EQ(cel.GetTrackVertex(near)->GetSceneryObject(0), o);
    EXPECT_EQ(cel.GetTrackStretch(uint32_t(o->GetStretchId(1)))->GetEndVertexId(), int32_t(near));
    EXPECT_EQ(cel.CountVertices(), 4u);

    // The object uses near once, yet near has two links, so there is other track to part from. At
    // the middle vertex both links were the object's own, and the same call refused.
    EXPECT_TRUE(o->DetachFromVertex(*cel.GetTrackVertex(near), nullptr)) << "used once, linked twice";
    EXPECT_NE(o->GetAttachedVertexId(2), int32_t(near));
}

TEST_F(SceneryTrackTest, ThePositionAndHeightAreSetOnlyWhereItsFlagsAllowAndItsVerticesFollow)
{
    const struct
    {
        bool position, height, set;
        float x, z, offset;
    } cases[] = {
        {false, false, false, 0.0f, 0.0f, 0.0f},
        {true, false, true, 10.0f, 9.0f, 0.0f},
        {false, true, true, 0.0f, 0.0f, 5.0f},
        {true, true, true, 10.0f, 9.0f, 5.0f},
    };
    for (const auto& c : cases) {
        MOSceneryWithTrack* o = Make(kStraight);
        o->SetFlagBit(MapKindBase::kBitPositionEditable, c.position);
        o->SetFlagBit(MOSceneryWithTrackSpecParams::kBitHeightEditable, c.height);
        // The result is true if either part was allowed. The position flag covers x and z together
        // and the height flag only the offset, so in the third row z stays 0 although 9 was
        // passed.
        EXPECT_EQ(o->SetPositionAndHeight(At(10, 0, 9), 5.0f), c.set);
        EXPECT_FLOAT_EQ(o->GetPosition().x, c.x) << c.position << c.height;
        EXPECT_FLOAT_EQ(o->GetPosition().z, c.z) << c.position << c.height;
        EXPECT_FLOAT_EQ(o->GetHeightOffset(), c.offset) << c.position << c.height;
        ASSERT_NE(Vertex(o, 0), nullptr);
        EXPECT_FLOAT_EQ(Vertex(o, 0)->GetPosition().x, c.x) << "the vertex stays at its point";
        // The vertex sits at the object's z plus the point's 2. In the last row that is 9 + 2 =
        // 11; the height offset of 5 is kept by the object and not added to the vertex.
        EXPECT_FLOAT_EQ(Vertex(o, 0)->GetPosition().z, c.z + 2.0f);
        EXPECT_EQ(cel.CountStretches(), 2u);
        objects.clear();
        cel.Clear();
    }
}

// An edit of the object records its vertices and stretches as context
// before the object itself.
namespace {

// Something standing on the object's second stretch.
class Rider final : public TrackObject
{
public:
    uint32_t GetTrackKindBits() const override { return 0; }
    // Passes on the context flag it is asked with, so the test can see that the object asks its
    // riders for context entries. The id 77 differs from the object's 42, which keeps the two
    // apart in the list.
    UndoItemRef GetUndoRef(bool context) const override
    {
        return UndoItemRef::ForId(UndoItemRef::kMapObject, 77, context);
    }
};

} // namespace

TEST_F(SceneryTrackTest, AnEditRecordsTheObjectsTrackBeforeTheObject)
{
    MOSceneryWithTrack* o = Make(kStraight);
    Rider rider;
    TrackStretch* second = cel.GetTrackStretch(uint32_t(o->GetStretchId(1)));
    ASSERT_NE(second, nullptr);
    second->Attach(&rider, 10.0f, 1);
    const UndoItemRef self = UndoItemRef::ForId(UndoItemRef::kMapObject, 42, false);
    UndoItemRefList out;
    o->CollectUndoItems(self, out);
    // The rider lives on this function's stack. It is detached before the next ASSERT, which could
    // return early and leave the stretch pointing at a dead object.
    second->Detach(&rider);
    // Three vertices, two stretches, one rider and the object itself. The order counts as well:
    // vertices, then each stretch followed by what stands on it, and the object last as the only
    // entry that is not context.
    ASSERT_EQ(out.Size(), 7u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].kind, UndoItemRef::kTrackVertex) << i;
        EXPECT_EQ(out[i].id, uint32_t(o->GetVertexList()[i].id)) << i;
        EXPECT_EQ(out[i].context, 1) << i;
    }
    EXPECT_EQ(out[3].kind, UndoItemRef::kTrackStretch);
    EXPECT_EQ(out[3].id, uint32_t(o->GetStretchId(0)));
    EXPECT_EQ(out[3].context, 1);
    EXPECT_EQ(out[4].kind, UndoItemRef::kTrackStretch);
    EXPECT_EQ(out[4].id, uint32_t(o->GetStretchId(1)));
    EXPECT_EQ(out[4].context, 1);
    EXPECT_EQ(out[5].id, 77u) << "the rider follows its stretch";
    EXPECT_EQ(out[5].context, 1);
    EXPECT_EQ(out[6].kind, UndoItemRef::kMapObject);
    EXPECT_EQ(out[6].id, 42u);
    EXPECT_EQ(out[6].context, 0);
}

// The record is the named object's first (head, base record, script name);
// one written before these objects kept a name starts at the base record and
// still reads its track, without a name.
TEST_F(SceneryTrackTest, TheRecordKeepsTheObjectsNameAndAnOlderOneWithoutItStillReadsItsTrack)
{
    MOSceneryWithTrack* o = Make(kStraight);
    o->SetName("Coal stage");
    CXStreamDynamicBuffer out;
    o->Save(out);
    const std::vector<uint8_t> saved = Bytes(out);
    const std::string name = "Coal stage";
    // The offset at which the track's fields begin: a head of 9 bytes, the base record, 4 bytes
    // before the name, the name's 10 characters and 1 byte after it. That is 24 bytes more than
    // the base record.
    const size_t named = 9 + MapKindBase::kBaseRecordSize + 4 + name.size() + 1;
    ASSERT_GT(saved.size(), named);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 9),
              (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "head version 4, the unused word, no soup";
    EXPECT_EQ(std::string(saved.begin() + long(named) - long(name.size()) - 1, saved.begin() + long(named) - 1), name);
    const std::vector<int32_t> ids = {o->GetStretchId(0), o->GetStretchId(1)};
    const std::vector<uint8_t> fields(saved.begin() + long(named), saved.end());
    CXStreamDynamicBuffer base;
    // The qualified call bypasses the virtual Save, so only the base record is written. Followed
    // by the track fields cut from the new record, it gives a record in the older layout.
    static_cast<MapKindBase*>(o)->MapKindBase::Save(base);
    std::vector<uint8_t> older = Bytes(base);
    older.insert(older.end(), fields.begin(), fields.end());
    o->deleteTrackOnDestruction = false;
    objects.clear();

    const struct
    {
        const std::vector<uint8_t>* record;
        const char* scriptName;
    } cases[] = {{&saved, "Coal stage"}, {&older, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptName);
        MOSceneryWithTrack* back = Make(kStraight, false);
        ReadStream in(*c.record);
        back->Load(in.stream);
        // Nothing may be left over in either layout. A wrong guess between the two would start
        // reading the track's fields at the wrong byte.
        EXPECT_EQ(in.stream.GetBytesLeft(), 0u);
        EXPECT_EQ(back->GetScriptName(), c.scriptName);
        EXPECT_EQ(back->GetName(), c.scriptName);
        EXPECT_EQ(back->GetStretchId(0), ids[0]);
        EXPECT_EQ(back->GetStretchId(1), ids[1]);
        CXStreamDynamicBuffer again;
        back->Save(again);
        const std::vector<uint8_t> written = Bytes(again);
        // Compared from the end, because what comes before the fields differs in length with the
        // name.
        EXPECT_EQ(std::vector<uint8_t>(written.end() - long(fields.size()), written.end()), fields)
            << "the same fields after the named part";
        // Both records name the same stretches, so the first round must leave them in the cel for
        // the second.
        back->deleteTrackOnDestruction = false;
        objects.clear();
    }
}

TEST_F(SceneryTrackTest, DamagedRecordsReadNoTrack)
{
    MOSceneryWithTrack* o = Make(kStraight);
    CXStreamDynamicBuffer base;
    static_cast<MapKindBase*>(o)->MapKindBase::Save(base);
    std::vector<uint8_t> record = Bytes(base);
    PutU32(record, 0);
    // At 4 bytes an index this count would need 0x100000000 bytes, which is 0 when cut to 32 bits.
    // The limit must therefore hold without relying on a 32-bit product.
    PutU32(record, 0x40000000u); // far more indices than bytes follow
    MOSceneryWithTrack* other = Make(kStraight, false);
    ReadStream in(record);
    other->Load(in.stream);
    EXPECT_TRUE(other->GetVertexList().empty());
    EXPECT_EQ(other->GetStretchId(0), -1);
}

TEST_F(SceneryTrackTest, TriggersReportVehiclesOfTrainsMetOnTheirTrack)
{
    MOSceneryWithTrack* o = Make(kStraight, false);
    // The trigger tests all put the object on the router before OnCreated, so it is already a node
    // when its triggers are placed.
    ASSERT_TRUE(context.router->AddNode(o));
    o->OnCreated();
    ASSERT_EQ(o->CountTriggerDetectors(), 1u);
    EXPECT_TRUE(o->HasPlacedTrigger("platform"));
    EXPECT_FALSE(o->HasPlacedTrigger("yard"));
    WorldCoordinate at;
    ASSERT_TRUE(o->GetTriggerPosition("platform", at));
    EXPECT_FLOAT_EQ(at.x, 50.0f);

    MOSceneryWithTrack::TrainAtObject train;
    train.node = 900;
    // The trigger is at x 50: vehicle 901 is 2 m away and 902 is 30 m away. Both are inside the
    // outer 50 m, and only 901 is within the trigger's radius of 5.
    train.vehicles = {{901, At(48, 0, 2)}, {902, At(20, 0, 2)}};
    TrackStretch* mainStretch = cel.GetTrackStretch(uint32_t(o->GetStretchId(0)));
    // The trigger is limited to the track "main". Without a stretch the train counts as being
    // elsewhere, so it is ignored however near its vehicles are.
    o->UpdateTriggersForTrain(train, nullptr);
    world.UpdateTriggers(0.4f);
    EXPECT_TRUE(world.router.posted.empty()) << "a train met on another track";

    o->UpdateTriggersForTrain(train, mainStretch);
    world.UpdateTriggers(0.4f);
    size_t enters = 0, inner = 0;
    for (const std::string& p : world.router.posted) {
        // The search text has a space right before Enter, so InnerEnter messages do not match it
        // and the two counts stay separate.
        enters += p.find(" SceneryTrigger Enter") != std::string::npos;
        inner += p.find(" SceneryTrigger InnerEnter") != std::string::npos && p.find("901") != std::string::npos;
    }
    EXPECT_EQ(enters, 2u) << "both within 50 m";
    EXPECT_EQ(inner, 1u) << "only 901 within 5 m";
}

// A train's search meets the object at its vertices: there its own stretch
// carries its track's name; at a vertex of other track it has none.
TEST_F(SceneryTrackTest, AtItsVerticesTheObjectsOwnStretchCarriesItsTracksName)
{
    MOSceneryWithTrack* o = Make(kStraight);
    const std::vector<int32_t> own = {o->GetStretchId(0), o->GetStretchId(1)};
    for (size_t a = 0; a < 3; ++a) {
        const TrackStretch* named = o->FindNamedStretchAt(Vertex(o, a));
        ASSERT_NE(named, nullptr) << a;
        EXPECT_EQ(named->GetName(), "main") << a;
        // At the middle vertex either of the object's two stretches is a right answer, so the id
        // only has to be one of them.
        EXPECT_NE(std::find(own.begin(), own.end(), int32_t(named->GetId())), own.end()) << "its own";
    }
    const uint32_t far = cel.NewTrackVertex(At(500, 0, 2)), farther = cel.NewTrackVertex(At(600, 0, 2));
    cel.Connect(far, farther);
    EXPECT_EQ(o->FindNamedStretchAt(cel.GetTrackVertex(far)), nullptr) << "other track";
    EXPECT_EQ(o->FindNamedStretchAt(nullptr), nullptr);
}

TEST_F(SceneryTrackTest, ScriptsFindTheTriggersANodeIsInAndAnnounceItAgain)
{
    MOSceneryWithTrack* o = Make(kStraight, false);
    ASSERT_TRUE(context.router->AddNode(o));
    o->OnCreated();
    // Starts as true, so that the check below proves the call wrote false and did not merely leave
    // it alone.
    bool found = true;
    EXPECT_EQ(o->FindTriggerContainingNode(901, false, found), "");
    EXPECT_FALSE(found) << "nobody inside yet";

    MOSceneryWithTrack::TrainAtObject train;
    train.vehicles = {{901, At(48, 0, 2)}};
    world.router.now = 3.0;
    o->UpdateTriggersForTrain(train, cel.GetTrackStretch(uint32_t(o->GetStretchId(0))));
    world.UpdateTriggers(0.4f);
    EXPECT_EQ(o->FindTriggerContainingNode(901, false, found), "platform");
    EXPECT_TRUE(found);
    EXPECT_EQ(o->FindTriggerContainingNode(901, true, found), "platform") << "within its 5 m too";
    EXPECT_EQ(o->FindTriggerContainingNode(902, false, found), "");

    MOSceneryWithTrack::RegisterNatives();
    const auto call = [&](const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("SceneryWithTrack", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, o, args);
    };
    world.router.posted.clear();
    EXPECT_EQ(call("$bool@SceneryWithTrack::ReEnter(int)", {901}).value, 1u);
    EXPECT_EQ(world.router.posted.size(), 2u) << "Enter again, to both sides";
    EXPECT_EQ(call("$bool@SceneryWithTrack::InnerReEnter(int)", {902}).value, 0u);
    // A node id of -1 is refused with a null string, slot value 0, and not with an empty string
    // object as a script would get for a node that is in no trigger.
    EXPECT_EQ(call("$string@SceneryWithTrack::FindTriggerContainingNode(int,bool)", {uint64_t(uint32_t(-1)), 0}).value,
              0u)
        << "refused: a null string";

    TrackGraphObserver watcher;
    TrackGraphObserver::Observe(&watcher, o);
    // Cleared after Observe, so that whatever flag is seen at the end was set by the native.
    watcher.ClearFlags();
    call("$void@SceneryWithTrack::NotifyTrackGraphObservers()");
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
}

TEST_F(SceneryTrackTest, ScriptsGetTheTrackThroughEachStretch)
{
    vosktest::ScriptLibraries scripts{"scenery-tracks",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"trackthings.gs", "include \"gs.gs\"\nclass Thing isclass GameObject {};\n"}},
                                      {},
                                      {"gs", "trackthings"}};
    GSRuntime::GSClass* thing = vosktest::ScriptLibraries::Find("trackthings.gsl", "Thing");
    ASSERT_NE(thing, nullptr);
    MOSceneryWithTrack* o = Make(kStraight);
    ASSERT_EQ(o->CountStretches(), 2u);
    TrackStretch* first = cel.GetTrackStretch(uint32_t(o->GetStretchId(0)));
    ASSERT_NE(first, nullptr);
    // The world's script layer makes the Track of a line; here one object
    // stands for it.
    GSRuntime::GSGameObject* track = scripts.Make(thing);
    // Both stretches lie on one line of the graph. Binding the script object to that line is what
    // lets the native find the same Track from either stretch.
    TrackScriptNatives::Bind(track, first->EnsureGraphLine());

    MOSceneryWithTrack::RegisterNatives();
    GSRuntime::GSNativeFunction* native =
        GSMachine::Get().FindNative("SceneryWithTrack", "$Track[]@SceneryWithTrack::GetAttachedTracks()");
    ASSERT_NE(native, nullptr);
    const auto tracks = [&] {
        std::vector<uint64_t> items;
        const vosktest::NativeCallOutcome got = vosktest::RunNative(native, o);
        EXPECT_TRUE(got.called);
        auto* array = got.value ? dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(got.value)->owner) : nullptr;
        EXPECT_NE(array, nullptr);
        for (int i = 0; array && i < array->length; ++i)
            items.push_back(array->items[i]);
        // The returned array is a reference the caller must release. The items are copied out
        // beforehand as plain numbers and are only compared afterwards, never followed.
        GSRuntime::GSReleaseReference(got.value);
        return items;
    };
    const uint64_t ref = track->GetInstance(nullptr);
    EXPECT_EQ(tracks(), (std::vector<uint64_t>{ref, ref})) << "the stretches of one chain give one Track";

    const uint32_t second = uint32_t(o->GetStretchId(1));
    // The claim is given up before the stretch is deleted, while the object goes on remembering
    // its id. The native must cope with an id that no longer leads to a stretch.
    world.ReleaseStretch(second, o);
    cel.DeleteTrackStretch(second);
    const std::vector<uint64_t> after = tracks();
    ASSERT_EQ(after.size(), 2u) << "indexed by stretch number";
    EXPECT_EQ(after[1], 0u) << "a missing stretch stays null";
    TrackScriptNatives::Unbind(track);
}

TEST_F(SceneryTrackTest, EachCountOfTheRecordIsBoundedByItsBytes)
{
    MOSceneryWithTrack* o = Make(kStraight);
    CXStreamDynamicBuffer base;
    static_cast<MapKindBase*>(o)->MapKindBase::Save(base);
    // Attachment indices (4 bytes each), stretches (4) and vertices (8):
    // each count in turn claims more than the record holds.
    const struct
    {
        // The words that follow the base record. In the second row three stretches need 12 bytes
        // and 8 are there; in the third two vertices need 16 and 12 are there. In the last,
        // 0x20000000 vertices of 8 bytes come to exactly 4 GiB, which is 0 in 32 bits.
        std::vector<uint32_t> words;
        const char* what;
    } cases[] = {
        {{0, 1}, "one index, no bytes for it"},
        {{0, 0, 3, 7, 7}, "three stretches, two given"},
        {{0, 0, 0, 2, 5, 1, 6}, "two vertices, one and a half given"},
        {{0, 0, 0, 0x20000000u}, "a vertex count whose bytes would pass 4 GiB"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> record = Bytes(base);
        for (uint32_t w : c.words)
            PutU32(record, w);
        MOSceneryWithTrack* other = Make(kStraight, false);
        ReadStream in(record);
        other->Load(in.stream);
        // One bad count rejects the whole track part, including entries whose bytes were all
        // present, so no half-read list is left behind.
        EXPECT_TRUE(other->GetVertexList().empty()) << c.what;
        EXPECT_EQ(other->GetStretchId(0), -1) << c.what;
        EXPECT_EQ(other->GetStretchId(1), -1) << c.what;
    }
}

TEST_F(SceneryTrackTest, ScriptsAskWhetherATrainIsInTheTriggersAndHowFarAVehicleIs)
{
    vosktest::ScriptLibraries scripts{"scenery-trains",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"trainthings.gs", "include \"gs.gs\"\nclass Thing isclass GameObject {};\n"}},
                                      {},
                                      {"gs", "trainthings"}};
    GSRuntime::GSClass* thing = vosktest::ScriptLibraries::Find("trainthings.gsl", "Thing");
    ASSERT_NE(thing, nullptr);
    GSRuntime::GSGameObject* inside = scripts.Make(thing);
    GSRuntime::GSGameObject* outside = scripts.Make(thing);
    GSRuntime::GSGameObject* vehicle = scripts.Make(thing);
    GSRuntime::GSGameObject* stranger = scripts.Make(thing);
    // Only node 901 is reported to the trigger below, so one vehicle inside is enough for the
    // whole train to count as in. The object stranger is entered in neither map.
    world.trains[inside] = {900, 901};
    world.trains[outside] = {902};
    // 3 m in x and 4 m in y from the trigger at (50, 0, 2), which makes a distance of 5.
    world.vehicles[vehicle] = At(47, 4, 2);

    MOSceneryWithTrack* o = Make(kStraight, false);
    ASSERT_TRUE(context.router->AddNode(o));
    o->OnCreated();
    MOSceneryWithTrack::TrainAtObject train;
    train.vehicles = {{901, At(48, 0, 2)}};
    world.router.now = 3.0;
    o->UpdateTriggersForTrain(train, cel.GetTrackStretch(uint32_t(o->GetStretchId(0))));
    world.UpdateTriggers(0.4f);

    MOSceneryWithTrack::RegisterNatives();
    const auto call = [&](const char* signature, std::vector<uint64_t> args) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("SceneryWithTrack", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, o, args);
    };
    const char* inTriggers = "$bool@SceneryWithTrack::IsTrainInTriggers(Train,bool)";
    const struct
    {
        GSRuntime::GSGameObject* train;
        bool inner;
        uint64_t in;
    } trains[] = {
        {inside, false, 1}, {inside, true, 1}, {outside, false, 0}, {stranger, false, 0}, {nullptr, false, 0}};
    // The inner question is also answered yes for the first train, as 901 is 2 m from the trigger
    // and its radius is 5. An unknown object and a null one are simply not inside.
    for (const auto& t : trains)
        EXPECT_EQ(call(inTriggers, {t.train ? vosktest::ScriptLibraries::Arg(t.train) : 0, t.inner}).value, t.in)
            << (t.train == inside ? "inside" : "not a train inside");

    const char* distance = "$float@SceneryWithTrack::GetDistanceBetweenTriggerAndVehicle(string,Vehicle)";
    const auto name = [](const char* text) { return (new GSRuntime::GSString(nullptr, text))->GetInstance(); };
    // A float comes back in the low 32 bits of the 64-bit slot, so its bits are reinterpreted;
    // converting the number instead would give a meaningless value.
    const auto asFloat = [](uint64_t slot) { return std::bit_cast<float>(uint32_t(slot)); };
    EXPECT_FLOAT_EQ(asFloat(call(distance, {name("platform"), vosktest::ScriptLibraries::Arg(vehicle)}).value), 5.0f)
        << "all three axes, from the trigger at (50, 0, 2)";
    // -1 means no answer. It cannot be confused with a measured distance, which is never below 0.
    EXPECT_FLOAT_EQ(asFloat(call(distance, {name("nowhere"), vosktest::ScriptLibraries::Arg(vehicle)}).value), -1.0f);
    // Refused (the script's thread raises): no name, or an object that is no vehicle.
    EXPECT_FLOAT_EQ(asFloat(call(distance, {0, vosktest::ScriptLibraries::Arg(vehicle)}).value), -1.0f);
    EXPECT_FLOAT_EQ(asFloat(call(distance, {name("platform"), vosktest::ScriptLibraries::Arg(stranger)}).value), -1.0f);
}

// The class a scenery object with track takes for its own script: from
// build 2.5 one derived from "SceneryWithTrack"; below, a map object's (not
// a trackside object's); never none.
TEST(SceneryTrackScripts, TheClassTakenDependsOnTheAssetsBuild)
{
    vosktest::ScriptLibraries scripts{"scenery-classes",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"sceneryclasses.gs", R"(include "gs.gs"
game class MapObject isclass GameObject {};
game class Trackside isclass MapObject {};
game class SceneryWithTrack isclass MapObject {};
game class Crossing isclass SceneryWithTrack {};
)"}},
                                      {},
                                      {"gs", "sceneryclasses"}};
    auto cls = [](const char* name) { return vosktest::ScriptLibraries::Find("sceneryclasses.gsl", name); };
    struct Case
    {
        const char* cls;
        float build;
        bool taken;
    };
    // Build 2.5 is the first that demands SceneryWithTrack, so MapObject is refused at 2.5 and
    // taken at 2.4. Crossing passes on both sides, since it derives from both classes. Trackside
    // derives from MapObject too and is still refused at 2.4, so descent alone does not decide.
    const Case cases[] = {
        {"Crossing", 3.5f, true},        {"SceneryWithTrack", 2.5f, true}, {"MapObject", 2.5f, false},
        {"MapObject", 2.4f, true},       {"Crossing", 2.4f, true},         {"Trackside", 2.4f, false},
        {"Trackside", 3.5f, false},      {nullptr, 3.5f, false},           {nullptr, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls ? c.cls : "no class") + " at build " + std::to_string(c.build));
        GSRuntime::GSClass* k = c.cls ? cls(c.cls) : nullptr;
        // A named class has to be found. Otherwise a failed lookup would be passed on as null, and
        // the rows that expect a refusal would pass for the wrong reason.
        if (c.cls) {
            ASSERT_NE(k, nullptr);
        }
        EXPECT_EQ(MOSceneryWithTrack::AcceptScriptClass(k, c.build), c.taken);
    }
}
