/*
 * Builds track specs from short configuration texts, lays them along stretches in a small test
 * world and checks the objects that result. Specs are constructed, then initialised with Init, and
 * only then read or handed to BuildLegacyTrackObjects, which hangs its objects under a root node.
 * Plain specs give one reducing object per group of segments, while a spec that reports itself
 * chunky gives one object with swept ballast and rails. Requests are looked up in the world's
 * stitched meshes, and where placed geometry is measured, Update runs first. The root's children
 * are cleared while spec and world still live.
 */
#include "interface/VertexDecl.h"
#include "requests/StitchedMeshRequestVertexBuffer.h"
#include "specs/TrackSpec.h"
#include "trackobjects/TrackMeshObject.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The extra text is appended straight after the "width" line, so it has to consist of whole lines
// ending in a newline. Init has already run on the spec that comes back, so its getters can be
// read at once.
std::unique_ptr<TrackSpec> LegacySpec(MeshTestAccessor& files, const std::string& extra)
{
    auto spec = std::make_unique<TrackSpec>(
        KUID(1000, 3, 0), &files, MeshTestConfig("kind \"track\"\nholvar-build 2.4\nlength 10\nwidth 3\n" + extra));
    spec->Init();
    return spec;
}

} // namespace

TEST(LegacyTrackTests, TheTrackTagsAndTheirLimits)
{
    // Declared first so that it is destroyed last, after the files and the specs made below.
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // The count is held between 1 and 4: 0 is raised to 1, 5 is lowered to 4, and -1 ends at the
    // upper limit, not the lower one.
    const struct
    {
        const char* repeats;
        uint64_t expected;
    } repeats[] = {{"0", 1}, {"1", 1}, {"4", 4}, {"5", 4}, {"-1", 4}};
    for (const auto& c : repeats)
        EXPECT_EQ(LegacySpec(*files, std::string("repeats ") + c.repeats + "\n")->GetRepeats(), c.expected)
            << c.repeats;
    // Without "length" a configuration would have segments of no length: 10 m.
    auto spec = std::make_unique<TrackSpec>(KUID(1000, 3, 0), files.Get(), MeshTestConfig("kind \"track\"\nwidth 3\n"));
    spec->Init();
    EXPECT_EQ(spec->GetLength(), 10.0f);
    EXPECT_FALSE(LegacySpec(*files, "")->DontFlipTerminator());
    // The presence of the tag counts, not its value: even 0 turns the flag on, and leaving the tag
    // out is what keeps it off.
    EXPECT_TRUE(LegacySpec(*files, "dontflipterminator 0\n")->DontFlipTerminator());
    auto pieces = LegacySpec(*files, "initiator \"StartPiece\"\n");
    // A bare piece name is lowercased and used for both folder and file. An entry of the same name
    // in the mesh-table takes precedence, as the next case shows, and its path keeps its capitals.
    EXPECT_STREQ(pieces->GetInitiatorPath().Text(), "startpiece/startpiece.im");
    auto table = LegacySpec(
        *files, "initiator \"StartPiece\"\nmesh-table\n{\n  initiator\n  {\n    mesh \"Other/Start.IM\"\n  }\n}\n");
    EXPECT_STREQ(table->GetInitiatorPath().Text(), "Other/Start.IM");
    EXPECT_FLOAT_EQ(spec->colour[1], 0.4f);
}

