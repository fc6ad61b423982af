/*
 * Places spline meshes along test stretches and checks how many copies are made, where their
 * vertices land, which detail they show, which physics actors they register, and their heights and
 * end caps. A test typically edits a small config text, builds a SplineFixture from it, connects
 * vertices into stretches and has the copies put under a root node. Camera focus, season, scenery
 * detail and physics come from the fixture's world, so they are set before placing when the first
 * choice matters. Later changes take effect through UpdateLOD, which holds back after a switch
 * until the stitched world has caught up.
 */
#include "splinemesh/SplineSpec29Mesh.h"
#include "specs/SplineSpec29.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The mesh table's order gives the indices the tests check: rail is 0 and near is 1. Tests change
// this text by searching for "mesh-length 10" and "track-lod-tree", so both must stay, along with
// the line break after the length and the unindented brace closing the track block.
const char* const kSplineTrack = R"(kind "track"
holvar-build 3.5
mesh-table
{
  rail
  {
    mesh "rail.im"
  }
  near
  {
    mesh "near.im"
  }
}
track
{
  mesh-length 10
  track-lod-tree
  {
    mesh "rail"
  }
}
)";

// Holds what the placed meshes depend on. Members are destroyed in reverse order, so the world
// goes before the spec, and the spec before its files and the services.
struct SplineFixture
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    std::unique_ptr<SplineSpec29> spec;
    MeshTestWorld w;

    explicit SplineFixture(const std::string& config = kSplineTrack)
    {
        // The third number is the steps along the strip: 10 steps give rail 11 rows of two points,
        // the 22 positions checked below.
        services.meshes["rail.im"] = MeshTestStrip(10.0f, 1.0f, 10);
        services.meshes["near.im"] = MeshTestStrip(10.0f, 1.0f, 20, "near");
        files->Add("rail.im");
        files->Add("near.im");
        spec = std::make_unique<SplineSpec29>(KUID(1000, 1, 0), files.Get(), MeshTestConfig(config));
        spec->Init();
    }
    ~SplineFixture() { w.cel.Clear(); }
    // The fractions 0 and 1 cover the whole stretch. The returned pointers are borrowed from root
    // and die with its children, so they must not be used after ClearChildren.
    std::vector<SplineSpec29Mesh*> Place(TrackStretch& s, TrackMeshNode& root)
    {
        PlaceMeshes(*spec, s, root, 0.0f, 1.0f, TrackPartKind::Other, 0.0f);
        std::vector<SplineSpec29Mesh*> out;
        for (auto& child : root.Children())
            if (auto* m = dynamic_cast<SplineSpec29Mesh*>(child.get()))
                out.push_back(m);
        return out;
    }
};

} // namespace

TEST(SplineMeshTests, CopiesFillTheStretchExactly)
{
    struct Case
    {
        float length;
        const char* padding;
        std::vector<float> copies;
    };
    // Without padding the count is the length over 10 rounded to the nearest, but at least one: 25
    // m gives 3, 24 m gives 2 and 3 m gives 1. With 4 m of padding, 25 m is filled by 10 + 10 + 4
    // = 24 m, all stretched by 25 / 24 to 10.4167, 10.4167 and 4.1667.
    const Case cases[] = {
        {25.0f, "", {25.0f / 3, 25.0f / 3, 25.0f / 3}},
        {24.0f, "", {12.0f, 12.0f}},
        {25.0f, "padding-length 4\n", {10.4167f, 10.4167f, 4.1667f}},
        {3.0f, "padding-length 10\n", {3.0f}},
        {3.0f, "", {3.0f}},
    };
    for (const Case& c : cases) {
        std::string config = kSplineTrack;
        // "mesh-length 10" and its line break are 15 characters, so the padding line goes in right
        // below, inside the track block.
        config.insert(config.find("mesh-length 10") + 15, c.padding);
        SplineFixture f(config);
        TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(c.length, 0));
        TrackMeshNode root;
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
        ASSERT_EQ(meshes.size(), c.copies.size()) << c.length << c.padding;
        // Each copy must start where the one before it ended, so a gap or an overlap fails even if
        // the lengths are right.
        float at = 0.0f;
        for (size_t i = 0; i < meshes.size(); ++i) {
            EXPECT_NEAR(meshes[i]->GetParams().length, c.copies[i], 2e-3f) << c.length << c.padding << i;
            EXPECT_NEAR(meshes[i]->GetParams().start, at, 2e-3f);
            at += meshes[i]->GetParams().length;
            // A straight copy keeps the mesh length as its nominal length.
            EXPECT_FLOAT_EQ(meshes[i]->GetNominalLength(), 10.0f);
        }
        root.ClearChildren();
    }
}

