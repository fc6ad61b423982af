/*
 * Tests bridges that carry tracks of their own, in small worlds built in memory. A bridge is
 * itself a stretch, and each of its entries names a carried stretch with that stretch's vertices
 * at the bridge's start and end. TrackBridgeEdits makes, splits, detaches and joins these entries
 * from the spec the cell's lookup finds, so a setup sets the lookup, links the bridge to two
 * vertices, gives it its asset and only then creates the entries. The last test turns to the
 * cell's questions about layers, with the same specs and objects.
 */
#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bridgeedittest {

const KUID kViaduct(88, 4100, 1);
const KUID kRail(88, 100, 0);
const KUID kOneWay(88, 4101, 1);
const KUID kWide(88, 4102, 1);
const KUID kTunnel(88, 4103, 1);
const KUID kRoad(88, 200, 0);

// The track assets these tests know. An id missing from the map, such as KUID(88, 9999, 0), does
// not resolve, and some cases rely on that.
struct Specs : TrackSpecLookup
{
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        const auto it = specs.find(kuid);
        if (it == specs.end())
            return false;
        marks = it->second;
        return true;
    }
    // Only identical assets fit together here.
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override { return a == b; }
    std::map<KUID, TrackSpecMarks> specs;
    Specs()
    {
        TrackSpecMarks viaduct;
        viaduct.bridge = true;
        // A positive offset lies to the left of the bridge's heading: on a bridge running towards
        // +x the first track is at y = 2.5 and the second at y = -2.5.
        viaduct.bridgeTracks = {{2.5f, kRail}, {-2.5f, kRail}};
        specs[kViaduct] = viaduct;
        TrackSpecMarks oneWay;
        oneWay.bridge = true;
        // The false makes the track run against the bridge, from its end to its start.
        oneWay.bridgeTracks = {{3.0f, kRail, false}};
        specs[kOneWay] = oneWay;
        TrackSpecMarks wide;
        wide.bridge = true;
        // 300 entries are more than a byte can count, which makes creating them fail.
        for (int i = 0; i < 300; ++i)
            wide.bridgeTracks.push_back({float(i + 1), kRail});
        specs[kWide] = wide;
        TrackSpecMarks tunnel;
        tunnel.bridge = true;
        // This mark gives the asset a height mark and holds the ends of a bridge laid with it to
        // the ten-metre grid.
        tunnel.tunnelLike = true;
        specs[kTunnel] = tunnel;
        TrackSpecMarks rail;
        rail.isTrack = true;
        specs[kRail] = rail;
        TrackSpecMarks road;
        road.isRoad = true;
        specs[kRoad] = road;
    }
};

// An object with no kind bits: it counts as attached but not as a vehicle. Stretches are handed
// plain pointers to such objects, so a test detaches them before either side goes away.
struct Mark : TrackObject
{
    uint32_t GetTrackKindBits() const override { return 0; }
};

struct Wagon : TrackObject
{
    uint32_t GetTrackKindBits() const override { return kTrackObjectVehicle; }
};

// A viaduct from (0,0) to (100,0) with its two carried tracks, a plain
// stretch joined at its end vertex, and a plain stretch standing apart.
struct ViaductWithNeighbour
{
    // Declared before the cell, so it is destroyed after it: the cell holds a pointer to this
    // lookup.
    Specs specs;
    WorldCel cel;
    TrackBridge* bridge = nullptr;
    TrackStretch* carried = nullptr;
    TrackStretch* neighbour = nullptr;
    TrackStretch* apart = nullptr;
    ViaductWithNeighbour()
    {
        cel.SetTrackSpecLookup(&specs);
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
        const uint32_t id = cel.NewTrackBridge(0);
        // The vertex linked first becomes the bridge's start and the second its end. The order
        // sets the heading, and with it which side is left.
        cel.GetTrackVertex(a)->AddLink(int32_t(id));
        cel.GetTrackVertex(b)->AddLink(int32_t(id));
        bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
        bridge->SetTrackAsset(kViaduct);
        TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr);
        // The second entry, the right-hand track at offset -2.5. at() throws if the entries were
        // not made, instead of reading past the end.
        carried = cel.GetTrackStretch(uint32_t(bridge->GetTrackEntries().at(1).stretch));
        // Joined at the bridge's own end vertex. The carried tracks end at vertices of their own
        // beside it, so this stretch is a neighbour of the bridge but not of them.
        neighbour = cel.GetTrackStretch(cel.Connect(b, cel.NewTrackVertex(At(200, 0))));
        neighbour->SetTrackAsset(kRail);
        apart = cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, 500)), cel.NewTrackVertex(At(50, 500))));
        apart->SetTrackAsset(kRail);
    }
};