TEST(LegacyTrackTests, AStretchIsCutIntoSegmentsGroupedByRepeats)
{
    MeshTestServices services;
    services.meshes["track.im"] = MeshTestStrip(10.0f, 3.0f, 2, "track");
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    files->Add("track.im");
    // Segments are stretched to fill the track exactly. With a length of 10, 25 m becomes two
    // segments of 12.5 m, scale 1.25, and 5 m still gets one segment at scale 0.5. Ten segments
    // with repeats 4 fall into groups of 4, 4 and 2, the last taking the remainder; without the
    // tag each segment is a group of its own.
    const struct
    {
        float length;
        const char* extra;
        std::vector<uint64_t> groups;
        float scale;
    } cases[] = {
        {100.0f, "repeats 4\n", {4, 4, 2}, 1.0f},
        {25.0f, "repeats 4\n", {2}, 1.25f},
        {100.0f, "", std::vector<uint64_t>(10, 1), 1.0f},
        {5.0f, "repeats 2\n", {1}, 0.5f},
    };
    for (const auto& c : cases) {
        MeshTestWorld w;
        auto spec = std::make_unique<TrackSpec>(
            KUID(1000, 3, 0), files.Get(),
            MeshTestConfig(std::string("kind \"track\"\nholvar-build 2.4\nasset-filename \"track\"\nlength 10\n") +
                           c.extra));
        spec->Init();
        TrackStretch& s = w.Connect(w.Vertex(0, 0), w.Vertex(c.length, 0));
        TrackMeshNode root;
        BuildLegacyTrackObjects(*spec, s, root);
        ASSERT_EQ(root.Children().size(), c.groups.size()) << c.length << c.extra;
        float x = 0.0f;
        for (size_t i = 0; i < c.groups.size(); ++i) {
            auto* object = dynamic_cast<ReducingTrackObject*>(root.Children()[i].get());
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetCount(), c.groups[i]);
            EXPECT_NEAR(object->GetStartPoint().x, x, 1e-3f);
            // Each group must start where the one before it ended. For 100 m with repeats 4 the
            // ends fall at 40, 80 and 100; for 25 m the single group ends at 2 * 10 * 1.25 = 25.
            x += float(c.groups[i]) * 10.0f * c.scale;
            EXPECT_NEAR(object->GetEndPoint().x, x, 1e-3f);
            // The meshes run along their own y axis, so the fit to the track's length shows up in
            // the y scale.
            EXPECT_FLOAT_EQ(object->Segment(0).GetScale().y, c.scale);
            // Each segment part sits at its segment's start, shown.
            EXPECT_NE(object->Segment(0).GetRequest(), 0u);
        }
        // Locals are destroyed in reverse order, so the spec would go before the world. Clearing
        // the objects and updating here lets the stitched meshes run once without them while both
        // still exist.
        root.ClearChildren();
        w.stitched.Update();
    }
}

TEST(LegacyTrackTests, AChunkyStretchSweepsItsProfile)
{
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // No mesh is registered for this spec: the geometry checked below comes from the seven profile
    // numbers and the stretch.
    const std::string config = "kind \"track\"\nholvar-build 2.4\nlength 10\nchunky_mesh \"chunky\"\nchunky_info "
                               "0,2.5,1.5,0.3,0.8,0.45,0.72\n";
    auto spec = std::make_unique<ChunkyTrackSpec>(KUID(1000, 4, 0), files.Get(), MeshTestConfig(config));
    spec->Init();
    ASSERT_TRUE(spec->IsChunky());
    // The rails' top corners lean outwards and inwards.
    EXPECT_NEAR(spec->GetNormal(6).s, 0.447214f, 1e-6f);
    EXPECT_NEAR(spec->GetNormal(6).z, 0.894427f, 1e-6f);
    EXPECT_NEAR(spec->GetNormal(7).s, -0.447214f, 1e-6f);

    MeshTestWorld w;
    TrackStretch& s = w.Connect(w.Vertex(0, 0), w.Vertex(100, 0));
    TrackMeshNode root;
    BuildLegacyTrackObjects(*spec, s, root);
    ASSERT_EQ(root.Children().size(), 1u);
    auto* object = dynamic_cast<ChunkyTrackObject*>(root.Children()[0].get());
    ASSERT_NE(object, nullptr);
    auto* ballast = dynamic_cast<StitchedMeshRequestVertexBuffer*>(w.stitched.Find(object->ballastHandle));
    auto* rails = dynamic_cast<StitchedMeshRequestVertexBuffer*>(w.stitched.Find(object->railHandle));
    ASSERT_NE(ballast, nullptr);
    ASSERT_NE(rails, nullptr);
    // The number of samples along the track is derived from the ballast, which has 5 points per
    // sample. Integer division drops a remainder, so the next check makes sure there was none.
    const uint64_t samples = ballast->GetVertexCount(0) / 5;
    EXPECT_EQ(ballast->GetVertexCount(0), samples * 5);
    EXPECT_EQ(rails->GetVertexCount(0), samples * 8);
    // Consecutive samples are joined by quads of 6 indices. Five ballast points in one open strip
    // give 4 quads, so 24; eight rail points in two open strips give 6 quads, so 36.
    EXPECT_EQ(ballast->GetIndexCount(0), (samples - 1) * 24);
    EXPECT_EQ(rails->GetIndexCount(0), (samples - 1) * 36);
    // Straight track: a sample about every 20 m, both ends included.
    EXPECT_GE(samples, 6u);
    // 100 m in steps of 20 m is 5 intervals and so 6 samples; one more is accepted.
    EXPECT_LE(samples, 7u);
    // Texture v runs from 0 to exactly 10 (ten repeats of the 10 m length).
    const auto v = [&](uint64_t vertex) {
        float value;
        // A vertex takes 48 bytes and its v is the float in the last four, at offset 44. Both
        // numbers must follow the vertex layout if that changes. The bytes are copied out because
        // the buffer promises no float alignment.
        std::memcpy(&value, ballast->Vertices().data() + vertex * 48 + 44, 4);
        return value;
    };
    EXPECT_EQ(v(0), 0.0f);
    // The first vertex of the last sample. The comparison is exact, so v must not pick up rounding
    // error on its way along the track.
    EXPECT_EQ(v((samples - 1) * 5), 10.0f);
    root.ClearChildren();
}