TEST(SplineMeshTests, StitchedVerticesLieOnTheSplineOrOnTheChord)
{
    for (const char* mode : {"spline", "Linear"}) {
        std::string config = kSplineTrack;
        config.insert(config.find("mesh-length 10") + 15, std::string("coordinate-transformation \"") + mode + "\"\n");
        SplineFixture f(config);
        // A bend: the middle vertex is off the line of the other two.
        const uint32_t a = f.w.Vertex(0, 0), b = f.w.Vertex(30, 0), c = f.w.Vertex(60, 12);
        // On straight track the curve and its chord coincide, and the two modes could not be told
        // apart.
        f.w.Connect(a, b);
        TrackStretch& bend = f.w.Connect(b, c);
        TrackMeshNode root;
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(bend, root);
        ASSERT_FALSE(meshes.empty());
        CXAutoReference<CachedSpline> spline = bend.GetCachedSpline();
        const bool linear = std::string(mode) == "Linear";
        for (SplineSpec29Mesh* m : meshes) {
            std::vector<const SplineSpec29Mesh::TrackLODTreePart*> leaves;
            m->CollectLeaves(leaves);
            ASSERT_EQ(leaves.size(), 1u);
            const std::vector<Zel::Vector3> points = f.w.stitched.PositionsOf(leaves[0]->trackPart.GetRequest());
            ASSERT_EQ(points.size(), 22u);
            const Zel::Vector3 A = spline->GetPositionAtDistance(m->GetParams().start);
            const Zel::Vector3 B = spline->GetPositionAtDistance(m->GetParams().start + m->GetParams().length);
            // Points come in pairs, one on each side of the track, and lie 0.1 m above it, hence
            // the subtraction from z.
            for (size_t i = 0; i < points.size(); i += 2) {
                // The pair's midpoint is the centre line at its fraction of the copy.
                const Zel::Vector3 mid{(points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2,
                                       (points[i].z + points[i + 1].z) / 2 - 0.1f};
                // Point 6 is in row 3 of 10, so v is 0.3.
                const float v = float(i / 2) / 10.0f;
                Zel::Vector3 expected;
                // Linear sets the rows evenly on the straight line from A to B; otherwise each row
                // follows the curve at its own distance.
                if (linear)
                    expected = Zel::Vector3{A.x + (B.x - A.x) * v, A.y + (B.y - A.y) * v, A.z + (B.z - A.z) * v};
                else
                    expected = spline->GetPositionAtDistance(m->GetParams().start + v * m->GetParams().length);
                EXPECT_NEAR(mid.x, expected.x, 1e-3f) << mode << " " << i;
                EXPECT_NEAR(mid.y, expected.y, 1e-3f) << mode << " " << i;
                EXPECT_NEAR(mid.z, expected.z, 1e-3f) << mode << " " << i;
            }
        }
        root.ClearChildren();
        f.w.stitched.Update();
    }
}

TEST(SplineMeshTests, ASecondLevelOfDetailAppearsWhenTheCameraComesNear)
{
    std::string config = kSplineTrack;
    const std::string tree = R"(track-lod-tree
  {
    lod-distance 50
    high-detail
    {
      mesh "near"
    }
    low-detail
    {
      mesh "rail"
    }
  }
)";
    // Cuts from the tree's name to the line break after its closing brace and leaves the next
    // brace, which closes the track block. The new tree therefore has to end with its own brace
    // and a line break.
    const size_t at = config.find("track-lod-tree");
    config.replace(at, config.find("}\n}", at) + 2 - at, tree);
    SplineFixture f(config);
    TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(10, 0));
    // Set before placing, because the first detail is chosen then: 500 m off is beyond the 50 m
    // limit, so the copy starts with rail.
    f.w.world.focus = WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f, true);
    TrackMeshNode root;
    const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
    ASSERT_EQ(meshes.size(), 1u);
    // Returns -2, which is no index in the mesh table, when the copy shows no leaf or more than
    // one, so such a copy fails either comparison.
    const auto shownMesh = [&] {
        std::vector<const SplineSpec29Mesh::TrackLODTreePart*> leaves;
        meshes[0]->CollectLeaves(leaves);
        return leaves.size() == 1 ? leaves[0]->node->meshIndex : -2;
    };
    EXPECT_EQ(shownMesh(), 0);
    f.w.world.focus = WorldCoordinate(0, 0, 5.0f, 10.0f, 0.0f, true);
    EXPECT_TRUE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 1);
    // The branch change left a completion marker: until the stitched world
    // has caught up, no further switching.
    EXPECT_EQ(f.w.world.OutstandingCompletions(), 1);
    // One update is not enough to clear the marker: UpdateLOD still returns false and near stays
    // although the camera is far away. The second update clears it, and then the copy goes back to
    // rail.
    f.w.stitched.Update();
    f.w.world.focus = WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f, true);
    EXPECT_FALSE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 1);
    f.w.stitched.Update();
    EXPECT_EQ(f.w.world.OutstandingCompletions(), 0);
    EXPECT_TRUE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 0);
    root.ClearChildren();
}

