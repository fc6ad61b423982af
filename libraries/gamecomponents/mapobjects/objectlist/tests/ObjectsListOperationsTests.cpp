// The list's own operations on placed objects: track marks and cameras
// made in place, the objects of a cell deleted, trackside layers checked
// against their track's, a train's vehicles remapped together, a pick at a
// screen point and the datum texts measured from the world-origin marker.

#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "cameras/MOCamera.h"
#include "geo/GlobalCoordinates.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "index/AssetIndex.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideAssetSpec.h"
#include "undo/UndoItemRefList.h"
#include "undo/UndoStateBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace objectslistoperationstest {

using meshobjecttest::BoxSubject;

// Parses the text from memory, with the build line put in front, so a caller gives only the tags
// its spec is about.
TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(("holvar-build 3.5\n" + text).c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// Counts by walking the list, so an object that a refused call had left behind would show up in
// the total.
size_t Count(Objects& list)
{
    size_t n = 0;
    list.GetList().ForEach([&](WorldListItem*) { ++n; });
    return n;
}

// The layer is set before the object is added because the list picks the id by it: bit 0 of the id
// is 0 for a route layer and 1 for a session layer. A stub whose layer came later would already
// hold an id of the wrong half.
MapObjectStub* Stub(Objects& list, const WorldCoordinate& at, uint8_t layer = 0)
{
    auto* stub = new MapObjectStub(nullptr, KUID(800, 61, 0));
    stub->StorePosition(at);
    stub->SetLayer(layer, 0);
    list.AddObject(stub);
    return stub;
}

// Two stretches of 100 m, on layers 3 and 7.
struct Track
{
    WorldCel cel;
    uint32_t low = 0, high = 0;
    Track()
    {
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, false));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 100.0f, 0.0f, 0.0f, false));
        const uint32_t c = cel.NewTrackVertex(WorldCoordinate(0, 0, 200.0f, 0.0f, 0.0f, false));
        low = cel.Connect(a, b);
        // The two stretches share vertex b, so this one runs from x = 100 to x = 200. A place 40 m
        // along it is therefore at x = 140, which the track mark test checks.
        high = cel.Connect(b, c);
        cel.GetTrackStretch(low)->SetLayer(3);
        cel.GetTrackStretch(high)->SetLayer(7);
    }
};

// One spec with a trackside tag and one without it, so a test can show that the list tells them
// apart by the asset's own config.
struct TracksideSpecs
{
    MOTracksideAssetSpec board{KUID(800, 70, 0), nullptr, Config("kind \"scenery\"\ntrackside 3\n")};
    MapObjectAssetSpec hut{KUID(800, 72, 0), nullptr, Config("kind \"scenery\"\n")};
    TracksideSpecs()
    {
        // The members are built, and their configs parsed, before this body runs. The settings
        // start here, ahead of both Init calls.
        AssetIndex::Global().StartEmptySettings();
        board.Init();
        hut.Init();
    }
};

// Makes a mark on a route layer and on a session layer, then tries two references that cannot give
// one. The layer must be in force before the id is chosen, which is what the parity check shows.
TEST(ObjectsListOperations, ATrackMarkIsLayeredAsItIsMadeAndTakesAnIdOfItsLayersHalf)
{
    TracksideSpecs specs;
    Track track;
    Objects list(nullptr);
    struct Case
    {
        const char* what;
        uint8_t layer;
        uint32_t half;
    };
    for (const Case& c : {Case{"route layer", 5, 0u}, Case{"session layer", 130, 1u}}) {
        // 40 m along the second stretch, which starts at x = 100, gives the position x = 140
        // expected below. The id is left to the list.
        MapKindBase* mark =
            list.CreateTrackMark(SpecReference(&specs.board), Trackpos(&track.cel, track.high, 40.0f, 1), c.layer);
        ASSERT_NE(mark, nullptr) << c.what;
        EXPECT_EQ(mark->GetLayer(), c.layer) << c.what;
        EXPECT_EQ(mark->GetId() & 1u, c.half) << c.what;
        EXPECT_TRUE(mark->GetName().empty()) << c.what << ": not named automatically";
        // The cast proves that the list built the trackside class and not a plain map object; only
        // that class knows the stretch it is attached to.
        auto* onTrack = dynamic_cast<MOTrackside*>(mark);
        ASSERT_NE(onTrack, nullptr) << c.what;
        EXPECT_EQ(onTrack->GetAttachedStretch(), track.cel.GetTrackStretch(track.high)) << c.what;
        EXPECT_NEAR(mark->GetPosition().x, 140.0f, 1e-3f) << c.what;
    }
    EXPECT_EQ(list.CreateTrackMark(SpecReference(&specs.hut), Trackpos(&track.cel, track.low, 10.0f, 1), 5), nullptr)
        << "plain scenery makes no track mark";
    // An empty reference is refused with null, as the spec without the trackside tag is. The count
    // below stays at the two marks of the loop, so neither refused call leaves an object in the
    // list.
    EXPECT_EQ(list.CreateTrackMark(SpecReference(), Trackpos(&track.cel, track.low, 10.0f, 1), 5), nullptr);
    EXPECT_EQ(Count(list), 2u);
}