TEST(LegacyTrackTests, ShortChunkyProfilesDrawAsPlainTrack)
{
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    auto spec = std::make_unique<ChunkyTrackSpec>(
        KUID(1000, 4, 0), files.Get(), MeshTestConfig("kind \"track\"\nchunky_mesh \"c\"\nchunky_info 0,2.5,1.5\n"));
    spec->Init();
    // Three numbers instead of seven are not enough for a profile. The class of a spec therefore
    // does not settle how it draws; IsChunky does, once Init has run.
    EXPECT_FALSE(spec->IsChunky());
}

namespace {

// The x range of a part's stitched geometry.
std::pair<float, float> LegacySpanX(const StitchedMeshStandIn& stitched, const TrackPart& part)
{
    // The limits start inverted, so a part without stitched positions returns 1e9 and -1e9 and
    // fails the comparisons instead of passing as a span at 0.
    float lo = 1e9f, hi = -1e9f;
    for (const Zel::Vector3& p : stitched.PositionsOf(part.GetRequest())) {
        lo = std::fmin(lo, p.x);
        hi = std::fmax(hi, p.x);
    }
    return {lo, hi};
}

// Where a point of a part's own frame lands, by its request's transform.
Zel::Vector3 LegacyPlace(const StitchedMeshStandIn& stitched, const TrackPart& part, const Zel::Vector3& v)
{
    Zel::Matrix4 m;
    // Without a transform the point is returned as it is, as if the transform were the identity.
    if (!stitched.Find(part.GetRequest())->GetTransform(0, m))
        return v;
    // Points are row vectors multiplied from the left, so the translation sits in row 3 of the
    // matrix.
    return Zel::Vector3{v.x * m.At(0, 0) + v.y * m.At(1, 0) + v.z * m.At(2, 0) + m.At(3, 0),
                        v.x * m.At(0, 1) + v.y * m.At(1, 1) + v.z * m.At(2, 1) + m.At(3, 1),
                        v.x * m.At(0, 2) + v.y * m.At(1, 2) + v.z * m.At(2, 2) + m.At(3, 2)};
}

} // namespace

