/*
 * Checks how switch blades and the stretcher bar between them are shaped to fit a junction, and
 * how they move when the switch is thrown. The geometry tests fill in records by hand, let the
 * build functions reshape a private mesh copy in place, and read its vertices back. The movement
 * tests take their records from a real turnout's junction geometry, build a blade set from them
 * and drive it through the world's time updaters. Those tests install a static geometry maker on
 * TrackVertex before asking for the junction geometry, and clear it as their last step.
 */
#include "junction/JunctionBlades.h"
#include "specs/SplineSpec29.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The order in the mesh table matters: the tests ask for handle 0 as the blade and handle 1 as the
// bar.
const char* const kBladeTrack = R"(kind "track"
holvar-build 3.9
mesh-table
{
  blade
  {
    mesh "blade.im"
  }
  bar
  {
    mesh "bar.im"
  }
}
track
{
  mesh-length 1
  track-lod-tree
  {
    mesh "blade"
  }
}
)";

std::unique_ptr<TrackJunctionGeometryRecord> BladeTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    // Every stretch gets the same dimensions, the ones the tests also pass to the blade set, so
    // records and expected values rest on one set of figures.
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

// The positions of a mesh's vertices in order.
std::vector<Zel::Vector3> MeshPoints(const HolvarIndexedMeshDefinition& mesh)
{
    std::vector<Zel::Vector3> out;
    for (uint32_t i = 0; i < mesh.GetChunkCount(); ++i) {
        const MeshChunkData* c = mesh.GetChunk(i);
        // The position's place within a vertex comes from the declaration, so the helper works for
        // other interleaved layouts too; chunks are appended one after another.
        const int32_t offset = c->GetVertexDecl()->FindElementOffset(VIT_Position);
        for (uint32_t v = 0; v < c->GetVertexCount(); ++v) {
            float p[3];
            std::memcpy(p, c->GetVertexBytes() + size_t(v) * c->GetStride() + size_t(offset), sizeof p);
            out.push_back(Zel::Vector3{p[0], p[1], p[2]});
        }
    }
    return out;
}

// Records what the blade view is told.
struct RecordingView : TrackMeshBladeView
{
    void ShowPart(const TrackMeshAnimatedPart&) override { ++shown; }
    void PartFrameChanged(const TrackMeshAnimatedPart&) override { ++moved; }
    void RemovePart(const TrackMeshAnimatedPart&) override { ++removed; }
    int shown = 0;
    int moved = 0;
    int removed = 0;
};

struct BladeFixture
{
    // Declared first and so destroyed last: the services outlive the file accessor and the spec.
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    std::unique_ptr<SplineSpec29> spec;
    BladeFixture()
    {
        services.meshes["blade.im"] = MeshTestStrip(4.0f, 0.07f, 4, "blade");
        services.meshes["bar.im"] = MeshTestStrip(0.1f, 1.0f, 1, "bar");
        files->Add("blade.im");
        files->Add("bar.im");
        spec = std::make_unique<SplineSpec29>(KUID(1000, 7, 0), files.Get(), MeshTestConfig(kBladeTrack));
        spec->Init();
    }
    // The build functions overwrite the vertices of the mesh they are given, so each build that is
    // measured needs a fresh copy; a second build on the same mesh would start from points already
    // moved.
    CXAutoReference<HolvarIndexedMeshDefinition> Copy(uint32_t index)
    {
        auto* resource = dynamic_cast<MeshResource*>(spec->GetMeshResourceHandle(index).GetResource());
        return CopyJunctionPartMesh(*resource->GetLOD(0));
    }
};

} // namespace