// The two coordinates are in different cells on purpose: the target must keep its own cell, and
// the viewing direction must still be worked out across the cell border.
TEST(ObjectsListOperations, ACameraStandsWhereItIsPlacedLookingAtItsTarget)
{
    AssetIndex::Global().StartEmptySettings();
    Objects list(nullptr);
    const WorldCoordinate at(0, 0, 10.0f, 20.0f, 5.0f, false);
    const WorldCoordinate target(1, 0, 30.0f, 20.0f, 4.0f, false);
    // The last two arguments are the mode and the layer, 1 and 130. Without an id argument the
    // list chooses one, odd here because 130 is a session layer.
    MapKindBase* made = list.AddCamera(at, target, 1, 130);
    auto* camera = dynamic_cast<MOCamera*>(made);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClassId(), MOCamera::kClassId);
    EXPECT_TRUE(camera->HasFlagBit(MOCamera::kBitPlacedCamera));
    EXPECT_EQ(camera->GetMode(), 1);
    EXPECT_EQ(camera->GetLayer(), 130);
    EXPECT_EQ(camera->GetId() & 1u, 1u) << "a session layer's id";
    EXPECT_FLOAT_EQ(camera->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(camera->GetPosition().y, 20.0f);
    EXPECT_EQ(camera->GetLookAt().cellX, 1) << "the target as given, not moved along with the camera";
    EXPECT_FLOAT_EQ(camera->GetLookAt().x, 30.0f);
    EXPECT_FLOAT_EQ(camera->GetLookAt().z, 4.0f);
    // The target is one 720 m cell further east, so it is 720 + 30 - 10 = 740 m away in x, level
    // in y and 1 m lower. The forward vector's x is then almost exactly 1. Had the cell been
    // ignored, the distance would be 20 m and x still about 0.999, so the cell check above is the
    // one that catches that.
    EXPECT_GT(camera->GetViewForward().x, 0.99f) << "looking east at it";

    // Here the caller asks for id 8, an even one to suit route layer 4. Asking for it a second
    // time gives null and leaves the first camera in place, so the list ends with two cameras.
    MapKindBase* again = list.AddCamera(at, target, 0, 4, 8);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 8u);
    EXPECT_EQ(list.AddCamera(at, target, 0, 4, 8), nullptr) << "the id is taken";
    EXPECT_EQ(Count(list), 2u);
}

// The cell that counts is the one the position falls in, not the one it was written with. Cells
// are 720 m wide, so x = 700 in cell 0 stays there, while x = 730 in cell 0 is x = 10 in cell 1.
TEST(ObjectsListOperations, TheObjectsOfACellAreDeletedWhereverTheirPositionNormalisesTo)
{
    AssetIndex::Global().StartEmptySettings();
    Objects list(nullptr);
    MapObjectStub* home = Stub(list, WorldCoordinate(0, 0, 700.0f, 5.0f, 0.0f, false));
    Stub(list, WorldCoordinate(1, 0, 5.0f, 5.0f, 0.0f, false));
    Stub(list, WorldCoordinate(0, 0, 730.0f, 5.0f, 0.0f, false)); // cell (1, 0) once normalised
    MapObjectStub* above = Stub(list, WorldCoordinate(1, 1, 5.0f, 5.0f, 0.0f, false));
    // Two go: the stub written in cell (1, 0) and the one that normalises into it. The stub in (1,
    // 1) shares only the x cell and has to stay, so both cell numbers are compared.
    EXPECT_EQ(list.DeleteInCell(1, 0), 2u);
    EXPECT_EQ(Count(list), 2u);
    EXPECT_EQ(list.GetList().GetItem(home->GetId()), home);
    EXPECT_EQ(list.GetList().GetItem(above->GetId()), above);
    // A cell with nothing in it is no error; the count of deleted objects is simply 0.
    EXPECT_EQ(list.DeleteInCell(5, 5), 0u);
}