TEST(LegacyTrackTests, EndPiecesCloseTheTrackAndDividersSeparateItsGroups)
{
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // Every piece a strip 1 m long along its own -y.
    for (const char* name : {"track.im", "start/start.im", "split/split.im", "stop/stop.im"}) {
        services.meshes[name] = MeshTestStrip(1.0f, 3.0f, 1, "piece");
        files->Add(name);
    }
    // The false case leaves the tag out instead of writing 0, since the tag's presence alone would
    // switch the flag on.
    for (const bool dontFlip : {false, true}) {
        MeshTestWorld w;
        auto spec = std::make_unique<TrackSpec>(
            KUID(1000, 3, 0), files.Get(),
            MeshTestConfig(
                std::string("kind \"track\"\nholvar-build 2.4\nasset-filename \"track\"\nlength 10\nrepeats 4\n"
                            "initiator \"start\"\ndivider \"split\"\nterminator \"stop\"\n") +
                (dontFlip ? "dontflipterminator 1\n" : "")));
        spec->Init();
        TrackStretch& s = w.Connect(w.Vertex(0, 0), w.Vertex(100, 0));
        TrackMeshNode root;
        BuildLegacyTrackObjects(*spec, s, root);
        w.stitched.Update();
        ASSERT_EQ(root.Children().size(), 3u);
        const char* const starts[3] = {"start/start.im", "split/split.im", "split/split.im"};
        for (size_t g = 0; g < 3; ++g) {
            auto* object = dynamic_cast<ReducingTrackObject*>(root.Children()[g].get());
            ASSERT_NE(object, nullptr);
            // The first group begins with the initiator, the others with a divider.
            ASSERT_NE(object->StartPiece().GetMeshResource(), nullptr) << g;
            EXPECT_STREQ(object->StartPiece().GetMeshResource()->GetSubPath().Text(), starts[g]) << g;
            // Laid like the group's first segment, from the group's start on.
            const auto span = LegacySpanX(w.stitched, object->StartPiece());
            // Ten segments in groups of 4, 4 and 2 start at 0, 40 and 80 m. The meshes are only 1
            // m long, so each piece covers the first metre of its group.
            EXPECT_NEAR(span.first, float(g) * 40.0f, 1e-3f) << g;
            EXPECT_NEAR(span.second, float(g) * 40.0f + 1.0f, 1e-3f) << g;
            const auto segment = LegacySpanX(w.stitched, object->Segment(0));
            EXPECT_NEAR(segment.first, span.first, 1e-3f) << g;
            // Only the last group, where the track ends, has a terminator.
            EXPECT_EQ(object->EndPiece().HasMesh(), g == 2) << g;
        }
        // The terminator turns about the track's end: back over the last
        // segment, or on beyond the end when it is not to be flipped.
        auto* last = dynamic_cast<ReducingTrackObject*>(root.Children()[2].get());
        // The cast needs no check of its own: the loop has already asserted that the third child
        // is of this type.
        const auto end = LegacySpanX(w.stitched, last->EndPiece());
        EXPECT_NEAR(end.first, dontFlip ? 100.0f : 99.0f, 1e-3f) << dontFlip;
        EXPECT_NEAR(end.second, dontFlip ? 101.0f : 100.0f, 1e-3f) << dontFlip;
        root.ClearChildren();
        w.stitched.Update();
    }
}