TEST(SplineMeshTests, ANodeWithASeasonIndexShowsItsHighDetailFromThatSeasonOn)
{
    std::string config = kSplineTrack;
    const std::string tree = R"(track-lod-tree
  {
    lod-season-index 2
    high-detail
    {
      mesh "near"
    }
    low-detail
    {
      mesh "rail"
    }
  }
)";
    const size_t at = config.find("track-lod-tree");
    config.replace(at, config.find("}\n}", at) + 2 - at, tree);
    // The text ends after the track block, so the selector is added at the top level. Seasons from
    // 0.5 to 1 give variant 2, which reaches the tree's index 2 and shows near; the others give 1
    // and show rail.
    config += R"(season-selector
{
  season-range 0.5,1
  branch-true
  {
    output-season 2
  }
  branch-false
  {
    output-season 1
  }
}
)";
    SplineFixture f(config);
    ASSERT_FALSE(f.spec->GetSeasonSelector().IsEmpty());
    TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(10, 0));
    f.w.world.season = 0.2f;
    TrackMeshNode root;
    const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
    ASSERT_EQ(meshes.size(), 1u);
    const auto shownMesh = [&] {
        std::vector<const SplineSpec29Mesh::TrackLODTreePart*> leaves;
        meshes[0]->CollectLeaves(leaves);
        return leaves.size() == 1 ? leaves[0]->node->meshIndex : -2;
    };
    EXPECT_EQ(shownMesh(), 0);
    // The season is looked at again only once its check time has come.
    f.w.world.season = 0.7f;
    // True does not mean that the mesh changed: rail is still shown.
    EXPECT_TRUE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 0);
    f.w.world.worldTime = 11.5;
    EXPECT_TRUE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 1);
    // Two updates, as a switch leaves a completion marker that one does not clear and that would
    // hold the next switch back.
    f.w.stitched.Update();
    f.w.stitched.Update();
    f.w.world.season = 0.3f;
    // The clock has to move on again for the season 0.3 to be looked at; it gives variant 1 and so
    // rail.
    f.w.world.worldTime = 23.0;
    EXPECT_TRUE(meshes[0]->UpdateLOD());
    EXPECT_EQ(shownMesh(), 0);
    root.ClearChildren();
}