// Covers two queries that compare a trackside object's own layer with the layer of the stretch it
// stands on: one by a table of layer places, the other by a range of layer numbers.
TEST(ObjectsListOperations, TracksideLayersAreCheckedAgainstTheirTracksLayers)
{
    TracksideSpecs specs;
    Track track;
    Objects list(nullptr);
    // On the layer-7 stretch, itself on layer 5; a plain object on layer 2 is never compared.
    MapKindBase* sign =
        list.CreateTracksideObject(SpecReference(&specs.board), Trackpos(&track.cel, track.high, 50.0f, 1), 5);
    ASSERT_NE(sign, nullptr);
    sign->SetLayer(5, 1);
    // Both tables below are written for a sign on layer 5 and a track on layer 7, so the test
    // stops here if the sign is elsewhere.
    ASSERT_EQ(sign->GetLayer(), 5);
    Stub(list, WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f, false), 2);

    struct Order
    {
        const char* what;
        // The places given to layer 5, the sign's, and layer 7, the track's. -1 stands for a layer
        // without a place in the order.
        int16_t own, track;
        bool inOrder;
    };
    // The order is broken only when both layers have a place and the object's own comes before the
    // track's: 1 against 2 fails, while 2 against 2 and 3 against 2 pass. If either is -1 there is
    // nothing to compare and the check passes.
    const Order orders[] = {
        {"own layer ordered before the track's", 1, 2, false},
        {"own layer ordered after the track's", 3, 2, true},
        {"same place", 2, 2, true},
        {"own layer not ordered", -1, 2, true},
        {"track's layer not ordered", 1, -1, true},
    };
    for (const Order& c : orders) {
        int16_t order[256];
        // Every layer starts without a place, so only the three entries set next can influence the
        // result.
        for (int16_t& entry : order)
            entry = -1;
        order[2] = 0; // the plain object's, ordered first: not trackside, not compared
        order[5] = c.own;
        order[7] = c.track;
        // 0xEE is a marker value. It must survive a passing check, which leaves the byte alone; a
        // failing check replaces it with 7, the track's layer and not the object's.
        uint8_t out = 0xEE;
        EXPECT_EQ(list.CheckTracksideLayerOrder(order, &out), c.inOrder) << c.what;
        EXPECT_EQ(out, c.inOrder ? 0xEE : 7) << c.what;
        EXPECT_EQ(list.CheckTracksideLayerOrder(order), c.inOrder) << c.what << " (no out byte)";
    }

    struct Range
    {
        const char* what;
        // The first number is the trackside object's own layer; low and high bound the layer of
        // its track, both ends included.
        uint8_t layer, low, high;
        bool found;
    };
    // With the track on layer 7, the range 7 to 7 still finds it and 0 to 6 does not. Layer 2
    // holds only the plain stub, so even the full range 0 to 255 finds nothing there.
    const Range ranges[] = {
        {"track layer inside", 5, 6, 8, true},
        {"track layer at both ends", 5, 7, 7, true},
        {"track layer above", 5, 0, 6, false},
        {"no trackside object on the layer", 2, 0, 255, false},
    };
    for (const Range& c : ranges) {
        uint8_t out = 0xEE;
        EXPECT_EQ(list.FindTracksideAttachedInRange(c.layer, c.low, c.high, &out), c.found) << c.what;
        // The byte is compared only after a hit; the test makes no demand on what it holds
        // otherwise.
        if (c.found) {
            EXPECT_EQ(out, 7) << c.what;
        }
    }
}

