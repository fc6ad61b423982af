/*
 * Checks how vertices, stretches and bridges in a WorldCel use the asset marks they read through a
 * TrackSpecLookup: the cached track flag, raised and held vertices, bridge modes, carried tracks,
 * compatibility rules and cached tunnel answers. An in-memory lookup takes the place of asset
 * data, so a test decides what resolves by filling a map. The usual path is to give a cel the
 * lookup, link stretches or attach a bridge's track entries, then read the resulting flags. The
 * cel gets the lookup by pointer, so the lookup is declared first and outlives it. Two tests also
 * save, reload and save again to compare the bytes.
 */
#include "TrackTestSupport.h"

#include "graph/GroundVertexRect.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Specs by asset; anything else does not resolve.
class FakeSpecs : public TrackSpecLookup
{
public:
    // On a miss marks is left as the caller had it; only the return value tells that nothing was
    // found.
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        // Hits and misses both count, and so do the lookups made through IsTrackCompatible. The
        // caching test compares this number before and after a question to see whether the spec
        // was read again.
        ++asked;
        const auto it = specs.find(kuid);
        if (it == specs.end())
            return false;
        marks = it->second;
        return true;
    }
    // Tracks join within one gauge group; an asset without one joins none.
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override
    {
        TrackSpecMarks ma, mb;
        // Both assets must resolve and be marked as track. The road mark is not looked at, so
        // kTramway, which has both marks, passes here.
        if (!FindTrackSpec(a, ma) || !FindTrackSpec(b, mb) || !ma.isTrack || !mb.isTrack)
            return false;
        const auto ga = gauge.find(a), gb = gauge.find(b);
        // Group numbers only have to be equal. An asset with no entry fails even against itself:
        // where a test leaves gauge empty, kRail against kRail gives false.
        return ga != gauge.end() && gb != gauge.end() && ga->second == gb->second;
    }
    std::map<KUID, TrackSpecMarks> specs;
    // Group number by asset. Only AddCompatibilitySpecs fills it; the other tests leave it empty.
    std::map<KUID, int> gauge;
    // Mutable because the lookup methods are const and still have to count.
    mutable int asked = 0;
};

const KUID kRail(88, 100, 0);
const KUID kRoad(88, 200, 0);
// Normally left out of the specs so that it does not resolve. Two tests give it a spec on purpose,
// to see what changes when an asset becomes available or a stretch switches to it.
const KUID kMissing(88, 999, 0);
const KUID kBridge(88, 300, 0);
// The asset Bridge() lists for its carried tracks. It differs from kRail, so a track laid as kRail
// visibly changes asset when a bridge takes it over.
const KUID kCarried(88, 301, 0);

TrackSpecMarks Track(bool isTrack)
{
    TrackSpecMarks m;
    m.isTrack = isTrack;
    // Exactly one of the two marks is set. An asset that is both has to set isRoad afterwards, as
    // the tramway spec does.
    m.isRoad = !isTrack;
    return m;
}

TrackSpecMarks Bridge(bool tunnel, bool raised, size_t tracks)
{
    TrackSpecMarks m;
    m.bridge = true;
    m.tunnelLike = tunnel;
    m.raisedStructure = raised;
    // Each part has offset 0, while Viaduct lays its tracks at 5 and -5 and still attaches them:
    // for attaching, these tests vary only the number of parts. With tracks at 0 the spec is a
    // bridge that lists none.
    m.bridgeTracks.assign(tracks, TrackSpecPart{0.0f, kCarried});
    return m;
}

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& out)
{
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// A stretch of the asset from a new vertex at (x, 0) to the vertex v.
uint32_t StretchTo(WorldCel& cel, uint32_t v, float x, const KUID& kuid, int* linked = nullptr)
{
    const uint32_t s = cel.NewTrackStretch(0);
    // The asset is set before either end is linked, because linking at a vertex reads the
    // stretch's spec to fill the vertex's track flag.
    cel.GetTrackStretch(s)->SetTrackAsset(kuid);
    const uint32_t far = cel.NewTrackVertex(At(x, 0));
    cel.GetTrackVertex(far)->AddLink(int32_t(s));
    // Gives 0 when linked and -1 when the vertex is full. In the second case the stretch stays in
    // the cel, linked at its far end only, and its id is still returned.
    const int r = cel.GetTrackVertex(v)->AddLink(int32_t(s));
    if (linked)
        *linked = r;
    return s;
}

// A bridge from (0,0) to (100,0) carrying two tracks 5 m to either side,
// each with an approach stretch at its start.
struct Viaduct
{
    // Must stay above cel, which holds a pointer to it: members are destroyed in reverse order, so
    // the lookup is still there while the cel goes.
    FakeSpecs specs;
    WorldCel cel;
    uint32_t start = 0, end = 0, bridge = 0;
    std::vector<TrackBridge::TrackEntry> entries;
    // Runs parallel to entries: approaches[i] ends at entries[i].startVertex.
    std::vector<uint32_t> approaches;
    // Builds the whole layout but does not attach the entries. Tests call AttachTrackEntries
    // themselves, so they can look at the state before it or change the specs first.
    explicit Viaduct(const TrackSpecMarks& spec)
    {
        specs.specs[kRail] = Track(true);
        specs.specs[kCarried] = Track(true);
        specs.specs[kBridge] = spec;
        cel.SetTrackSpecLookup(&specs);
        start = cel.NewTrackVertex(At(0, 0));
        end = cel.NewTrackVertex(At(100, 0));
        bridge = cel.NewTrackBridge(0);
        cel.GetTrackVertex(start)->AddLink(int32_t(bridge));
        cel.GetTrackVertex(end)->AddLink(int32_t(bridge));
        B().SetTrackAsset(kBridge);
        // The first round, with side 5, lays a track from (0,5) to (100,5) and an approach from
        // (-50,5) that shares the vertex at (0,5). The second does the same at -5.
        for (float side : {5.0f, -5.0f}) {
            const uint32_t a = cel.NewTrackVertex(At(0, side)), b = cel.NewTrackVertex(At(100, side));
            const uint32_t s = cel.Connect(a, b);
            cel.GetTrackStretch(s)->SetTrackAsset(kRail);
            // A copy is kept here so that tests can find the vertices and the stretch by id after
            // the bridge has its own entry.
            entries.push_back(TrackBridge::TrackEntry{int32_t(a), int32_t(b), int32_t(s)});
            B().AddTrackEntry(entries.back());
            const uint32_t approach = cel.Connect(cel.NewTrackVertex(At(-50, side)), a);
            cel.GetTrackStretch(approach)->SetTrackAsset(kRail);
            approaches.push_back(approach);
        }
    }
    // Looks the bridge up by id on each call. The cast holds because the id came from
    // NewTrackBridge.
    TrackBridge& B() { return *dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridge)); }
    TrackStretch& S(int32_t id) { return *cel.GetTrackStretch(uint32_t(id)); }
    TrackVertex& V(int32_t id) { return *cel.GetTrackVertex(uint32_t(id)); }
};