// The stretch's questions asked of a bridge through the stretch's own
// interface: each answers for the bridge and the tracks it carries.
TEST(TrackBridgeEdits, ABridgeAnswersTheStretchsQuestionsForItselfAndTheTracksItCarries)
{
    Mark mark;
    Wagon wagon;
    // One change to the world and one question, asked before and after it. The functions are plain
    // pointers, so the lambdas can capture nothing and get the world and the objects as arguments.
    struct Case
    {
        const char* what;
        void (*change)(ViaductWithNeighbour&, Mark&, Wagon&);
        bool (*ask)(TrackStretch&);
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"default track: a carried track whose asset does not resolve",
         [](ViaductWithNeighbour& w, Mark&, Wagon&) { w.carried->SetTrackAsset(KUID(88, 9999, 0)); },
         [](TrackStretch& s) { return s.IsDefaultTrack(); }, false, true},
        {"default track: a carried track of the built-in default",
         [](ViaductWithNeighbour& w, Mark&, Wagon&) { w.carried->SetTrackAsset(TrackStretch::kDefaultTrackKUID); },
         [](TrackStretch& s) { return s.IsDefaultTrack(); }, false, true},
        {"attached objects: an object on a carried track",
         [](ViaductWithNeighbour& w, Mark& m, Wagon&) { w.carried->Attach(&m, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasAttachedObjects(); }, false, true},
        {"attached objects: an object on the bridge itself",
         [](ViaductWithNeighbour& w, Mark& m, Wagon&) { w.bridge->Attach(&m, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasAttachedObjects(); }, false, true},
        {"vehicle without neighbours: on a carried track",
         [](ViaductWithNeighbour& w, Mark&, Wagon& v) { w.carried->Attach(&v, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasVehicle(false); }, false, true},
        {"vehicle with neighbours: a carried track is not linked at the bridge's ends",
         [](ViaductWithNeighbour& w, Mark&, Wagon& v) { w.carried->Attach(&v, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasVehicle(true); }, false, false},
        {"vehicle with neighbours: on the stretch joined at its end",
         [](ViaductWithNeighbour& w, Mark&, Wagon& v) { w.neighbour->Attach(&v, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasVehicle(true); }, false, true},
        {"vehicle without neighbours: on the stretch joined at its end",
         [](ViaductWithNeighbour& w, Mark&, Wagon& v) { w.neighbour->Attach(&v, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasVehicle(false); }, false, false},
        {"vehicle: a marker is no vehicle",
         [](ViaductWithNeighbour& w, Mark& m, Wagon&) { w.carried->Attach(&m, 10.0f, 1); },
         [](TrackStretch& s) { return s.HasVehicle(false); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, while the mark and the wagon are shared by all the cases.
        ViaductWithNeighbour w;
        TrackStretch& asStretch = *w.bridge;
        EXPECT_EQ(c.ask(asStretch), c.before);
        // The control: a change at the bridge must not alter the answer of a stretch that has no
        // link to it.
        EXPECT_FALSE(c.ask(*w.apart)) << "a plain stretch standing apart";
        c.change(w, mark, wagon);
        EXPECT_EQ(c.ask(asStretch), c.after);
        EXPECT_FALSE(c.ask(*w.apart));
        // A case does not say where it attached its object, so both are taken off all three
        // stretches. Otherwise they would still be attached when this world is destroyed and the
        // next case uses them.
        for (TrackStretch* s : {w.carried, w.neighbour, static_cast<TrackStretch*>(w.bridge)})
            s->Detach(&mark), s->Detach(&wagon);
    }
}

// An object with a chosen layer, where -1 means none, and a flag that makes it a road car.
struct LayeredObject : TrackObject
{
    LayeredObject(int32_t layer, bool car) : layer(layer), car(car) {}
    uint32_t GetTrackKindBits() const override { return 0; }
    int32_t GetObjectLayer() const override { return layer; }
    bool IsRoadCar() const override { return car; }
    int32_t layer;
    bool car;
};

// Which objects stand in which layers: a bridge's own question takes in its
// carried tracks, the stretch's asks of the bridge alone; road cars count
// only where asked for or off the road.
TEST(TrackBridgeEdits, ObjectsInALayerRangeAreFoundOnTheBridgeAndItsTracksAndCarsOnRoadsOnlyWhenAsked)
{
    struct Case
    {
        const char* what;
        int on; // 0 carried track, 1 the bridge, 2 a road stretch, 3 the neighbouring rail
        LayeredObject object;
        bool bridgeWithTracks; // bridge: HasTrackObjectsInLayerRange(3, 5)
        bool alone;            // that stretch: HasObjectsInLayerRange(3, 5, false)
        bool withCars;         // that stretch: HasObjectsInLayerRange(3, 5, true)
        bool above;            // that stretch: HasObjectsAboveLayer()
    };
    // The range 3 to 5 includes its ends: layer 3 counts, while 7 and -1 do not. The last column
    // compares with the stretch's own layer, which is 0 here, so an object in layer 7 is above it
    // and one in layer 0 is not. A car in layer 4 on the road is found only when cars are asked
    // for; on rail it counts like any other object.
    const Case cases[] = {
        {"layer 4 on a carried track", 0, {4, false}, true, true, true, true},
        {"layer 7 on the bridge", 1, {7, false}, false, false, false, true},
        {"layer 3 on the bridge", 1, {3, false}, true, true, true, true},
        {"no layer on a carried track", 0, {-1, false}, false, false, false, false},
        {"a car in layer 4 on a road", 2, {4, true}, false, false, true, false},
        {"a car in layer 4 on rail", 3, {4, true}, false, true, true, true},
        {"layer 0 is no layer above layer 0", 3, {0, false}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViaductWithNeighbour w;
        // Turns the stretch standing apart into the road that index 2 of the cases stands for.
        w.apart->SetTrackAsset(kRoad);
        // The order has to match the numbers of Case::on.
        TrackStretch* on[] = {w.carried, w.bridge, w.apart, w.neighbour};
        // A copy, because the table is const and Attach needs a pointer it can change the object
        // through.
        LayeredObject object = c.object;
        on[c.on]->Attach(&object, 10.0f, 1);
        EXPECT_EQ(w.bridge->HasTrackObjectsInLayerRange(3, 5), c.bridgeWithTracks);
        EXPECT_EQ(on[c.on]->HasObjectsInLayerRange(3, 5, false), c.alone);
        EXPECT_EQ(on[c.on]->HasObjectsInLayerRange(3, 5, true), c.withCars);
        EXPECT_EQ(on[c.on]->HasObjectsAboveLayer(), c.above);
        // Even the widest range, cars included, finds nothing here, since the object stands on the
        // carried track and this question does not look there.
        if (c.on == 0) {
            EXPECT_FALSE(w.bridge->HasObjectsInLayerRange(0, 255, true)) << "the stretch's question: the bridge alone";
        }
        on[c.on]->Detach(&object);
    }
}

// Sets the bridge beside a carried and a plain stretch on three questions: default track, being
// carried, and height marks. After that it deletes the carried tracks.
TEST(TrackBridgeEdits, ABridgeHasNoDefaultTrackAndCountsAsCarriedWhateverIsAsked)
{
    ViaductWithNeighbour w;
    TrackStretch& asStretch = *w.bridge;
    EXPECT_EQ(asStretch.GetDefaultTrackKUID(), KUID());
    EXPECT_EQ(w.neighbour->GetDefaultTrackKUID(), TrackStretch::kDefaultTrackKUID);
    // The argument decides whether a track counts because a bridge carries it: the carried track
    // says no to false and yes to true. The bridge says yes to both, and the neighbour no.
    EXPECT_TRUE(asStretch.IsCarriedByBridge(false));
    EXPECT_TRUE(asStretch.IsCarriedByBridge(true));
    EXPECT_FALSE(w.carried->IsCarriedByBridge(false));
    EXPECT_TRUE(w.carried->IsCarriedByBridge(true));
    EXPECT_FALSE(w.neighbour->IsCarriedByBridge(true));

    // Height marks of the spec: none on a viaduct or rail; a tunnel has one;
    // an asset that does not resolve has no spec to say so.
    EXPECT_TRUE(asStretch.SpecHasNoHeightMark());
    EXPECT_TRUE(w.neighbour->SpecHasNoHeightMark());
    w.neighbour->SetTrackAsset(kTunnel);
    EXPECT_FALSE(w.neighbour->SpecHasNoHeightMark());
    w.neighbour->SetTrackAsset(KUID(88, 9999, 0));
    EXPECT_FALSE(w.neighbour->SpecHasNoHeightMark());

    // Deleting the track entries through the stretch's interface: a plain
    // stretch has none; the bridge's carried tracks and their vertices go.
    const uint32_t stretches = w.cel.CountStretches(), vertices = w.cel.CountVertices();
    w.neighbour->DeleteTrackEntries();
    EXPECT_EQ(w.cel.CountStretches(), stretches);
    asStretch.DeleteTrackEntries();
    // Two carried stretches go, each with two vertices of its own, which makes four. The bridge
    // and its own end vertices stay.
    EXPECT_EQ(w.cel.CountStretches(), stretches - 2);
    EXPECT_EQ(w.cel.CountVertices(), vertices - 4);
    EXPECT_TRUE(w.bridge->GetTrackEntries().empty());
}

// Fixed height goes to the carried tracks too, and a bridge whose geometry
// is invalidated (as the ground under it changes) puts the carried vertices
// back beside its ends.
TEST(TrackBridgeEdits, FixedHeightAndInvalidatedGeometryReachTheTracksABridgeCarries)
{
    ViaductWithNeighbour w;
    TrackStretch& asStretch = *w.bridge;
    asStretch.SetFixedHeight();
    for (const TrackBridge::TrackEntry& e : w.bridge->GetTrackEntries())
        EXPECT_TRUE(w.cel.GetTrackStretch(uint32_t(e.stretch))->GetStateFlags() & TrackStretch::kFlagFixedHeight);
    EXPECT_FALSE(w.neighbour->GetStateFlags() & TrackStretch::kFlagFixedHeight);
    asStretch.ClearFixedHeight();
    for (const TrackBridge::TrackEntry& e : w.bridge->GetTrackEntries())
        EXPECT_FALSE(w.cel.GetTrackStretch(uint32_t(e.stretch))->GetStateFlags() & TrackStretch::kFlagFixedHeight);
    EXPECT_FALSE(asStretch.GetStateFlags() & TrackStretch::kFlagFixedHeight);

    // A copy of the entry, whose vertex ids are used to find the carried vertices again after each
    // change.
    const TrackBridge::TrackEntry left = w.bridge->GetTrackEntries()[0];
    TrackVertex* end = w.cel.GetTrackVertex(uint32_t(left.endVertex));
    end->SetPosition(At(140, 40));
    asStretch.InvalidateGeometry();
    // Back from (140, 40) to (100, 2.5): the bridge's end at (100, 0) plus 2.5 m to the left of a
    // heading along x.
    EXPECT_NEAR(end->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(end->GetPosition().y, 2.5f, 1e-3f);
    end->SetPosition(At(140, 40));
    w.cel.InvalidateGridRect(w.bridge->GetGridRect());
    EXPECT_NEAR(end->GetPosition().y, 2.5f, 1e-3f) << "the cell's invalidation reaches the bridge";

    // The bridge's end moved (turning it a quarter to the north): the
    // carried vertices at that end follow, beside the bridge's new heading.
    const TrackBridge::TrackEntry right = w.bridge->GetTrackEntries()[1];
    TrackVertex* rightEnd = w.cel.GetTrackVertex(uint32_t(right.endVertex));
    TrackVertex* rightStart = w.cel.GetTrackVertex(uint32_t(right.startVertex));
    ASSERT_EQ(w.bridge->GetEndVertex()->SetPosition(At(100, 60)), 0);
    // The direction at the end points back into the bridge, so it is negated to give the heading
    // (fx, fy). Left of that is (-fy, fx), which puts a vertex at the end plus offset times (-fy,
    // fx). A heading of (1, 0) with offset 2.5 would give (0, 2.5).
    const Zel::Vector3 into = w.bridge->GetEndDirection(1);
    const float n = std::sqrt(into.x * into.x + into.y * into.y);
    const float fx = -into.x / n, fy = -into.y / n; // onwards, out of the end
    for (auto [v, offset] : {std::pair{end, 2.5f}, std::pair{rightEnd, -2.5f}}) {
        EXPECT_NEAR(v->GetPosition().x, 100.0f - fy * offset, 1e-3f) << offset;
        EXPECT_NEAR(v->GetPosition().y, 60.0f + fx * offset, 1e-3f) << offset;
    }
    EXPECT_GT(end->GetPosition().y, 60.0f) << "the left track stays on the left";
    const WorldCoordinate s0 = rightStart->GetPosition();
    // A position is a cell number plus a remainder inside a cell of 720 m. The right-hand start
    // now has a negative y, which can belong to the cell before, so both parts are added up before
    // measuring from the origin.
    const float sx = s0.x + 720.0f * s0.cellX, sy = s0.y + 720.0f * s0.cellY;
    EXPECT_NEAR(std::sqrt(sx * sx + sy * sy), 2.5f, 1e-3f) << "the start side is placed again too";
    EXPECT_GT(sx, 0.5f) << "the bridge now leaves its start heading north-east";
}

// With both end pieces, 100 m less 2 x 10 m leaves 80 m. That holds two whole sections of 30 m,
// stretched to 40 m each, a scale of 1.33. Joined at both ends there are no end pieces, and 100 m
// makes three sections of 33.3 m. At 5 m the end pieces alone are longer than the bridge, and one
// section still remains.
TEST(BridgePiecePlan, EndPiecesAndEvenSections)
{
    const BridgePiecePlan alone = BridgePiecePlan::Make(100.0f, 30.0f, 10.0f, false, false);
    EXPECT_TRUE(alone.startPiece);
    EXPECT_TRUE(alone.endPiece);
    EXPECT_EQ(alone.sections, 2);
    EXPECT_NEAR(alone.sectionScale, 40.0f / 30.0f, 1e-5f);
    EXPECT_EQ(alone.pieces, (std::vector<float>{10.0f, 40.0f, 40.0f, 10.0f}));
    const BridgePiecePlan joined = BridgePiecePlan::Make(100.0f, 30.0f, 10.0f, true, true);
    EXPECT_FALSE(joined.startPiece);
    EXPECT_EQ(joined.sections, 3);
    EXPECT_NEAR(joined.sectionLength, 33.333f, 1e-3f);
    EXPECT_EQ(BridgePiecePlan::Make(5.0f, 30.0f, 10.0f, false, false).sections, 1) << "at least one section";
}

// Takes a bridge with two tracks through creation, a split in the middle, and saving and loading.
// A mark on the left track shows that attached objects move to the right half at the right
// distance.
TEST(TrackBridgeEdits, ABridgeWithTwoTracksIsCreatedSplitSavedAndReloaded)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    const uint32_t id = cel.NewTrackBridge(0);
    ASSERT_EQ(cel.GetTrackVertex(a)->AddLink(int32_t(id)), 0);
    ASSERT_EQ(cel.GetTrackVertex(b)->AddLink(int32_t(id)), 0);
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    bridge->SetTrackAsset(kViaduct);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr));
    ASSERT_EQ(bridge->GetTrackEntries().size(), 2u);
    const TrackBridge::TrackEntry left = bridge->GetTrackEntries()[0];
    EXPECT_NEAR(cel.GetTrackVertex(uint32_t(left.startVertex))->GetPosition().y, 2.5f, 1e-4f);
    TrackStretch* carried = cel.GetTrackStretch(uint32_t(left.stretch));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->GetParentBridge(), bridge);
    EXPECT_EQ(carried->GetTrackKUID(), kRail);
    Mark mark;
    // Beyond the split point at 50 m, so the mark has to change to the second half.
    carried->Attach(&mark, 70.0f, 1);

    const uint32_t vertices = cel.CountVertices();
    // Split as any stretch is: the bridge splits with its carried tracks.
    TrackStretch* asStretch = bridge;
    // Splitting at the very end is refused with kWorldNoId and must leave the counts alone, since
    // the vertices were counted before this call.
    EXPECT_EQ(asStretch->SplitAt(0.0f, nullptr), kWorldNoId) << "not at its end";
    const uint32_t m = asStretch->SplitAt(50.0f, nullptr);
    ASSERT_NE(m, kWorldNoId);
    EXPECT_EQ(cel.CountVertices(), vertices + 3) << "the centre and one per carried track";
    std::vector<TrackBridge*> bridges;
    // Ids can have gaps. GetTrackStretch gives null for a free one, and dynamic_cast turns null
    // into null, so the loop needs no other test.
    for (uint32_t s = 0; s < cel.GetTrackStretchIdLimit(); ++s)
        if (auto* found = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(s)))
            bridges.push_back(found);
    ASSERT_EQ(bridges.size(), 2u);
    TrackStretch* holder = nullptr;
    for (TrackBridge* half : bridges) {
        ASSERT_EQ(half->GetTrackEntries().size(), 2u);
        EXPECT_NEAR(half->GetLength(), 50.0f, 1e-2f);
        // The two halves meet at the new vertex, whichever of their ends it is.
        EXPECT_TRUE(half->GetStartVertexId() == int32_t(m) || half->GetEndVertexId() == int32_t(m));
        for (const TrackBridge::TrackEntry& e : half->GetTrackEntries()) {
            TrackStretch* s = cel.GetTrackStretch(uint32_t(e.stretch));
            ASSERT_NE(s, nullptr);
            EXPECT_NEAR(s->GetLength(), 50.0f, 1e-2f);
            // Looks through the carried tracks of both halves, because the split makes new
            // stretches and the old pointer may no longer name the right one.
            for (const TrackStretch::Attached& att : s->GetAttached())
                if (att.object == &mark) {
                    holder = s;
                    EXPECT_NEAR(att.fromStart, 20.0f, 1e-2f) << "70 m on the old track is 20 m on the second half";
                }
        }
    }
    EXPECT_NE(holder, nullptr);
    // The mark lives on the test's stack, so it is taken off before the cell is destroyed.
    if (holder)
        holder->Detach(&mark);

    // Saved and reloaded, both halves keep their two entries.
    CXStreamDynamicBuffer file;
    cel.Save(file, 8);
    // Back to the beginning: reading starts at the stream's position, which saving left at the
    // end.
    file.Seek(0, 0);
    WorldCel again;
    // A new cell knows no specs, so the lookup is set again before loading.
    again.SetTrackSpecLookup(&specs);
    ASSERT_TRUE(again.Load(file, 8));
    int reloaded = 0;
    for (uint32_t s = 0; s < again.GetTrackStretchIdLimit(); ++s)
        if (auto* found = dynamic_cast<TrackBridge*>(again.GetTrackStretch(s))) {
            EXPECT_EQ(found->GetTrackEntries().size(), 2u);
            ++reloaded;
        }
    EXPECT_EQ(reloaded, 2);
}

// Both the cell's lookup and the bridge's asset are missing here. Creating tracks and splitting
// must then fail without leaving anything half made: still one stretch and two vertices.
TEST(TrackBridgeEdits, WithoutItsSpecABridgeIsNeitherGivenTracksNorSplit)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    const uint32_t id = cel.NewTrackBridge(0);
    cel.GetTrackVertex(a)->AddLink(int32_t(id));
    cel.GetTrackVertex(b)->AddLink(int32_t(id));
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    EXPECT_FALSE(TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr));
    EXPECT_EQ(TrackBridgeEdits::SplitAt(*bridge, Trackpos(&cel, id, 50.0f, 1), nullptr), kWorldNoId);
    EXPECT_EQ(cel.CountStretches(), 1u);
    EXPECT_EQ(cel.CountVertices(), 2u);
}

// A bridge laid between two vertices, with its spec.
TrackBridge* LayBridge(WorldCel& cel, uint32_t from, uint32_t to, const KUID& spec)
{
    // Lays the bridge alone. Its carried tracks come only with the caller's CreateTrackEntries,
    // which some tests leave out or expect to fail.
    const uint32_t id = cel.NewTrackBridge(0);
    EXPECT_EQ(cel.GetTrackVertex(from)->AddLink(int32_t(id)), 0);
    EXPECT_EQ(cel.GetTrackVertex(to)->AddLink(int32_t(id)), 0);
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    bridge->SetTrackAsset(spec);
    return bridge;
}

// Two viaducts meet at b. Their carried tracks share vertices there, are separated by a detach and
// brought together again by a join, and the vertex count shows each step.
TEST(TrackBridgeEdits, BridgesInARowShareTheirCarriedVerticesAndDetachAndJoinThemAgain)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0)),
                   c = cel.NewTrackVertex(At(200, 0));
    TrackBridge* first = LayBridge(cel, a, b, kViaduct);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*first, 0, nullptr));
    // Counted after c was made, so any rise from here on comes from the carried tracks alone.
    const uint32_t before = cel.CountVertices();
    TrackBridge* second = LayBridge(cel, b, c, kViaduct);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*second, 0, nullptr));
    EXPECT_EQ(cel.CountVertices(), before + 2) << "only the far end's carried vertices are new";
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(first->GetTrackEntries()[i].endVertex, second->GetTrackEntries()[i].startVertex) << i;

    // Before its shared end moves, the second bridge takes vertices of its own there.
    TrackBridgeEdits::DetachTrackEntries(*second, int32_t(b), nullptr);
    // Each of the two carried pairs now has two vertices at b, one for each bridge and each with a
    // single link. That adds two vertices to the two of the far end, hence before + 4.
    for (size_t i = 0; i < 2; ++i) {
        const TrackBridge::TrackEntry& mine = second->GetTrackEntries()[i];
        EXPECT_NE(first->GetTrackEntries()[i].endVertex, mine.startVertex) << i;
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(mine.startVertex))->CountLinks(), 1) << i;
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(first->GetTrackEntries()[i].endVertex))->CountLinks(), 1) << i;
    }
    EXPECT_EQ(cel.CountVertices(), before + 4);
    TrackBridgeEdits::DetachTrackEntries(*second, int32_t(b), nullptr);
    EXPECT_EQ(cel.CountVertices(), before + 4) << "nothing shared is left to detach";

    // Joined again, each pair of carried tracks meets at one vertex.
    TrackBridgeEdits::JoinTrackEntries(*second, nullptr);
    // The join takes away the two extra vertices, and each one left links both carried tracks
    // again.
    EXPECT_EQ(cel.CountVertices(), before + 2);
    for (size_t i = 0; i < 2; ++i) {
        const int32_t shared = second->GetTrackEntries()[i].startVertex;
        EXPECT_EQ(first->GetTrackEntries()[i].endVertex, shared) << i;
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(shared))->CountLinks(), 2) << i;
    }
}