// A vehicle whose layer change moves its whole train, as the vehicles' does.
class TrainVehicle final : public MapKindBase
{
public:
    // Each vehicle adds itself to the vector it shares with the others and keeps a reference to
    // it. A vehicle made early therefore also reaches those that join later.
    explicit TrainVehicle(std::vector<TrainVehicle*>& train)
        : MapKindBase(nullptr, SpecReference(), MapKindSpecParams()), m_train(train)
    {
        SetFlagBit(kBitVehicleKind, true);
        train.push_back(this);
    }
    uint32_t GetClassId() const override { return 0x76656854; }
    // Moves every vehicle of the train, itself included, through the base class's SetLayer. The
    // qualified name matters: a plain call would be virtual, land in this override again and
    // recurse without end.
    void SetLayer(uint8_t layer, int flag) override
    {
        ++calls;
        for (TrainVehicle* vehicle : m_train)
            vehicle->MapKindBase::SetLayer(layer, flag);
    }
    // Counts calls of the override only. Vehicles carried along by another one's call go through
    // the base method and stay at 0, which lets the test see which vehicle was asked to move.
    int calls = 0;

private:
    std::vector<TrainVehicle*>& m_train;
};

// Moving one vehicle moves the whole train, so the list must ask just one of them, yet still
// record all of them for undo and give each a new id.
TEST(ObjectsListOperations, ATrainsVehiclesAreAllRecordedButOnlyTheFirstIsMoved)
{
    alignas(W2WorldState) static unsigned char storage[sizeof(W2WorldState)];
    W2WorldState& world = *reinterpret_cast<W2WorldState*>(storage);
    AssetIndex::Global().StartEmptySettings();
    // Undo has to be switched on and the object kind installed before the step is filled, because
    // the test counts what the step records.
    KOBSetSettingBool("general", "disable-undo", false);
    Objects::InstallUndoKind();
    Objects list(&world);
    std::vector<TrainVehicle*> train;
    for (int i = 0; i < 3; ++i) {
        auto* vehicle = new TrainVehicle(train);
        // The base method is called directly so that setting up neither moves the other vehicles
        // nor counts as a call.
        vehicle->MapKindBase::SetLayer(3, 1);
        list.AddObject(vehicle);
    }
    MapObjectStub* hut = Stub(list, WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f, false), 3);
    MapObjectStub* other = Stub(list, WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f, false), 4);
    std::vector<uint32_t> before;
    // The ids are kept because the remap replaces them: layer 3 gives even ids and layer 130 odd
    // ones.
    for (const TrainVehicle* vehicle : train)
        before.push_back(vehicle->GetId());

    uint16_t map[256];
    // An entry of 0x8000 leaves its layer as it is. Only layer 3 gets a target, so the stub on
    // layer 4 must come through unchanged.
    for (uint16_t& entry : map)
        entry = 0x8000u;
    map[3] = 130;
    LayerOperation operation;
    operation.Init(true);
    UndoStateBuffer step(world);
    // The result counts objects whose layer changed, not calls made: three vehicles and the hut
    // give 4, although only the first vehicle and the hut needed a call of their own.
    EXPECT_EQ(list.RemapLayers(map, &operation, &step), 4u);
    EXPECT_EQ(step.Modified().Size(), 4u) << "the three vehicles and the hut";
    EXPECT_EQ(train[0]->calls, 1);
    EXPECT_EQ(train[1]->calls, 0);
    EXPECT_EQ(train[2]->calls, 0);
    for (size_t i = 0; i < train.size(); ++i) {
        EXPECT_EQ(train[i]->GetLayer(), 130) << i;
        EXPECT_EQ(train[i]->GetId() & 1u, 1u) << i << ": every vehicle takes a session id";
        EXPECT_EQ(list.GetList().GetItem(train[i]->GetId()), train[i]) << i;
        // The operation keeps the old id with the new one, so whatever refers to a vehicle by its
        // former id can be translated.
        EXPECT_EQ(operation.Map(LayerOperation::kObject, int32_t(before[i])), int32_t(train[i]->GetId())) << i;
    }
    EXPECT_EQ(hut->GetLayer(), 130);
    EXPECT_EQ(other->GetLayer(), 4);
}

// An object that carries items of its own (as scenery with track its track).
class CarryingObject final : public MapKindBase
{
public:
    CarryingObject() : MapKindBase(nullptr, SpecReference(), MapKindSpecParams()) {}
    uint32_t GetClassId() const override { return 0x63617279; }
    // The carried item is appended before the object itself, and the test expects the step to keep
    // that order. The ruler is a bare reference with id 7; no ruler is made for it.
    void CollectUndoItems(const UndoItemRef& self, UndoItemRefList& out) const override
    {
        out.Append(UndoItemRef::ForId(UndoItemRef::kRuler, 7, true));
        out.Append(self);
    }
};