// Ground at 7 everywhere. The layouts are built at height 0, so a vertex that followed the ground
// reads 7 and one that kept its height reads 0.
class FlatGround : public TrackGround
{
public:
    bool GetHeightAt(const WorldCoordinate&, float& height) const override
    {
        height = 7.0f;
        return true;
    }
};

} // namespace

TEST(TrackSpecTests, LinkingCachesTheIsTrackFlagOfAResolvingSpec)
{
    // Each row links stretches of these assets in turn at one vertex.
    const struct
    {
        std::vector<KUID> assets;
        uint8_t cache;
        bool isTrack;
    } cases[] = {
        {{}, TrackVertex::kIsTrackUnknown, true},
        {{kRail}, 1, true},
        {{kRoad}, 0, false},
        {{kMissing}, TrackVertex::kIsTrackUnknown, true},
        // The newest link whose spec resolves decides.
        {{kRail, kRoad}, 0, false},
        {{kRoad, kMissing}, 0, false},
        {{kRoad, kRail, kMissing}, 1, true},
    };
    // For {kRoad, kRail, kMissing} the first link sets the cache to 0, the second to 1, and the
    // third does not resolve and leaves the 1 in place.
    for (const auto& c : cases) {
        FakeSpecs specs;
        specs.specs[kRail] = Track(true);
        specs.specs[kRoad] = Track(false);
        WorldCel cel;
        cel.SetTrackSpecLookup(&specs);
        const uint32_t v = cel.NewTrackVertex(At(0, 0));
        float x = 10.0f;
        for (const KUID& kuid : c.assets) {
            // Starts at a value other than the expected 0, so the assertion also fails if
            // StretchTo never writes it.
            int linked = -9;
            StretchTo(cel, v, x, kuid, &linked);
            ASSERT_EQ(linked, 0);
            x += 10.0f;
        }
        TrackVertex* vertex = cel.GetTrackVertex(v);
        EXPECT_EQ(vertex->GetIsTrackCache(), c.cache) << c.assets.size();
        // An unknown cache counts as track: the rows where nothing resolved still expect true.
        EXPECT_EQ(vertex->IsTrack(), c.isTrack) << c.assets.size();
    }
}

TEST(TrackSpecTests, RefreshIsTrackReadsTheFirstLinkAndARefusedLinkLeavesTheCache)
{
    FakeSpecs specs;
    specs.specs[kRail] = Track(true);
    specs.specs[kRoad] = Track(false);
    WorldCel cel;
    const uint32_t v = cel.NewTrackVertex(At(0, 0));
    // Without a lookup nothing resolves and the cache stays unknown.
    StretchTo(cel, v, 10, kRoad);
    TrackVertex* vertex = cel.GetTrackVertex(v);
    EXPECT_EQ(vertex->GetIsTrackCache(), TrackVertex::kIsTrackUnknown);
    EXPECT_FALSE(vertex->RefreshIsTrack());
    EXPECT_TRUE(vertex->IsTrack());

    cel.SetTrackSpecLookup(&specs);
    // The return value tells whether the link's spec resolved, not what kind it is: it is true
    // here although the flag becomes 0 for a road.
    EXPECT_TRUE(vertex->RefreshIsTrack());
    EXPECT_EQ(vertex->GetIsTrackCache(), 0);
    EXPECT_FALSE(vertex->IsTrack());

    // Three more fill the vertex; a fifth of another kind is refused untouched.
    for (int i = 0; i < 3; ++i)
        StretchTo(cel, v, 20.0f + float(i) * 10.0f, kRoad);
    int linked = 0;
    // kRail would turn the cache to 1 if a refused link still wrote it, so a cache that stays 0
    // shows the refusal came first.
    const uint32_t fifth = StretchTo(cel, v, 90, kRail, &linked);
    EXPECT_EQ(linked, -1);
    EXPECT_EQ(vertex->GetIsTrackCache(), 0);
    EXPECT_FALSE(vertex->HasLink(int32_t(fifth)));
    EXPECT_EQ(cel.GetTrackStretch(fifth)->GetTrackKUID(), kRail);
}