// The 4 m mesh is fitted to a 5 m record in two pieces. Its last 1 m, the taper, is stretched over
// the 2 m between the start and the full-width point; the other 3 m cover the remaining 3 m
// unscaled. The row at -3 therefore stays there, while the row at -4 lands at -5.
TEST(JunctionBladesTests, ABladeMapsItsTaperOntoTheStartAndTheRestOntoItsEnd)
{
    BladeFixture f;
    Turnout t;
    const TrackDimensions dims = JunctionTestDims();
    JunctionBladeRecord record;
    record.side = 1;
    record.spline = t.straight->GetCachedSpline();
    record.start = 0.0f;
    record.end = 5.0f;
    record.fullWidthDistance = 2.0f;
    JunctionBladeConfig config;
    config.bladeLength = 4.0f;
    config.railWidth = dims.railWidth;
    config.taperLength = 1.0f; // a quarter of the blade
    CXAutoReference<HolvarIndexedMeshDefinition> mesh = f.Copy(0);
    ASSERT_TRUE(mesh);
    Zel::Vector3 position;
    Zel::Quaternion orientation;
    JunctionPartBounds bounds;
    ASSERT_TRUE(BuildBladeGeometry(dims, 0, 0, config, record, nullptr, *mesh, position, orientation, &bounds));
    // Distance from the track's centre line to the middle of a rail: half the gauge plus half the
    // rail's width.
    const float e = dims.railWidth * 0.5f + dims.halfGauge;
    EXPECT_NEAR(position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(position.y, -e, 1e-4f) << "side 1 lies along +s: to the right of +x";
    // The orientation is the identity, so the turn from mesh axes to track axes has to be in the
    // vertices themselves.
    EXPECT_EQ(orientation.w, 1.0f);
    const std::vector<Zel::Vector3> points = MeshPoints(*mesh);
    ASSERT_EQ(points.size(), 10u);
    // Rows at y = 0, -1, -2, -3, -4: the end, then the full-width point at
    // -3 and the start at the tip.
    const float along[5] = {0.0f, -1.0f, -2.0f, -3.0f, -5.0f};
    for (int r = 0; r < 5; ++r)
        for (int s = 0; s < 2; ++s) {
            // Each row has two vertices, 0.035 m either side of the middle. The mesh's length now
            // runs along x, which makes its former x the negated y.
            const Zel::Vector3& p = points[size_t(r * 2 + s)];
            EXPECT_NEAR(p.x, along[r], 1e-3f) << r;
            const float x = s ? -0.035f : 0.035f;
            EXPECT_NEAR(p.y, -x, 1e-3f) << r;
            EXPECT_NEAR(p.z, 0.1f, 1e-4f);
        }
    // Bounds are relative to the returned position: the blade's origin is at x = 5, so its tip at
    // the record's start is close to -5.
    EXPECT_LT(bounds.minimum.x, -4.9f);
    EXPECT_NEAR(bounds.maximum.z - bounds.minimum.z, 0.3f, 1e-4f);

    // Side 0 lies the same distance the other way.
    record.side = 0;
    CXAutoReference<HolvarIndexedMeshDefinition> other = f.Copy(0);
    ASSERT_TRUE(BuildBladeGeometry(dims, 0, 0, config, record, nullptr, *other, position, orientation));
    EXPECT_NEAR(position.y, e, 1e-4f);
    // Without a spline there is no blade.
    JunctionBladeRecord none;
    EXPECT_FALSE(BuildBladeGeometry(dims, 0, 0, config, none, nullptr, *other, position, orientation));
}

TEST(JunctionBladesTests, TheTaperIsPlanedToTheStockRailUnlessBanked)
{
    BladeFixture f;
    Turnout t;
    const TrackDimensions dims = JunctionTestDims();
    JunctionBladeRecord record;
    record.side = 1;
    record.spline = t.straight->GetCachedSpline();
    // This second spline is what the taper is planed against. The test above leaves it unset and
    // gets its full width everywhere.
    record.otherSpline = t.straight->GetCachedSpline();
    record.end = 5.0f;
    record.fullWidthDistance = 2.0f;
    JunctionBladeConfig config;
    config.bladeLength = 4.0f;
    config.railWidth = dims.railWidth;
    config.taperLength = 1.0f;
    Zel::Vector3 b;
    Zel::Quaternion q;
    CXAutoReference<HolvarIndexedMeshDefinition> planed = f.Copy(0);
    ASSERT_TRUE(BuildBladeGeometry(dims, 0, 0, config, record, nullptr, *planed, b, q));
    const std::vector<Zel::Vector3> points = MeshPoints(*planed);
    // The stock rail's gauge line lies at y = -halfGauge; the blade's side
    // of it is y >= -halfGauge.
    for (size_t i = 0; i < points.size(); ++i) {
        const float y = points[i].y + b.y;
        // Two vertices a row, so index 6 begins the row at -3, where the taper starts.
        if (i >= 6) { // the taper's rows
            EXPECT_GE(y, -dims.halfGauge - 1e-4f) << i;
        }
    }
    // Unplaned, this vertex would lie at the same y as vertex 0 in the next check, half a rail and
    // 0.035 m outside the gauge line.
    EXPECT_NEAR(points[6].y + b.y, -dims.halfGauge, 1e-4f) << "the outer edge planed onto the gauge line";
    EXPECT_NEAR(points[0].y + b.y, -(dims.halfGauge + dims.railWidth * 0.5f) - 0.035f, 1e-4f) << "beyond the taper: unplaned";

    JunctionBankProfile bank;
    bank.degree = LinearRamp{1.0f, 0.0f};
    bank.limit = LinearRamp{1.0f, 0.0f};
    bank.curvature = LinearRamp{0.01f, 0.0f};
    CXAutoReference<HolvarIndexedMeshDefinition> banked = f.Copy(0);
    // Apart from the fresh mesh copy, only the bank profile differs from the build above, so the
    // missing cut is due to it alone.
    ASSERT_TRUE(BuildBladeGeometry(dims, 0, 0, config, record, &bank, *banked, b, q));
    EXPECT_LT(MeshPoints(*banked)[6].y + b.y, -dims.halfGauge - 0.01f) << "a banked blade is not planed";
}

TEST(JunctionBladesTests, TheStretcherSpansTheGapBetweenTheThrownBlades)
{
    BladeFixture f;
    Turnout t;
    const TrackDimensions dims = JunctionTestDims();
    JunctionBladeRecord b0, b1;
    b0.maxPosition = b1.maxPosition = 1.0f;
    b0.end = b1.end = 5.0f;
    // The second blade record gets no spline, and the build is still expected to succeed: the
    // first blade's and the bar's are enough here.
    b0.spline = t.straight->GetCachedSpline();
    JunctionStretcherRecord bar;
    bar.position = 0.1f;
    bar.spline = t.straight->GetCachedSpline();
    JunctionStretcherConfig config;
    config.length = 0.1f;
    config.width = 1.0f;
    JunctionBladeConfig blade;
    blade.smallestWidth = 0.01f;
    CXAutoReference<HolvarIndexedMeshDefinition> mesh = f.Copy(1);
    Zel::Vector3 position;
    Zel::Quaternion orientation;
    ASSERT_TRUE(BuildStretcherGeometry(dims, 0, 0, config, bar, blade, b0, b1, nullptr, *mesh, position, orientation));
    // A blade is taken as a lever turning about its end: the bar sits 0.1 m along a 5 m blade,
    // leaving an arm of 4.9 m and a sideways offset of about 0.214 m.
    const float o = std::sin(0.0436332f) * 4.9f;
    EXPECT_NEAR(o, 0.2137f, 1e-4f);
    EXPECT_NEAR(position.x, 0.2f, 1e-4f);
    EXPECT_NEAR(position.y, o, 1e-4f);
    const std::vector<Zel::Vector3> points = MeshPoints(*mesh);
    // The mesh is 1 m wide, so its edge at 0.5 is scaled by the gap itself: twice what is left of
    // the half gauge after the blade's smallest width and the offset.
    EXPECT_NEAR(points[0].x, 0.5f * 2.0f * (dims.halfGauge - 0.01f - o), 1e-4f);
    // Turned from +y to the first blade's leg (+x): a quarter turn clockwise.
    EXPECT_NEAR(orientation.ToEuler().z, -1.5707963f, 1e-3f);
    // As with a blade, a record without a spline makes the build fail.
    JunctionStretcherRecord none;
    EXPECT_FALSE(BuildStretcherGeometry(dims, 0, 0, config, none, blade, b0, b1, nullptr, *mesh, position, orientation));
}

TEST(JunctionBladesTests, ThrowingTheSwitchSwingsEachBladeOverItsThrowAtItsRate)
{
    BladeFixture f;
    Turnout t;
    TrackVertex::SetJunctionGeometryMaker(BladeTestMaker);
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->GetBladeState(), kJunctionDone);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBladeConfig right, left;
    right.mesh = left.mesh = f.spec->GetMeshResourceHandle(0);
    right.bladeLength = left.bladeLength = 4.0f;
    right.railWidth = left.railWidth = dims.railWidth;
    right.taperLength = left.taperLength = 1.0f;
    right.frameCount = left.frameCount = 11;
    JunctionStretcherConfig bar;
    bar.mesh = f.spec->GetMeshResourceHandle(1);
    bar.length = 0.1f;
    bar.width = 1.0f;
    bar.frameCount = 21;
    const JunctionBladeConfig* configs[2] = {&right, &left};
    // These are passed in the junction's order, but the set sorts them by side: its blade 0 turns
    // out to be the junction's blade 1.
    const JunctionBladeRecord* records[2] = {&j->GetBlade(0), &j->GetBlade(1)};
    const JunctionBankProfile* profiles[2] = {nullptr, nullptr};
    RecordingView view;
    {
        // The inner scope ends the set's life while the view and the world still exist, so the
        // removals can be counted afterwards.
        JunctionBladeSet set(&t.w.world);
        ASSERT_TRUE(set.Build(0, 0, configs, records, profiles, bar, j->GetStretcher(), nullptr, dims));
        const float max0 = set.GetBladeMax(0), max1 = set.GetBladeMax(1);
        EXPECT_EQ(max0, j->GetBlade(1).maxPosition) << "blade 0 is the record of side 0";
        const float lengths = ((j->GetBlade(0).end - j->GetBlade(0).start) + (j->GetBlade(1).end - j->GetBlade(1).start)) * 0.5f;
        const float rate = 4.0f / lengths;
        EXPECT_NEAR(set.GetBladeRate(), rate, 1e-5f);
        // 21 and 11 are the frame counts of bar and blades. The ratio ties the bar's speed to the
        // blades', since it has its own number of frames and its own throw.
        EXPECT_NEAR(set.GetStretcherRate(), 21.0f * set.GetStretcherMax() / (11.0f * max0) * rate, 1e-5f);
        set.ShowIn(&view);
        // Two blades and the stretcher, which is also part 2 in the position queries below.
        EXPECT_EQ(view.shown, 3);

        ASSERT_EQ(t.V().GetDirection(), 0);
        set.Initialise(0, &t.w.cel, t.vertex);
        // Initialise puts the parts straight at their places for direction 0, one blade fully
        // thrown and the other at rest, without running any animation.
        EXPECT_NEAR(set.GetPosition(0), max0, 1e-5f);
        EXPECT_EQ(set.GetPosition(1), 0.0f);
        // Steady in its direction: nothing moves.
        t.w.world.RunTimeUpdaters(0.5f);
        EXPECT_NEAR(set.GetPosition(0), max0, 1e-5f);
        EXPECT_EQ(set.GetPosition(1), 0.0f);
        EXPECT_NEAR(set.GetPosition(2), set.GetStretcherMax(), 1e-5f);
        const int moved = view.moved;

        // Thrown to 2: blade 0 comes down and blade 1 goes up at the rate.
        t.V().ToggleSetting();
        ASSERT_EQ(t.V().GetDirection(), 2);
        // Seconds blade 0 needs for its whole throw. Nine of ten equal steps must leave it a tenth
        // of the way from rest, and blade 1 nine tenths up unless its own throw is shorter.
        const float full = max0 / rate;
        const int steps = 10;
        for (int i = 0; i < steps - 1; ++i)
            t.w.world.RunTimeUpdaters(full / float(steps));
        EXPECT_GT(set.GetPosition(0), 0.0f);
        EXPECT_NEAR(set.GetPosition(0), max0 / float(steps), 0.011f);
        EXPECT_NEAR(set.GetPosition(1), std::fmin(max1, max0 * float(steps - 1) / float(steps)), 0.011f);
        // The extra one percent covers rounding in the summed steps. It overshoots zero slightly,
        // so the exact 0 also shows that the position is clamped.
        t.w.world.RunTimeUpdaters(full / float(steps) * 1.01f);
        EXPECT_EQ(set.GetPosition(0), 0.0f) << "down in max / rate seconds";
        // A step far longer than the throw must still stop at the limits: blade 1 at its maximum,
        // the bar at 0.
        t.w.world.RunTimeUpdaters(1000.0f);
        EXPECT_NEAR(set.GetPosition(1), max1, 0.05f) << "held at its throw";
        EXPECT_EQ(set.GetPosition(2), 0.0f);
        EXPECT_GT(view.moved, moved);
        // A step of 0 moves nothing.
        const float held = set.GetPosition(1);
        t.w.world.RunTimeUpdaters(0.0f);
        EXPECT_EQ(set.GetPosition(1), held);
    }
    EXPECT_EQ(view.removed, 3);
    // The set's updater left with it.
    t.w.world.RunTimeUpdaters(1.0f);
    // The maker is static and would otherwise carry over into later tests.
    TrackVertex::SetJunctionGeometryMaker(nullptr);
}