// RecordModify is called once for each object, but the carrier contributes two entries and the hut
// one, hence a size of 3. The context tells them apart: 1 for the carried ruler, 0 for the object
// being edited.
TEST(ObjectsListOperations, AnEditOfAnObjectRecordsWhatTheObjectCarriesFirst)
{
    alignas(W2WorldState) static unsigned char storage[sizeof(W2WorldState)];
    W2WorldState& world = *reinterpret_cast<W2WorldState*>(storage);
    AssetIndex::Global().StartEmptySettings();
    KOBSetSettingBool("general", "disable-undo", false);
    Objects::InstallUndoKind();
    Objects list(&world);
    auto* carrier = new CarryingObject;
    list.AddObject(carrier);
    MapObjectStub* hut = Stub(list, WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f, false));
    UndoStateBuffer step(world);
    step.RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, carrier, false));
    step.RecordModify(UndoItemRef::ForItem(UndoItemRef::kMapObject, hut, false));
    ASSERT_EQ(step.Modified().Size(), 3u);
    EXPECT_EQ(step.Modified()[0].kind, UndoItemRef::kRuler);
    EXPECT_EQ(step.Modified()[0].context, 1) << "restored, never the edit itself";
    EXPECT_EQ(step.Modified()[1].id, carrier->GetId());
    EXPECT_EQ(step.Modified()[1].context, 0);
    EXPECT_EQ(step.Modified()[2].id, hut->GetId()) << "a plain object records itself alone";
}

// A world with a camera at (0, 0, 1) looking north, 1600 by 900 pixels.
struct ScreenWorld : ::testing::Test
{
    // The specs are initialised before their meshes are precached. The box subject lives only for
    // the length of this constructor and serves both specs.
    ScreenWorld()
    {
        AssetIndex::Global().StartEmptySettings();
        spec.Init();
        BoxSubject boxes;
        spec.PrecacheOn(boxes);
        datumSpec.Init();
        datumSpec.PrecacheOn(boxes);
    }
    // Members are destroyed in reverse order, so without this reset the mesh world, declared last,
    // would go before the world does.
    ~ScreenWorld() override { world.reset(); }

    // Sets the view from which PickAtScreen makes its ray, so it has to run before the picks. The
    // quarter turn about the x axis levels the view towards north, along +y.
    void Aim()
    {
        world->SetFocusCoordinate(WorldCoordinate(0, 0, 0.0f, 0.0f, 1.0f, true));
        world->SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, 3.14159265f / 2));
        world->SetCameraProjection(3.14159265f / 3, 0.0f);
        world->SetScreenSize(1600, 900);
    }

    // The position is stored before the mesh object is embedded, and the meshes are locked last.
    // The lock is needed because a pick passes over objects whose meshes are not shown.
    MapObjectStub* PlaceNorth(Objects& objects, float y)
    {
        auto* stub = new MapObjectStub(nullptr, spec.GetKUID());
        stub->StorePosition(WorldCoordinate(0, 0, 0.0f, y, 0.0f));
        objects.AddObject(stub);
        EXPECT_TRUE(stub->EmbedMeshObject(SpecReference(&spec), meshes, *world->GetSpatialManager()));
        stub->GetMeshObject()->LockMeshes(1);
        return stub;
    }

    // Puts the given effects inside the default mesh entry; with an empty text the entry has just
    // its auto-create tag.
    static std::string Table(const std::string& effects)
    {
        return "kind \"scenery\"\nholvar-build 3.5\nmesh-table\n{\n  default\n  {\n    auto-create 1\n" + effects +
               "  }\n}\n";
    }

    MapObjectAssetSpec spec{KUID(800, 97, 0), nullptr, meshobjecttest::Config(Table(""))};
    MapObjectAssetSpec datumSpec{
        KUID(800, 98, 0), nullptr,
        meshobjecttest::Config(Table("    effects\n    {\n      datum\n      {\n        kind \"name\"\n      }\n    }\n"))};
    std::unique_ptr<W2WorldState> world =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("ListOperationsTest"));
    MeshObjectWorld meshes;
};