TEST(LegacyTrackTests, UprightSegmentsTiltAboutTheirPivotAndEndPiecesStayLevel)
{
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    for (const char* name : {"track.im", "start/start.im"}) {
        services.meshes[name] = MeshTestStrip(1.0f, 3.0f, 1, "piece");
        files->Add(name);
    }
    MeshTestWorld w;
    auto spec = std::make_unique<TrackSpec>(
        KUID(1000, 3, 0), files.Get(),
        MeshTestConfig("kind \"track\"\nholvar-build 2.4\nasset-filename \"track\"\nlength 10\nupright 0.5\n"
                       "initiator \"start\"\n"));
    spec->Init();
    // One in ten up.
    TrackStretch& s = w.Connect(w.Vertex(0, 0, 0), w.Vertex(20, 0, 2));
    TrackMeshNode root;
    BuildLegacyTrackObjects(*spec, s, root);
    w.stitched.Update();
    // The slope is about 20.1 m long, giving two segments, and without "repeats" each forms its
    // own group.
    ASSERT_EQ(root.Children().size(), 2u);
    auto* first = dynamic_cast<ReducingTrackObject*>(root.Children()[0].get());
    ASSERT_NE(first, nullptr);
    // The point 0.5 m above the segment's origin in its own frame lands 0.5 m
    // above the track at the segment's start ...
    const Zel::Vector3 pivot = LegacyPlace(w.stitched, first->Segment(0), Zel::Vector3{0.0f, 0.0f, 0.5f});
    EXPECT_NEAR(pivot.x, first->GetStartPoint().x, 1e-4f);
    EXPECT_NEAR(pivot.y, first->GetStartPoint().y, 1e-4f);
    EXPECT_NEAR(pivot.z, first->GetStartPoint().z + 0.5f, 1e-4f);
    // ... while the segment itself tilts with the slope: its far end, 1 m on, 0.1 m higher ...
    const Zel::Vector3 near = LegacyPlace(w.stitched, first->Segment(0), Zel::Vector3{0.0f, 0.0f, 0.0f});
    const Zel::Vector3 far = LegacyPlace(w.stitched, first->Segment(0), Zel::Vector3{0.0f, -1.0f, 0.0f});
    // Moving 1 m along a slope of one in ten rises 0.1/√1.01 = 0.0995 m. The tolerance leaves room
    // for the segment's slight stretch, about 1.005, which brings the rise to 0.1 m.
    EXPECT_NEAR(far.z - near.z, 0.0995f, 1e-3f);
    EXPECT_GT(far.x, near.x);
    // ... and the initiator stays level.
    const Zel::Vector3 startNear = LegacyPlace(w.stitched, first->StartPiece(), Zel::Vector3{0.0f, 0.0f, 0.0f});
    const Zel::Vector3 startFar = LegacyPlace(w.stitched, first->StartPiece(), Zel::Vector3{0.0f, -1.0f, 0.0f});
    EXPECT_NEAR(startFar.z, startNear.z, 1e-5f);
    // The piece keeps its own length as well: the segments' scale of about 1.005 would miss this
    // tolerance by far.
    EXPECT_NEAR(startFar.x - startNear.x, 1.0f, 1e-4f);
    root.ClearChildren();
    w.stitched.Update();
}

TEST(LegacyTrackTests, AStretchOfNoLengthDrawsNothing)
{
    MeshTestServices services;
    services.meshes["track.im"] = MeshTestStrip(10.0f, 3.0f, 2, "track");
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // The mesh is available, so an empty result for the plain track comes from the stretch's
    // length and not from a missing file.
    files->Add("track.im");
    const std::string plain = "kind \"track\"\nholvar-build 2.4\nasset-filename \"track\"\nlength 10\n";
    const std::string chunky =
        "kind \"track\"\nholvar-build 2.4\nchunky_mesh \"chunky\"\nchunky_info 0,2.5,1.5,0.3,0.8,0.45,0.72\n";
    for (const std::string& config : {plain, chunky}) {
        MeshTestWorld w;
        std::unique_ptr<TrackSpec> spec;
        // The same text decides the class, so the chunky configuration is tested with the spec
        // that can sweep a profile.
        if (config == chunky)
            spec = std::make_unique<ChunkyTrackSpec>(KUID(1000, 4, 0), files.Get(), MeshTestConfig(config));
        else
            spec = std::make_unique<TrackSpec>(KUID(1000, 3, 0), files.Get(), MeshTestConfig(config));
        spec->Init();
        // Two vertices in one place: a stretch of length 0.
        TrackStretch& s = w.Connect(w.Vertex(5, 5), w.Vertex(5, 5));
        EXPECT_LE(s.GetLength(), 0.01f);
        TrackMeshNode root;
        BuildLegacyTrackObjects(*spec, s, root);
        EXPECT_TRUE(root.Children().empty()) << config;
        EXPECT_TRUE(w.stitched.Buffers().empty()) << config;
        w.stitched.Update();
    }
}