namespace {

// The physics queue, recorded.
class RecordingPhysics : public TrackMeshPhysics
{
public:
    struct Actor
    {
        uint64_t key;
        Zel::Vector3 position;
        float rotation[4];
        Zel::Vector3 scale;
        std::string name;
        int32_t index;
        HolvarMeshCollisionData* collision;
    };
    bool IsSceneEnabled() const override { return enabled; }
    void AddRigidActor(uint64_t key, const Zel::Vector3& position, const float (&rotation)[4],
                       const Zel::Vector3& scale, const char* name, int32_t index,
                       HolvarMeshCollisionData* collision) override
    {
        added.push_back(
            Actor{key, position, {rotation[0], rotation[1], rotation[2], rotation[3]}, scale, name, index, collision});
    }
    void RemoveRigidActor(uint64_t key) override { removed.push_back(key); }
    bool enabled = true;
    std::vector<Actor> added;
    std::vector<uint64_t> removed;
};

} // namespace

TEST(SplineMeshTests, EachCopyRegistersOneStaticActorUntilItGoes)
{
    struct Case
    {
        const char* extra;
        bool scene;
        size_t actors;
    };
    const Case cases[] = {
        {"", true, 3},
        {"enable-pfx-collisions 0\n", true, 0}, // the spec turns them off
        {"", false, 0},                         // no scene to put them in
    };
    for (const Case& c : cases) {
        SplineFixture f(std::string(kSplineTrack) + c.extra);
        RecordingPhysics physics;
        physics.enabled = c.scene;
        // The queue must be there before the copies are placed, since they register their actors
        // then.
        f.w.world.physics = &physics;
        f.w.world.renderOriginX = -1;
        TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(25, 0));
        TrackMeshNode root;
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
        ASSERT_EQ(meshes.size(), 3u);
        ASSERT_EQ(physics.added.size(), c.actors) << c.extra << c.scene;
        for (size_t i = 0; i < physics.added.size(); ++i) {
            const RecordingPhysics::Actor& a = physics.added[i];
            EXPECT_EQ(a.name, "SplineSpec29Mesh");
            EXPECT_EQ(a.index, 0);
            EXPECT_EQ(a.collision, f.spec->GetCollisionData());
            // At the copy's start, one cell east of the render origin's cell.
            EXPECT_NEAR(a.position.x, 720.0f + meshes[i]->GetParams().start, 1e-3f);
            // Stretched from the mesh's 10 m to the copy's 8.333 m.
            EXPECT_NEAR(a.scale.y, 25.0f / 30.0f, 1e-4f);
            EXPECT_FLOAT_EQ(a.scale.x, 1.0f);
            // Its mesh axis y looks back from the copy's end to its start.
            const float x = a.rotation[0], y = a.rotation[1], z = a.rotation[2], w = a.rotation[3];
            // For a quaternion with w last, 2(xy - wz) is the x component of the rotated y axis.
            // The track runs east, so -1 means that the axis points due west.
            EXPECT_NEAR(2 * (x * y - w * z), -1.0f, 1e-4f);
        }
        // Later updates add none.
        f.w.world.focus = WorldCoordinate(0, 0, 5.0f, 0.0f, 0.0f, true);
        for (SplineSpec29Mesh* m : meshes)
            m->UpdateLOD();
        EXPECT_EQ(physics.added.size(), c.actors);
        EXPECT_TRUE(physics.removed.empty());
        root.ClearChildren();
        ASSERT_EQ(physics.removed.size(), c.actors);
        // Each actor must be taken out by its own key, but the order is free, so the keys are
        // searched for.
        for (size_t i = 0; i < c.actors; ++i)
            EXPECT_NE(std::find(physics.removed.begin(), physics.removed.end(), physics.added[i].key),
                      physics.removed.end());
        f.w.stitched.Update();
    }
}