TEST(TrackBridgeEdits, ACarriedTrackAgainstTheBridgeRunsFromItsEndAndTooManyTracksAreRefused)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    TrackBridge* oneWay = LayBridge(cel, a, b, kOneWay);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*oneWay, 0, nullptr));
    ASSERT_EQ(oneWay->GetTrackEntries().size(), 1u);
    const TrackBridge::TrackEntry e = oneWay->GetTrackEntries()[0];
    TrackStretch* carried = cel.GetTrackStretch(uint32_t(e.stretch));
    ASSERT_NE(carried, nullptr);
    // An entry names its vertices by the ends of the bridge, the stretch by its own direction. For
    // a track that runs against the bridge the two are crossed, so code must not take one for the
    // other.
    EXPECT_EQ(carried->GetStartVertexId(), e.endVertex);
    EXPECT_EQ(carried->GetEndVertexId(), e.startVertex);
    EXPECT_NEAR(cel.GetTrackVertex(uint32_t(e.startVertex))->GetPosition().x, 0.0f, 1e-4f);

    // The saved form counts entries in a byte: 300 tracks are refused whole.
    const uint32_t c = cel.NewTrackVertex(At(0, 50)), d = cel.NewTrackVertex(At(100, 50));
    TrackBridge* wide = LayBridge(cel, c, d, kWide);
    // The count must be the same after the failed call: not one of the 300 tracks may leave
    // vertices behind.
    const uint32_t vertices = cel.CountVertices();
    EXPECT_FALSE(TrackBridgeEdits::CreateTrackEntries(*wide, 0, nullptr));
    EXPECT_EQ(cel.CountVertices(), vertices);
    // Blank entries are enough to fill the list to its limit; the next one is refused and the list
    // keeps its size.
    for (size_t i = 0; i < TrackBridge::kMaxSavedEntries; ++i)
        ASSERT_TRUE(wide->AddTrackEntry(TrackBridge::TrackEntry{}));
    EXPECT_FALSE(wide->AddTrackEntry(TrackBridge::TrackEntry{}));
    EXPECT_EQ(wide->GetTrackEntries().size(), TrackBridge::kMaxSavedEntries);
}