TEST(TrackSpecTests, LinkingAtARaisedVertexRaisesItsStretchesAndForgetsTheirBridgeMode)
{
    const struct
    {
        bool raised, held;
        uint32_t flag;
        // The mode EnsureBridgeMode should give: 0 for an unmarked vertex, 1 for a raised one and
        // 2 for one that is also held.
        int32_t mode;
    } cases[] = {{false, false, 0, 0}, {true, false, TrackStretch::kFlagRaised, 1}, {true, true, TrackStretch::kFlagRaised, 2}};
    for (const auto& c : cases) {
        WorldCel cel;
        const uint32_t v = cel.NewTrackVertex(At(0, 0));
        const uint32_t first = StretchTo(cel, v, -10, kRail);
        TrackStretch* s = cel.GetTrackStretch(first);
        // Works the mode out as 0 while the vertex is unmarked, so that there is an old answer for
        // the later link to discard.
        EXPECT_EQ(s->EnsureBridgeMode(), 0);
        EXPECT_EQ(s->GetStateFlags() & TrackStretch::kFlagRaised, 0u);

        cel.GetTrackVertex(v)->SetRaisedMark(c.raised, c.held);
        // This link has to update both stretches at the vertex: first was linked before the mark
        // was set and must still get the raised flag and lose its mode.
        const uint32_t second = StretchTo(cel, v, 10, kRail);
        for (uint32_t id : {first, second}) {
            TrackStretch* t = cel.GetTrackStretch(id);
            EXPECT_EQ(t->GetStateFlags() & TrackStretch::kFlagRaised, c.flag) << c.raised << c.held;
            // Has to be read before EnsureBridgeMode, which works the mode out; afterwards it
            // would no longer be unknown.
            EXPECT_EQ(t->GetBridgeMode(), TrackStretch::kBridgeModeUnknown);
            EXPECT_EQ(t->EnsureBridgeMode(), c.mode) << c.raised << c.held;
        }

        // Unlinking refreshes what stays linked: the mark is gone now.
        cel.GetTrackVertex(v)->SetRaisedMark(false, false);
        // Only second is removed, yet the checks below look at first: removing a link must refresh
        // the stretches that remain, and it reads the mark cleared just before.
        EXPECT_EQ(cel.GetTrackVertex(v)->RemoveLink(int32_t(second)), 0);
        EXPECT_EQ(s->GetStateFlags() & TrackStretch::kFlagRaised, 0u);
        EXPECT_EQ(s->EnsureBridgeMode(), 0);
    }
}

TEST(TrackSpecTests, ABridgeGivesItsTracksParentAssetsAndRaisedVertices)
{
    const struct
    {
        const char* name;
        TrackSpecMarks spec;
        bool attached;
        bool held;
        // Expected value of the 0x0008 bit in the bridge's state word. Only the tunnel row sets
        // it, and attached tracks take it over from the bridge.
        uint32_t squared;
        int32_t bridgeMode;
    } cases[] = {
        {"plain", Bridge(false, false, 2), true, false, 0, 1},
        {"tunnel", Bridge(true, false, 2), true, true, 0x0008, 2},
        {"raised", Bridge(false, true, 2), true, true, 0, 2},
        // As many entries as the spec's tracks, or none are attached.
        {"three tracks", Bridge(false, false, 3), false, false, 0, 1},
    };
    for (const auto& c : cases) {
        Viaduct v(c.spec);
        // Its own ends are no bridge vertices.
        v.V(int32_t(v.start)).SetRaisedMark(true, true);
        // Viaduct always adds two entries. Against a spec with three tracks the call returns
        // false, and the carried tracks keep kRail, no parent and unmarked vertices.
        EXPECT_EQ(v.B().AttachTrackEntries(), c.attached) << c.name;
        // The mark set on the start vertex above must be gone in every row, also where attaching
        // is refused.
        EXPECT_EQ(v.V(int32_t(v.start)).GetFlags() & TrackVertex::kFlagRaised, 0) << c.name;
        EXPECT_EQ(v.B().GetStateFlags() & 0x0008, c.squared) << c.name;
        EXPECT_EQ(v.B().EnsureBridgeMode(), c.bridgeMode) << c.name;
        for (size_t i = 0; i < v.entries.size(); ++i) {
            const TrackBridge::TrackEntry& e = v.entries[i];
            TrackStretch& carried = v.S(e.stretch);
            EXPECT_EQ(carried.GetParentBridge(), c.attached ? &v.B() : nullptr) << c.name;
            EXPECT_EQ(carried.GetTrackKUID(), c.attached ? kCarried : kRail) << c.name;
            EXPECT_EQ(carried.GetStateFlags() & 0x0008, c.attached ? c.squared : 0u) << c.name;
            const uint8_t marks = v.V(e.startVertex).GetFlags() & (TrackVertex::kFlagRaised | TrackVertex::kFlagHeld);
            // 0x06 is the raised and held marks together, 0x02 the raised mark alone. A plain
            // bridge raises its entry vertices without holding them; a tunnel or raised structure
            // does both.
            EXPECT_EQ(marks, !c.attached ? 0 : c.held ? 0x06 : 0x02) << c.name;
            // The raised flag follows at once, on the carried track and its approach.
            const uint32_t raised = c.attached ? TrackStretch::kFlagRaised : 0u;
            EXPECT_EQ(carried.GetStateFlags() & TrackStretch::kFlagRaised, raised) << c.name;
            TrackStretch& approach = v.S(int32_t(v.approaches[i]));
            EXPECT_EQ(approach.GetStateFlags() & TrackStretch::kFlagRaised, raised) << c.name;
            // A carried track is raised; its approach follows the ground at a
            // plain bridge end and keeps its height at a held one.
            EXPECT_EQ(carried.EnsureBridgeMode(), c.attached ? 2 : 0) << c.name;
            EXPECT_EQ(approach.EnsureBridgeMode(), !c.attached ? 0 : c.held ? 2 : 1) << c.name;
        }
    }
}