TEST_F(ScreenWorld, APickAtAScreenPointFollowsTheWorldsRayThroughIt)
{
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Aim();
        Objects objects(world.get());
        PlaceNorth(objects, 100.0f);
        MapObjectStub* near = PlaceNorth(objects, 50.0f);
        EXPECT_EQ(objects.PickAtScreen(0.5f, 0.5f, 0, 0, false), near) << "straight ahead";
        EXPECT_EQ(objects.PickAtScreen(0.5f, 0.1f, 0, 0, false), nullptr) << "above both";
        EXPECT_EQ(objects.PickAtScreen(0.95f, 0.5f, 0, 0, false), nullptr) << "to the right of both";
        // Neither stub has bit 20 set. Passing it both as the mask and as the wanted value asks
        // for objects that have it, so both are passed over although the ray hits them.
        constexpr uint64_t kBit = uint64_t(1) << 20;
        EXPECT_EQ(objects.PickAtScreen(0.5f, 0.5f, kBit, kBit, false), nullptr) << "the flags are asked too";
    }));
    Objects alone(nullptr);
    EXPECT_EQ(alone.PickAtScreen(0.5f, 0.5f, 0, 0, false), nullptr) << "no world, no ray";
}

// The text depends on two positions, so the test moves each in turn and expects the difference,
// object minus marker, every time.
TEST_F(ScreenWorld, DatumTextsAreMeasuredFromTheWorldOriginMarker)
{
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Objects objects(world.get());
        auto* post = new MapObject(nullptr, SpecReference(&datumSpec));
        post->StorePosition(WorldCoordinate(0, 0, 300.0f, 50.0f, 0.0f, false));
        objects.AddObject(post);
        ASSERT_TRUE(post->EmbedMeshObject(SpecReference(&datumSpec), meshes, *world->GetSpatialManager()));
        MeshObject* shown = post->GetMeshObject();
        ASSERT_NE(shown, nullptr);
        // The flag comes from the name effect called datum in the spec's mesh table. The test
        // stops here without it, since the text read below would not be a datum.
        ASSERT_TRUE(shown->GetStateFlags() & MeshObject::kDatumNameText);
        const auto text = [&] { return std::string(shown->GetNameText(0)->value.TextOrEmpty()); };
        // The expected text is made by the same coordinate class from an offset in metres, so the
        // test fixes the distances and not the wording.
        const auto expected = [](float dx, float dy) {
            GlobalCoordinates place;
            const float delta[3] = {dx, dy, 0.0f};
            place.Offset(delta, 0.0);
            return std::string(place.ToText().TextOrEmpty());
        };

        objects.RefreshOriginDependents();
        EXPECT_EQ(text(), "") << "no marker, no datum";

        auto* marker = new MapObjectStub(nullptr, Objects::kWorldOriginAsset);
        marker->StorePosition(WorldCoordinate(0, 0, 100.0f, 50.0f, 0.0f, false));
        objects.AddObject(marker);
        objects.RefreshOriginDependents();
        // The post is at (300, 50) and the marker at (100, 50), which leaves 200 m in x and 0 in
        // y.
        EXPECT_EQ(text(), expected(200.0f, 0.0f));
        // Guards the comparison above: if every offset gave the same text, it would pass without
        // proving anything.
        EXPECT_NE(text(), expected(0.0f, 0.0f));

        marker->StorePosition(WorldCoordinate(0, 0, 100.0f, -950.0f, 0.0f, false));
        // RefreshOriginDependents is not called this time; the marker's own change must reach the
        // post. In y the distance is now 50 - (-950) = 1000 m.
        static_cast<MapKindBase*>(marker)->OnTransformChanged();
        EXPECT_EQ(text(), expected(200.0f, 1000.0f)) << "the marker placed anew";

        // Placing the object measures it again.
        post->StorePosition(WorldCoordinate(0, 0, 1300.0f, 50.0f, 0.0f, false));
        static_cast<MapKindBase*>(post)->OnTransformChanged();
        // With the marker still at (100, -950), x becomes 1300 - 100 = 1200 and y stays at 1000.
        EXPECT_EQ(text(), expected(1200.0f, 1000.0f));
    }));
}

} // namespace objectslistoperationstest