// Moved to a session layer, the bridge and its carried tracks take session
// ids, and the bridge's entries follow them.
TEST(TrackBridgeEdits, ABridgeMovedToASessionLayerStillNamesTheTracksItCarries)
{
    // Moving a layer takes two steps: the table moves it and fills in a LayerChange, then the cell
    // applies that change to its track. Ids differ between route and session, so the bridge's
    // entries have to be rewritten along with the stretches and vertices they name.
    Specs specs;
    LayerTable table;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    uint8_t route = 0, session = 0, other = 0;
    // Gets route id 0, so the layer that is moved has id 1 and is not the only one of its kind.
    ASSERT_TRUE(table.AddLayer("other", 1, other));
    ASSERT_TRUE(table.AddLayer("bridges", 1, route));
    ASSERT_TRUE(table.AddLayer("session", 2, session));
    // Track on another layer first, so that freed route ids are taken again.
    cel.Connect(cel.NewTrackVertex(At(0, 500)), cel.NewTrackVertex(At(100, 500)), other);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    const uint32_t id = cel.NewTrackBridge(route);
    cel.GetTrackVertex(a)->AddLink(int32_t(id));
    cel.GetTrackVertex(b)->AddLink(int32_t(id));
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    bridge->SetTrackAsset(kViaduct);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, route, nullptr));
    ASSERT_EQ(bridge->GetTrackEntries().size(), 2u);

    LayerChange change;
    // The session layer has id 128, so the bridges' layer is moved to the slot behind it, 129.
    ASSERT_TRUE(table.MoveLayer(route, uint8_t(session + 1), change));
    cel.ApplyLayerChange(change);
    TrackBridge* moved = nullptr;
    // Searched for by type, because the bridge's id has changed and the old pointer is not relied
    // on.
    for (uint32_t s = 0; s < cel.GetTrackStretchIdLimit(); ++s)
        if (auto* found = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(s)))
            moved = found;
    ASSERT_NE(moved, nullptr);
    // The lowest bit of an id tells the kinds apart: odd ids belong to the session.
    EXPECT_EQ(moved->GetId() & 1, 1u) << "a session id";
    ASSERT_EQ(moved->GetTrackEntries().size(), 2u);
    for (const TrackBridge::TrackEntry& e : moved->GetTrackEntries()) {
        // An entry can hold a negative id when it names nothing. Testing the sign first keeps that
        // from becoming a huge unsigned id.
        TrackStretch* carried = e.stretch >= 0 ? cel.GetTrackStretch(uint32_t(e.stretch)) : nullptr;
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(e.stretch & 1, 1) << "the carried track moved with its bridge";
        EXPECT_EQ(carried->GetParentBridge(), moved);
        for (int32_t v : {e.startVertex, e.endVertex}) {
            TrackVertex* vertex = v >= 0 ? cel.GetTrackVertex(uint32_t(v)) : nullptr;
            ASSERT_NE(vertex, nullptr);
            // The link is checked from the vertex's side too: entry, stretch and vertex all have
            // to agree on the new id.
            EXPECT_TRUE(vertex->HasLink(e.stretch));
        }
    }
    // Deleting the bridge takes exactly its carried tracks.
    const uint32_t stretches = cel.CountStretches();
    cel.DeleteTrackStretch(moved->GetId());
    // The bridge and its two tracks; the stretch on the other layer stays.
    EXPECT_EQ(cel.CountStretches(), stretches - 3);
}