TEST(TrackSpecTests, ABridgeWithoutASpecAttachesNothingAndKeepsItsHeight)
{
    Viaduct v(Bridge(false, false, 2));
    // The entries still number two, as the spec had asked, so the refusal below comes from the
    // missing spec and not from the count.
    v.specs.specs.erase(kBridge);
    EXPECT_FALSE(v.B().AttachTrackEntries());
    // The same bridge with its spec present gives 1, as the plain row of the test above shows.
    EXPECT_EQ(v.B().EnsureBridgeMode(), 2);
    EXPECT_EQ(v.S(v.entries[0].stretch).GetParentBridge(), nullptr);
    // Its end vertices do not follow the ground.
    FlatGround ground;
    v.cel.SetGround(&ground);
    v.V(int32_t(v.start)).FollowGround();
    EXPECT_EQ(v.V(int32_t(v.start)).GetPosition().z, 0.0f);
    EXPECT_TRUE(v.V(int32_t(v.start)).IsRaised(false));
}

TEST(TrackSpecTests, BridgeVerticesFollowTheGroundOnlyWhereOneStretchIsOnTheBridge)
{
    const struct
    {
        const char* name;
        TrackSpecMarks spec;
        float entryZ;
        // raised is the answer of IsRaised(false), strict that of IsRaised(true). At the plain
        // bridge the modes 2 and 1 meet and the answers are true and false; at the tunnel both
        // stretches have mode 2 and both answers are true.
        bool raised, strict;
    } cases[] = {
        // Carried track (mode 2) and approach (mode 1) meet: not followed.
        {"plain", Bridge(false, false, 2), 0.0f, true, false},
        // Held at its height.
        {"tunnel", Bridge(true, false, 2), 0.0f, true, true},
    };
    for (const auto& c : cases) {
        Viaduct v(c.spec);
        ASSERT_TRUE(v.B().AttachTrackEntries());
        FlatGround ground;
        v.cel.SetGround(&ground);
        TrackVertex& entry = v.V(v.entries[0].startVertex);
        entry.FollowGround();
        EXPECT_EQ(entry.GetPosition().z, c.entryZ) << c.name;
        EXPECT_EQ(entry.IsRaised(false), c.raised) << c.name;
        EXPECT_EQ(entry.IsRaised(true), c.strict) << c.name;
        // The approach's far end is plain track and follows.
        TrackVertex* far = v.S(int32_t(v.approaches[0])).GetOtherVertex(&entry);
        ASSERT_NE(far, nullptr);
        far->FollowGround();
        EXPECT_EQ(far->GetPosition().z, 7.0f) << c.name;
        EXPECT_FALSE(far->IsRaised(false)) << c.name;
    }
}

TEST(TrackSpecTests, AnAttachedBridgeReloadsWithItsMarksAndResavesByteIdentical)
{
    Viaduct v(Bridge(true, false, 2));
    ASSERT_TRUE(v.B().AttachTrackEntries());
    CXStreamDynamicBuffer out;
    v.cel.Save(out, WorldCel::kMaskRoute);
    std::vector<uint8_t> bytes = Bytes(out);

    WorldCel back;
    // Has to come before Load: the bridge attaches its entries while loading, and without a
    // resolving spec it attaches nothing.
    back.SetTrackSpecLookup(&v.specs);
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    ASSERT_TRUE(back.Load(in, WorldCel::kMaskRoute));
    // The vertex marks are not saved: the bridge sets them again on load.
    const TrackBridge::TrackEntry& e = v.entries[0];
    TrackVertex* entry = back.GetTrackVertex(uint32_t(e.startVertex));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetFlags() & (TrackVertex::kFlagRaised | TrackVertex::kFlagHeld), 0x06);
    TrackStretch* carried = back.GetTrackStretch(uint32_t(e.stretch));
    ASSERT_NE(carried, nullptr);
    // The parent must be the bridge of the new cel. Ids survive the round trip, so the ids from
    // the first cel find the matching objects here.
    EXPECT_EQ(carried->GetParentBridge(), back.GetTrackStretch(v.bridge));
    EXPECT_NE(carried->GetStateFlags() & TrackStretch::kFlagRaised, 0u);
    EXPECT_EQ(carried->EnsureBridgeMode(), 2);

    CXStreamDynamicBuffer again;
    back.Save(again, WorldCel::kMaskRoute);
    // The mode was worked out on the reloaded track just before this save, so equal bytes also
    // show that doing so does not change what is written.
    EXPECT_EQ(Bytes(again), bytes);
}