namespace {

// kSplineTrack with its LOD tree replaced.
std::string SplineWithTree(const std::string& tree)
{
    // Relies on the layout of kSplineTrack: the cut ends at the first closing brace followed
    // directly by an unindented one.
    std::string config = kSplineTrack;
    const size_t at = config.find("track-lod-tree");
    config.replace(at, config.find("}\n}", at) + 2 - at, tree);
    return config;
}

// The mesh indices a copy shows, in order along it.
std::vector<int32_t> ShownMeshes(const SplineSpec29Mesh& mesh)
{
    std::vector<const SplineSpec29Mesh::TrackLODTreePart*> leaves;
    mesh.CollectLeaves(leaves);
    std::vector<int32_t> out;
    for (const auto* leaf : leaves)
        out.push_back(leaf->node->meshIndex);
    return out;
}

} // namespace

TEST(SplineMeshTests, SubdivisionsFollowTheChordAndSceneryDetailScalesDistances)
{
    // An inner node of up to 4 pieces for every 10 m of mesh: a copy squeezed
    // to a chord of 5 m gets trunc(5 / 2.5 + 0.5) = 2.
    const std::string subdivided = SplineWithTree(R"(track-lod-tree
  {
    subdivisions 4
    high-detail
    {
      mesh "near"
    }
    low-detail
    {
      mesh "rail"
    }
  }
)");
    // Two lengths lie close to the rounding limit: 3.6 m gives trunc(1.44 + 0.5) = 1 and 3.8 m
    // gives trunc(1.52 + 0.5) = 2. The full 10 m reaches all 4.
    const struct
    {
        float length;
        int32_t children;
    } pieces[] = {{5.0f, 2}, {10.0f, 4}, {2.0f, 1}, {3.6f, 1}, {3.8f, 2}};
    for (const auto& c : pieces) {
        SplineFixture f(subdivided);
        TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(c.length, 0));
        TrackMeshNode root;
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
        ASSERT_EQ(meshes.size(), 1u) << c.length;
        EXPECT_EQ(meshes[0]->GetRoot()->childCount, c.children) << c.length;
        EXPECT_EQ(ShownMeshes(*meshes[0]), std::vector<int32_t>(size_t(c.children), 0)) << c.length;
        root.ClearChildren();
        f.w.stitched.Update();
    }

    // High detail within 20 m, the distance counted 1.5 times at scenery
    // detail 1 and twice at 0 (3 and above count as 2).
    const std::string near = SplineWithTree(R"(track-lod-tree
  {
    lod-distance 20
    high-detail
    {
      mesh "near"
    }
    low-detail
    {
      mesh "rail"
    }
  }
)");
    // Pairs on either side of the 20 m limit: at detail 1, 13 m counts as 19.5 and 14 m as 21; at
    // detail 0, 9.9 m counts as 19.8 and 10.1 m as 20.2.
    const struct
    {
        int32_t detail;
        float distance;
        int32_t shown;
    } detail[] = {{2, 19.0f, 1}, {3, 19.0f, 1}, {2, 21.0f, 0}, {1, 13.0f, 1},
                  {1, 14.0f, 0}, {0, 9.9f, 1},  {0, 10.1f, 0}};
    for (const auto& c : detail) {
        SplineFixture f(near);
        // Detail and focus are set before placing because UpdateLOD is not called here; the copy's
        // first choice is what is checked.
        f.w.world.sceneryDetail = c.detail;
        // Beside the copy's middle, level with it.
        f.w.world.focus = WorldCoordinate(0, 0, 5.0f, c.distance, 0.0f, true);
        TrackStretch& s = f.w.Connect(f.w.Vertex(0, 0), f.w.Vertex(10, 0));
        TrackMeshNode root;
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(ShownMeshes(*meshes[0]), std::vector<int32_t>{c.shown}) << c.detail << " " << c.distance;
        root.ClearChildren();
        f.w.stitched.Update();
    }
}