// A carried track deleted by another edit leaves its id free; the stretch
// that takes it is not the bridge's to delete.
TEST(TrackBridgeEdits, ABridgeNeverDeletesAStretchThatTookTheIdOfATrackItCarried)
{
    // An id by itself does not show that a stretch still belongs to the bridge, since freed ids
    // are given out again. Deletion has to spare a stretch that merely has an id the bridge once
    // used.
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    TrackBridge* bridge = LayBridge(cel, cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(100, 0)), kViaduct);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr));
    const uint32_t gone = uint32_t(bridge->GetTrackEntries()[0].stretch);
    cel.DeleteTrackStretch(gone);
    const uint32_t other = cel.Connect(cel.NewTrackVertex(At(0, 300)), cel.NewTrackVertex(At(100, 300)));
    ASSERT_EQ(other, gone) << "the freed id is taken again";
    // The second carried track is untouched and must still go with its bridge, so sparing the
    // stranger does not mean sparing everything.
    const uint32_t kept = uint32_t(bridge->GetTrackEntries()[1].stretch);
    cel.DeleteTrackStretch(bridge->GetId());
    EXPECT_NE(cel.GetTrackStretch(other), nullptr) << "not the bridge's";
    EXPECT_EQ(cel.GetTrackStretch(kept), nullptr) << "its own carried track went with it";
}