TEST(TrackSpecTests, BridgesCarryingTrackAndAvailableAssetsAtAVertex)
{
    TrackSpecMarks trackless = Bridge(false, false, 0);
    // An empty track list does not make a bridge trackless by itself; this mark does, and it has
    // to be set by hand.
    trackless.trackless = true;
    const KUID kTrackless(88, 302, 0);
    const struct
    {
        const char* name;
        std::vector<KUID> bridges; // bridge stretches linked at the vertex
        bool plainTrack;           // a plain stretch linked too
        // A bridge counts as carrying track unless its spec says otherwise, so a missing spec
        // gives true. One trackless bridge turns the answer to false even beside kBridge.
        bool carrying;
    } cases[] = {
        {"no bridge", {}, true, false},
        {"a bridge with track", {kBridge}, true, true},
        {"a bridge whose spec is missing", {kMissing}, false, true},
        {"a trackless bridge", {kTrackless}, true, false},
        {"a trackless one beside one with track", {kBridge, kTrackless}, false, false},
    };
    for (const auto& c : cases) {
        FakeSpecs specs;
        specs.specs[kRail] = Track(true);
        specs.specs[kBridge] = Bridge(false, false, 1);
        specs.specs[kTrackless] = trackless;
        WorldCel cel;
        cel.SetTrackSpecLookup(&specs);
        const uint32_t v = cel.NewTrackVertex(At(0, 0));
        float x = 50.0f;
        for (const KUID& kuid : c.bridges) {
            const uint32_t b = cel.NewTrackBridge(0);
            cel.GetTrackStretch(b)->SetTrackAsset(kuid);
            cel.GetTrackVertex(cel.NewTrackVertex(At(x, 0)))->AddLink(int32_t(b));
            ASSERT_EQ(cel.GetTrackVertex(v)->AddLink(int32_t(b)), 0) << c.name;
            x += 50.0f;
        }
        if (c.plainTrack)
            StretchTo(cel, v, -50, kRail);
        EXPECT_EQ(cel.GetTrackVertex(v)->HasTrackCarryingBridge(), c.carrying) << c.name;
    }

    // The first link's asset decides whether the track is there to build.
    FakeSpecs specs;
    specs.specs[kRail] = Track(true);
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t bare = cel.NewTrackVertex(At(0, 0)), v = cel.NewTrackVertex(At(10, 10));
    // A vertex with no links has no asset to miss and counts as available.
    EXPECT_TRUE(cel.GetTrackVertex(bare)->IsTrackAssetAvailable());
    StretchTo(cel, v, 100, kMissing);
    EXPECT_FALSE(cel.GetTrackVertex(v)->IsTrackAssetAvailable());
    // The spec appears after the link was made and the answer changes without linking again, so it
    // is not fixed at link time.
    specs.specs[kMissing] = Track(true);
    EXPECT_TRUE(cel.GetTrackVertex(v)->IsTrackAssetAvailable());
}