TEST(SplineMeshTests, TheSecondDivergingLegSitsAMillimetreLowerAtItsSwitch)
{
    SplineFixture f;
    // A switch at the origin: the trunk from the west, two legs to the east.
    const uint32_t v = f.w.Vertex(0, 0);
    TrackStretch& trunk = f.w.Connect(f.w.Vertex(-30, 0), v);
    TrackStretch& straight = f.w.Connect(v, f.w.Vertex(30, 0));
    TrackStretch& diverging = f.w.Connect(v, f.w.Vertex(30, 4));
    TrackVertex& vertex = *f.w.cel.GetTrackVertex(v);
    ASSERT_EQ(vertex.CountLinks(), 3u);
    const auto firstCopy = [&](TrackStretch& s, TrackMeshNode& root) {
        const std::vector<SplineSpec29Mesh*> meshes = f.Place(s, root);
        return meshes.empty() ? SplineMeshParams() : meshes.front()->GetParams();
    };
    TrackMeshNode a, b, c;
    const SplineMeshParams onStraight = firstCopy(straight, a);
    const SplineMeshParams onDiverging = firstCopy(diverging, b);
    const SplineMeshParams onTrunk = firstCopy(trunk, c);
    // Asks the vertex which leg a stretch is instead of assuming it from the order of the Connect
    // calls. Legs 1 and 2 would lie 2 mm and 1 mm low, the rest level.
    const auto expected = [&](TrackStretch& s) {
        const int leg = vertex.GetDirectionOfStretch(int32_t(s.GetId()));
        return leg == 1 ? -0.002f : leg == 2 ? -0.001f : 0.0f;
    };
    // Exactly one of the two legs is the second diverging one.
    EXPECT_NE(expected(straight), expected(diverging));
    EXPECT_FLOAT_EQ(onStraight.height.start, expected(straight));
    EXPECT_FLOAT_EQ(onDiverging.height.start, expected(diverging));
    // Whichever leg is the lower one, the pair must be -1 mm and 0, so neither of them can be leg
    // 1.
    EXPECT_FLOAT_EQ(std::fmin(onStraight.height.start, onDiverging.height.start), -0.001f);
    EXPECT_FLOAT_EQ(std::fmax(onStraight.height.start, onDiverging.height.start), 0.0f);
    // The bias fades out over the copy: its far end is level again.
    EXPECT_FLOAT_EQ(onDiverging.height.start + onDiverging.height.change + onStraight.height.start +
                        onStraight.height.change,
                    0.0f);
    // The common leg keeps its height.
    EXPECT_FLOAT_EQ(onTrunk.height.start, 0.0f);
    a.ClearChildren();
    b.ClearChildren();
    c.ClearChildren();
    f.w.stitched.Update();
}

TEST(SplineMeshTests, EndCapsOnlyWhereTheTrackChangesSpec)
{
    std::string config = kSplineTrack;
    config += R"(endcap-prev
{
  mesh-length 2
  track-lod-tree
  {
    mesh "near"
  }
}
)";
    SplineFixture f(config);
    const uint32_t a = f.w.Vertex(0, 0), b = f.w.Vertex(20, 0), c = f.w.Vertex(40, 0);
    TrackStretch& first = f.w.Connect(a, b);
    TrackStretch& second = f.w.Connect(b, c);
    // Both stretches carry the spec's own KUID, so at b the track goes on with the same spec and
    // no cap belongs there.
    first.SetTrackAsset(KUID(1000, 1, 0));
    second.SetTrackAsset(KUID(1000, 1, 0));
    TrackMeshNode atEnd, inside;
    // A cap before the stretch has a negative start, while the track's own copies begin at 0 or
    // later, so the sign alone tells them apart.
    const auto caps = [](const TrackMeshNode& root) {
        int n = 0;
        for (auto& child : root.Children())
            if (auto* m = dynamic_cast<SplineSpec29Mesh*>(child.get()); m && m->GetParams().start < 0.0f)
                ++n;
        return n;
    };
    f.Place(first, atEnd);
    f.Place(second, inside);
    EXPECT_EQ(caps(atEnd), 1);  // nothing before the first stretch
    EXPECT_EQ(caps(inside), 0); // the same spec continues before the second
}