TEST(TrackBridgeEdits, ATunnelsEndsKeepToTheTenMetreGridAndNeverMeet)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    LayBridge(cel, a, b, kTunnel);
    TrackVertex& end = *cel.GetTrackVertex(b);
    end.SetPosition(At(123, 47, 5));
    // Each coordinate goes to the nearest multiple of ten: 123 becomes 120 and 47 becomes 50. Only
    // x and y are changed.
    EXPECT_NEAR(end.GetPosition().x, 120.0f, 1e-4f);
    EXPECT_NEAR(end.GetPosition().y, 50.0f, 1e-4f);
    EXPECT_NEAR(end.GetPosition().z, 5.0f, 1e-4f) << "the height is kept";
    // Onto the other end: pushed 30.9 m on towards (3, 4), down to the grid.
    end.SetPosition(At(3, 4));
    // The direction towards (3, 4) is (0.6, 0.8). Going 30.9 m further from there gives about
    // (21.5, 28.7), and rounding down gives (20, 20), clear of the other end at (0, 0).
    EXPECT_NEAR(end.GetPosition().x, 20.0f, 1e-4f);
    EXPECT_NEAR(end.GetPosition().y, 20.0f, 1e-4f);

    // A plain bridge's ends go where they are put.
    const uint32_t c = cel.NewTrackVertex(At(0, 300)), d = cel.NewTrackVertex(At(100, 300));
    LayBridge(cel, c, d, kViaduct);
    cel.GetTrackVertex(d)->SetPosition(At(123, 347));
    EXPECT_NEAR(cel.GetTrackVertex(d)->GetPosition().x, 123.0f, 1e-4f);
}