TEST(TrackSpecTests, StructureSpecs)
{
    TrackSpecMarks parts = Track(true);
    parts.hasParts = true;
    const struct
    {
        const char* name;
        TrackSpecMarks marks;
        bool structure;
    } cases[] = {
        {"rail", Track(true), false},
        {"road", Track(false), false},
        {"scenery parts alone", parts, false},
        {"plain bridge", Bridge(false, false, 0), true},
        {"tunnel", Bridge(true, false, 0), true},
        {"raised", Bridge(false, true, 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackStretch::IsStructureSpec(c.marks), c.structure) << c.name;
    TrackSpecMarks carrying = Track(true);
    // The bridge mark is not set here: a non-empty list of carried tracks is enough to make a
    // structure.
    carrying.bridgeTracks = {TrackSpecPart{0.0f, kCarried}};
    EXPECT_TRUE(TrackStretch::IsStructureSpec(carrying));
}

namespace {

const KUID kRailB(88, 101, 0);
const KUID kNarrow(88, 102, 0);
const KUID kRoadB(88, 201, 0);
const KUID kTramway(88, 202, 0); // both "istrack" and "isroad"
const KUID kBridgeB(88, 310, 0);
const KUID kBridgeNarrow(88, 311, 0);
const KUID kBridgeShifted(88, 312, 0);
const KUID kBridgeSingle(88, 313, 0);
const KUID kLoopA(88, 320, 0);
const KUID kLoopB(88, 321, 0);

TrackSpecMarks Carrying(std::vector<TrackSpecPart> parts)
{
    TrackSpecMarks m = Bridge(false, false, 0);
    // Replaces the empty list from Bridge(), so each part can have its own offset and asset.
    m.bridgeTracks = std::move(parts);
    return m;
}

// Two gauges of rail, two roads, a tramway, and bridges over them.
void AddCompatibilitySpecs(FakeSpecs& specs)
{
    specs.specs[kRail] = Track(true);
    specs.specs[kRailB] = Track(true);
    specs.specs[kNarrow] = Track(true);
    // The tramway shares group 1 with the two rails, which makes it compatible with them by gauge,
    // while its road mark lets it match roads.
    specs.gauge[kRail] = specs.gauge[kRailB] = specs.gauge[kTramway] = 1;
    specs.gauge[kNarrow] = 2;
    specs.specs[kRoad] = Track(false);
    specs.specs[kRoadB] = Track(false);
    TrackSpecMarks tram = Track(true);
    tram.isRoad = true;
    specs.specs[kTramway] = tram;
    specs.specs[kBridge] = Carrying({{5.0f, kRail}, {-5.0f, kRail}});
    specs.specs[kBridgeB] = Carrying({{5.0f, kRailB}, {-5.0f, kRailB}});
    specs.specs[kBridgeNarrow] = Carrying({{5.0f, kNarrow}, {-5.0f, kNarrow}});
    specs.specs[kBridgeShifted] = Carrying({{4.0f, kRailB}, {-5.0f, kRailB}});
    specs.specs[kBridgeSingle] = Carrying({{5.0f, kRail}});
    // Each of these lists itself as its carried track. Comparing kLoopA with kLoopB leads to their
    // tracks, which are the same pair again, so the comparison must end by itself; the expected
    // answer is false.
    specs.specs[kLoopA] = Carrying({{0.0f, kLoopA}});
    specs.specs[kLoopB] = Carrying({{0.0f, kLoopB}});
}

} // namespace

TEST(TrackSpecTests, TrackKindsAreCompatibleBySpecBothWays)
{
    FakeSpecs specs;
    AddCompatibilitySpecs(specs);
    const struct
    {
        const char* name;
        KUID a, b;
        // Identical assets match even when they do not resolve. For two bridges the number of
        // tracks, the offsets and the track kinds all count: kBridge and kBridgeShifted carry
        // compatible rails but differ at 5 against 4, so they do not match.
        bool compatible;
    } cases[] = {
        {"same missing asset", kMissing, kMissing, true},
        {"one missing", kMissing, kRail, false},
        {"same gauge", kRail, kRailB, true},
        {"other gauge", kRail, kNarrow, false},
        {"two roads", kRoad, kRoadB, true},
        {"rail and road", kRail, kRoad, false},
        {"tramway and road", kTramway, kRoad, true},
        {"tramway and rail by the track rule", kTramway, kRailB, true},
        {"tramway and other gauge", kTramway, kNarrow, false},
        {"structure and plain", kBridge, kRail, false},
        {"bridges with compatible tracks", kBridge, kBridgeB, true},
        {"bridges with incompatible tracks", kBridge, kBridgeNarrow, false},
        {"bridges with other offsets", kBridge, kBridgeShifted, false},
        {"bridges with other track counts", kBridge, kBridgeSingle, false},
        {"structures listing themselves", kLoopA, kLoopB, false},
        {"a structure listing itself against itself", kLoopA, kLoopA, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrackKUIDsCompatible(&specs, c.a, c.b), c.compatible) << c.name;
        EXPECT_EQ(TrackKUIDsCompatible(&specs, c.b, c.a), c.compatible) << c.name << " (swapped)";
    }
    // Without specs only the same asset matches.
    EXPECT_TRUE(TrackKUIDsCompatible(nullptr, kRail, kRail));
    // These two share a gauge and match in the table above; with no lookup there is nothing to
    // show it.
    EXPECT_FALSE(TrackKUIDsCompatible(nullptr, kRail, kRailB));
}

TEST(TrackSpecTests, ConnectingTrackAtAVertexNeedsCompatibleLinksAndNoStructureAtJunctions)
{
    const struct
    {
        const char* name;
        std::vector<KUID> linked;
        bool scenery;
        KUID laid;
        // At a track end the one link must be compatible, and scenery or a matching structure does
        // no harm. From two links on, each link must be compatible and scenery rules the vertex
        // out; a joint also refuses structures. Four links leave no room.
        bool allowed;
    } cases[] = {
        {"bare vertex, any asset", {}, false, kMissing, true},
        {"bare vertex, a structure", {}, false, kBridge, true},
        {"track end, same gauge", {kRail}, false, kRailB, true},
        {"track end, other gauge", {kRail}, false, kNarrow, false},
        {"track end, a road", {kRail}, false, kRoad, false},
        {"track end, a structure onto its own kind", {kBridge}, false, kBridgeB, true},
        {"track end beside scenery", {kRail}, true, kRailB, true},
        {"joint, same gauge", {kRail, kRailB}, false, kRail, true},
        {"joint, one link incompatible", {kRail, kNarrow}, false, kRail, false},
        {"joint used by scenery", {kRail, kRailB}, true, kRail, false},
        {"joint of structures", {kBridge, kBridgeB}, false, kBridge, false},
        {"junction, same gauge", {kRail, kRail, kRailB}, false, kRailB, true},
        {"junction used by scenery", {kRail, kRail, kRailB}, true, kRailB, false},
        {"full vertex", {kRail, kRail, kRail, kRail}, false, kRail, false},
    };
    for (const auto& c : cases) {
        FakeSpecs specs;
        AddCompatibilitySpecs(specs);
        FakeTrackObject shed(kTrackObjectReported);
        WorldCel cel;
        cel.SetTrackSpecLookup(&specs);
        const uint32_t v = cel.NewTrackVertex(At(0, 0));
        float x = 10.0f;
        for (const KUID& k : c.linked) {
            int linked = -1;
            StretchTo(cel, v, x, k, &linked);
            // AddLink accepts kinds that do not fit together, such as kRail beside kNarrow.
            // Compatibility is judged only by CanConnectTrack, so such a joint can be built here.
            ASSERT_NE(linked, -1) << c.name;
            x += 10.0f;
        }
        TrackVertex& vertex = *cel.GetTrackVertex(v);
        ASSERT_EQ(vertex.CountLinks(), int(c.linked.size())) << c.name;
        if (c.scenery) {
            ASSERT_TRUE(vertex.AttachSceneryObject(&shed)) << c.name;
        }
        EXPECT_EQ(vertex.CanConnectTrack(c.laid), c.allowed) << c.name;
        // The pointer is null on a bare vertex, so it may be read only when there is a link.
        ASSERT_EQ(vertex.GetFirstTrackKUID() != nullptr, !c.linked.empty()) << c.name;
        if (!c.linked.empty()) {
            EXPECT_EQ(*vertex.GetFirstTrackKUID(), c.linked[0]) << c.name;
        }
        if (c.scenery)
            vertex.DetachSceneryObject(&shed);
    }
}

namespace {
// The two cached answers and the bit that says they are known. Without that bit, a stretch that is
// neither tunnel nor raised would look the same as one not yet asked.
constexpr uint32_t kStructureBits =
    TrackStretch::kFlagTunnel | TrackStretch::kFlagRaisedStructure | TrackStretch::kFlagStructureKnown;
}

TEST(TrackSpecTests, TunnelAndRaisedStructureAnswersAreCachedInTheStateWord)
{
    TrackSpecMarks istunnel = Track(true);
    istunnel.isTunnel = true;
    TrackSpecMarks raisedTrack = Track(true);
    raisedTrack.raisedStructure = true;
    const struct
    {
        const char* name;
        bool resolves;
        TrackSpecMarks marks;
        uint32_t heightFlags;
        // The expected answers are never both true: a tunnel at fixed height is a tunnel and not a
        // raised structure. A stretch whose asset is missing can still be raised by its height
        // flag.
        bool tunnel, raised;
    } cases[] = {
        {"plain rail", true, Track(true), 0, false, false},
        {"missing asset", false, {}, 0, false, false},
        {"missing asset at fixed height", false, {}, TrackStretch::kFlagFixedHeight, false, true},
        {"istunnel", true, istunnel, 0, true, false},
        {"tunnel-like", true, Bridge(true, false, 0), 0, true, false},
        {"tunnel at fixed height", true, istunnel, TrackStretch::kFlagFixedHeight, true, false},
        {"raised mark", true, raisedTrack, 0, false, true},
        {"raised end", true, Track(true), TrackStretch::kFlagRaised, false, true},
        {"fixed height", true, Track(true), TrackStretch::kFlagFixedHeight, false, true},
    };
    for (const auto& c : cases) {
        FakeSpecs specs;
        if (c.resolves)
            specs.specs[kRail] = c.marks;
        WorldCel cel;
        cel.SetTrackSpecLookup(&specs);
        TrackStretch& s = *cel.GetTrackStretch(cel.NewTrackStretch(0));
        s.SetTrackAsset(kRail);
        s.SetStateFlags(s.GetStateFlags() | c.heightFlags);
        EXPECT_EQ(s.GetStateFlags() & kStructureBits, 0u) << c.name << ": unknown until asked";
        EXPECT_EQ(s.IsTunnel(), c.tunnel) << c.name;
        // Asking IsTunnel alone must store both answers, so the raised bit is expected here before
        // IsRaisedStructure has been called.
        const uint32_t expected = TrackStretch::kFlagStructureKnown | (c.tunnel ? TrackStretch::kFlagTunnel : 0u) |
                                  (c.raised ? TrackStretch::kFlagRaisedStructure : 0u);
        EXPECT_EQ(s.GetStateFlags() & kStructureBits, expected) << c.name;
        // Cached: the spec is not read again.
        const int asked = specs.asked;
        EXPECT_EQ(s.IsRaisedStructure(), c.raised) << c.name;
        EXPECT_EQ(s.IsTunnel(), c.tunnel) << c.name;
        EXPECT_EQ(specs.asked, asked) << c.name;
    }
}

TEST(TrackSpecTests, AChangeOfAssetOrHeightWorksTheCachedAnswersOutAgain)
{
    FakeSpecs specs;
    TrackSpecMarks tunnel = Track(true);
    tunnel.isTunnel = true;
    specs.specs[kRail] = Track(true);
    // Gives the otherwise unresolved asset a tunnel spec, so that switching to it changes the
    // answer.
    specs.specs[kMissing] = tunnel;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    TrackStretch& s = *cel.GetTrackStretch(cel.NewTrackStretch(0));
    s.SetTrackAsset(kRail);
    EXPECT_FALSE(s.IsRaisedStructure());

    s.SetFixedHeight();
    // The flags are read directly, with no question asked in between: the setter itself must renew
    // the answers and leave them marked as known.
    EXPECT_EQ(s.GetStateFlags() & kStructureBits,
              TrackStretch::kFlagStructureKnown | TrackStretch::kFlagRaisedStructure);
    s.SetTrackAsset(kMissing); // now a tunnel: fixed height no longer raises it
    EXPECT_EQ(s.GetStateFlags() & kStructureBits, TrackStretch::kFlagStructureKnown | TrackStretch::kFlagTunnel);
    s.ClearFixedHeight();
    s.SetTrackAsset(kRail);
    EXPECT_EQ(s.GetStateFlags() & kStructureBits, TrackStretch::kFlagStructureKnown);
    // Flags other than the height ones leave the cache alone.
    specs.specs[kRail] = tunnel;
    // The spec behind kRail is now a tunnel, but an unrelated flag does not trigger a new look, so
    // the old answer stays. Setting kFlagRaised below does trigger it, and the tunnel then wins
    // over the raised end.
    s.SetStateFlags(s.GetStateFlags() | 0x2000);
    EXPECT_FALSE(s.IsTunnel());
    s.SetStateFlags(s.GetStateFlags() | TrackStretch::kFlagRaised);
    EXPECT_TRUE(s.IsTunnel());
}

TEST(TrackSpecTests, CarriedTracksTakeTheirBridgesStructureAnswers)
{
    const struct
    {
        const char* name;
        TrackSpecMarks spec;
        bool tunnel, raised;
    } cases[] = {
        // The entry vertices are raised, so every carried track has 0x0100.
        {"plain bridge", Bridge(false, false, 2), false, true},
        {"tunnel", Bridge(true, false, 2), true, false},
        {"raised structure", Bridge(false, true, 2), false, true},
    };
    for (const auto& c : cases) {
        Viaduct v(c.spec);
        TrackStretch& carried = v.S(v.entries[0].stretch);
        // Stores a "not a tunnel" answer before there is a parent. Attaching must renew it, since
        // the track's own asset is plain rail and only the bridge can make it a tunnel.
        EXPECT_FALSE(carried.IsTunnel()) << c.name << ": no parent yet";
        ASSERT_TRUE(v.B().AttachTrackEntries()) << c.name;
        EXPECT_EQ(carried.GetParentBridge(), &v.B()) << c.name;
        EXPECT_EQ(carried.IsTunnel(), c.tunnel) << c.name;
        EXPECT_EQ(carried.IsRaisedStructure(), c.raised) << c.name;
        EXPECT_EQ(v.S(v.entries[1].stretch).IsTunnel(), c.tunnel) << c.name;
        // The approach shares the raised entry vertex but is not carried by the bridge, so it does
        // not take the tunnel answer.
        EXPECT_FALSE(v.S(int32_t(v.approaches[0])).IsTunnel()) << c.name;
    }
}

TEST(TrackSpecTests, CachedStructureAnswersReloadAndResaveByteIdentical)
{
    Viaduct v(Bridge(true, false, 2));
    ASSERT_TRUE(v.B().AttachTrackEntries());
    // Asking puts the answers into the state words before saving; the approach is asked below for
    // the same reason.
    for (const auto& e : v.entries)
        ASSERT_TRUE(v.S(e.stretch).IsTunnel());
    ASSERT_TRUE(v.B().IsTunnel());
    // The approach ends at a raised entry vertex: raised, not a tunnel.
    EXPECT_TRUE(v.S(int32_t(v.approaches[0])).IsRaisedStructure());
    EXPECT_FALSE(v.S(int32_t(v.approaches[0])).IsTunnel());
    CXStreamDynamicBuffer out;
    v.cel.Save(out, WorldCel::kMaskRoute);
    const std::vector<uint8_t> bytes = Bytes(out);

    WorldCel back;
    back.SetTrackSpecLookup(&v.specs);
    CXStreamStaticBuffer in;
    // Attach takes a non-const pointer, hence the cast. The vector must outlive the load and is
    // compared with the second save at the end.
    in.Attach(const_cast<uint8_t*>(bytes.data()), bytes.size(), bytes.size());
    ASSERT_TRUE(back.Load(in, WorldCel::kMaskRoute));
    for (const auto& e : v.entries) {
        TrackStretch* carried = back.GetTrackStretch(uint32_t(e.stretch));
        ASSERT_NE(carried, nullptr);
        // Read straight from the state word without asking IsTunnel first, so the answers must
        // already be there once Load returns.
        EXPECT_EQ(carried->GetStateFlags() & kStructureBits,
                  TrackStretch::kFlagStructureKnown | TrackStretch::kFlagTunnel);
    }
    TrackStretch* approach = back.GetTrackStretch(v.approaches[0]);
    ASSERT_NE(approach, nullptr);
    EXPECT_EQ(approach->GetStateFlags() & kStructureBits,
              TrackStretch::kFlagStructureKnown | TrackStretch::kFlagRaisedStructure);
    CXStreamDynamicBuffer again;
    back.Save(again, WorldCel::kMaskRoute);
    EXPECT_EQ(Bytes(again), bytes);
}