TEST(JunctionBladesTests, OneFrameAnimationsAndVanishedVerticesMoveNothing)
{
    BladeFixture f;
    Turnout t;
    TrackVertex::SetJunctionGeometryMaker(BladeTestMaker);
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBladeConfig blade;
    blade.mesh = f.spec->GetMeshResourceHandle(0);
    blade.bladeLength = 4.0f;
    blade.railWidth = dims.railWidth;
    blade.taperLength = 1.0f;
    blade.frameCount = 1;
    JunctionStretcherConfig bar;
    bar.mesh = f.spec->GetMeshResourceHandle(1);
    bar.length = 0.1f;
    bar.width = 1.0f;
    bar.frameCount = 1;
    const JunctionBladeConfig* configs[2] = {&blade, &blade};
    const JunctionBladeRecord* records[2] = {&j->GetBlade(0), &j->GetBlade(1)};
    const JunctionBankProfile* profiles[2] = {nullptr, nullptr};
    JunctionBladeSet still(&t.w.world);
    ASSERT_TRUE(still.Build(0, 0, configs, records, profiles, bar, j->GetStretcher(), nullptr, dims));
    // A new turnout stands at 0, as the test above asserts, while the set is started for 2. With
    // several frames blade 0 would now travel to its throw; with one frame it has nowhere to go.
    still.Initialise(2, &t.w.cel, t.vertex);
    t.w.world.RunTimeUpdaters(5.0f);
    EXPECT_EQ(still.GetPosition(0), 0.0f);
    EXPECT_EQ(still.GetPosition(1), 0.0f);

    // A missing mesh fails the build.
    JunctionBladeConfig missing = blade;
    // Only one of the two blades lacks its mesh, and that is enough to fail the whole set.
    missing.mesh = ResourceHandle();
    const JunctionBladeConfig* bad[2] = {&missing, &blade};
    JunctionBladeSet broken(&t.w.world);
    EXPECT_FALSE(broken.Build(0, 0, bad, records, profiles, bar, j->GetStretcher(), nullptr, dims));

    // The vertex goes: the updater stops and leaves the world's list.
    blade.frameCount = 11;
    bar.frameCount = 11;
    JunctionBladeSet live(&t.w.world);
    ASSERT_TRUE(live.Build(0, 0, configs, records, profiles, bar, j->GetStretcher(), nullptr, dims));
    live.Initialise(0, &t.w.cel, t.vertex);
    // Started for direction 0, blade 0 stands at its full throw, so a fall back to 0 after the
    // deletion would show.
    const float before = live.GetPosition(0);
    t.w.cel.DeleteTrackVertex(t.vertex);
    t.w.world.RunTimeUpdaters(5.0f);
    EXPECT_EQ(live.GetPosition(0), before);
    TrackVertex::SetJunctionGeometryMaker(nullptr);
}