// The cell's layer questions over a small world: rail on route layer 2
// carrying an object of layer 5; a road on layer 3 carrying a car of layer 1
// and a sign of layer 3; layer 4 without track; rail on session layer 128.
TEST(WorldCelLayers, TrackObjectsOrderAndKindStateOfEachLayer)
{
    // Builds one small world and asks it three things in turn: what stands on each layer's track,
    // whether a given order of layers conflicts with it, and when the layer state cached in each
    // stretch is worked out again.
    Specs specs;
    LayerTable layers;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    cel.SetLayerTable(&layers);
    // Route layers are numbered from 0 in the order they are added, and the checks below use these
    // ids directly.
    for (int i = 0; i < 6; ++i) {
        uint8_t id = 255;
        ASSERT_TRUE(layers.AddLayer("route " + std::to_string(i), 1, id));
        ASSERT_EQ(id, i);
    }
    uint8_t session = 0;
    ASSERT_TRUE(layers.AddLayer("session", 2, session));
    ASSERT_EQ(session, 128);
    // Lays a separate 50 m stretch at its own y, so none of the three is linked to another.
    const auto line = [&](float y, uint8_t layer, const KUID& asset) {
        TrackStretch* s = cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, y)), cel.NewTrackVertex(At(50, y)), layer));
        s->SetTrackAsset(asset);
        return s;
    };
    TrackStretch* rail = line(0, 2, kRail);
    TrackStretch* road = line(100, 3, kRoad);
    TrackStretch* sessionRail = line(200, 128, kRail);
    ASSERT_EQ(rail->GetLayer(), 2);
    ASSERT_EQ(sessionRail->GetLayer(), 128);
    LayeredObject later(5, false), car(1, true), sign(3, false);
    rail->Attach(&later, 10.0f, 1);
    road->Attach(&car, 10.0f, 1);
    road->Attach(&sign, 20.0f, 1);

    struct Query
    {
        const char* what;
        bool (*ask)(const WorldCel&);
        bool expected;
    };
    // Ranges include their ends, as in 5 to 5. The later objects of a layer include those of the
    // layer itself, which is why the sign of layer 3 counts on the road of layer 3. The car of
    // layer 1 on that road is not found even in the range 0 to 2.
    const Query queries[] = {
        {"layer 2 has track", [](const WorldCel& c) { return c.LayerHasTrack(2); }, true},
        {"the road's layer has track", [](const WorldCel& c) { return c.LayerHasTrack(3); }, true},
        {"layer 4 has none", [](const WorldCel& c) { return c.LayerHasTrack(4); }, false},
        {"an object of layer 5 on layer 2's track", [](const WorldCel& c) { return c.LayerCarriesLaterObjects(2); }, true},
        {"layer 2's object is not in 6..255", [](const WorldCel& c) { return c.LayerCarriesObjectsInRange(2, 6, 255); }, false},
        {"the road's own-layer sign", [](const WorldCel& c) { return c.LayerCarriesLaterObjects(3); }, true},
        {"the road's car is left out", [](const WorldCel& c) { return c.LayerCarriesObjectsInRange(3, 0, 2); }, false},
        {"no track, no objects", [](const WorldCel& c) { return c.LayerCarriesLaterObjects(4); }, false},
        {"objects of layer 5 stand only on layer 2", [](const WorldCel& c) { return c.LayerCarriesObjectsInRange(3, 5, 5); }, false},
    };
    for (const Query& q : queries)
        EXPECT_EQ(q.ask(cel), q.expected) << q.what;

    struct Order
    {
        const char* what;
        std::vector<std::pair<uint8_t, int16_t>> ordered; // every other layer -1
        bool conflict;
    };
    // A conflict needs both layers to have an order, with the object's layer coming before that of
    // the track it stands on. With layer 2 at 1 and layer 5 at 0, the object of layer 5 would come
    // before its rail. Equal orders do not conflict, and cars on a road are ignored.
    const Order orders[] = {
        {"nothing ordered", {}, false},
        {"layer 5 before the rail's layer 2", {{2, 1}, {5, 0}}, true},
        {"layer 5 after layer 2", {{2, 0}, {5, 1}}, false},
        {"the rail's layer unordered", {{5, 0}}, false},
        {"the object's layer unordered", {{2, 1}}, false},
        {"the road's car before the road is left out", {{3, 1}, {1, 0}}, false},
        {"the road's sign shares its order", {{3, 1}, {1, 2}}, false},
        {"layer 5 before session layer 128 with nothing of 5 on it", {{128, 3}, {5, 0}, {2, 0}}, false},
    };
    for (const Order& o : orders) {
        std::array<int16_t, 256> table;
        // -1 marks a layer without an order, so a case lists only the layers it is about.
        table.fill(-1);
        for (const auto& [layer, order] : o.ordered)
            table[layer] = order;
        EXPECT_EQ(cel.HasLayerOrderConflict(table), o.conflict) << o.what;
        // Starts at 255 to show that the call leaves it alone when there is no conflict.
        uint8_t at = 255;
        EXPECT_EQ(cel.HasLayerOrderConflict(table, &at), o.conflict) << o.what;
        EXPECT_EQ(at, o.conflict ? 2 : 255) << o.what << ": the carrying stretch's layer, only on a conflict";
    }

    // Cached layer state: worked out on first use, kept while the table
    // changes unannounced, dropped by a reset of the stretch's layer kind
    // (its own layer or its second layer) and then worked out afresh.
    road->SetSecondLayer(128);
    // The first call works the state out and stores it. No layer is hidden or locked yet, so only
    // the computed flag is set.
    for (TrackStretch* s : {rail, road, sessionRail})
        EXPECT_EQ(s->GetLayerState(), TrackStretch::kLayerStateComputed);
    // Changing the table does not reach the stretches: they keep their stored state until the cell
    // resets that layer's kind.
    ASSERT_TRUE(layers.SetVisible(2, false));
    ASSERT_TRUE(layers.SetLocked(128, true));
    EXPECT_EQ(rail->GetLayerState(), TrackStretch::kLayerStateComputed) << "kept until reset";
    cel.ResetLayerKindState(2);
    // HasLayerState only tells whether a state is stored. GetLayerState would work it out again
    // and hide the effect of the reset, so it comes after these checks.
    EXPECT_TRUE(rail->HasLayerState()) << "a route layer is not of the session kind";
    EXPECT_FALSE(road->HasLayerState()) << "its second layer is of the session kind";
    EXPECT_FALSE(sessionRail->HasLayerState());
    // Worked out afresh, the state now shows the lock set on layer 128 above.
    EXPECT_EQ(sessionRail->GetLayerState(), TrackStretch::kLayerStateComputed | TrackStretch::kLayerStateLocked);
    cel.ResetLayerKindState(1);
    EXPECT_FALSE(rail->HasLayerState());
    // Layer 2 was hidden before the first reset, but the rail shows it only now that its own kind,
    // 1, has been reset.
    EXPECT_EQ(rail->GetLayerState(), TrackStretch::kLayerStateComputed | TrackStretch::kLayerStateHidden);
    // No locked flag, although the road's second layer 128 is locked: the second layer decides
    // when the state is dropped, and here the state itself follows layer 3.
    EXPECT_EQ(road->GetLayerState(), TrackStretch::kLayerStateComputed);

    // The three objects were declared after the cell and are destroyed before it, so they are
    // detached while both still exist.
    rail->Detach(&later);
    road->Detach(&car);
    road->Detach(&sign);
}

} // namespace bridgeedittest
