/*
 * Checks how placed objects are written and read as byte records, and how a list of them saves,
 * loads, merges, pastes, selects and deletes. The record tests build bytes by hand and load them
 * into a single stub under a chosen format number, while the list tests fill a list with stubs and
 * often pass it through a memory stream or a folder into a second list. Each list test installs
 * the stub services first, so they are still in place when its lists are destroyed. Ids recur
 * throughout: objects on route layers get even ids from 0 upwards, those on session layers odd
 * ones.
 */
#include "MapObjectAssetSpec.h"
#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "MapObjectStub.h"
#include "Objects.h"
#include "TestSupport.h"
#include "folders/KOBDatabaseFolders.h"
#include "graph/LayerOperation.h"
#include "items/WorldItemLoadContext.h"
#include "state/W2WorldState.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include "tests/ObjectRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

using objectrecordtest::BytesOf;
using objectrecordtest::Record;

// The base record's fields after the flag byte: cell (3, -2), (1, 2, 3), yaw 0.5, roll 0.25, offset 1.5.
Record& Placement(Record& r)
{
    // Two 16-bit cells and six floats make 28 bytes. With the flag byte before and the layer byte
    // after, a format 8 base record is 30 bytes long.
    return r.I16(3).I16(-2).F32(1).F32(2).F32(3).F32(0.5f).F32(0.25f).F32(1.5f);
}

// Loads a record as a stub under a list format.
void LoadUnder(MapObjectStub& stub, const Record& record, int32_t format)
{
    const KUID asset(700, 1, 0);
    // The format and the asset are not in the record; the load takes them from this context. It is
    // given the address of a local, so it has to be cleared before the function returns.
    WorldItemLoadContext::Set(nullptr, &asset, format);
    std::unique_ptr<CXStreamDynamicBuffer> s = record.Stream();
    stub.Load(*s);
    WorldItemLoadContext::Clear();
}

// The stubs' world-item services installed for a test.
struct StubServices
{
    // Installed for as long as this object lives. Declared first in a test, it is destroyed last,
    // after the lists that may still need the services.
    MapObjectItemServices services;
    StubServices()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
    }
    ~StubServices() { WorldItemKindServices::Install(nullptr); }
};

// Gives a stub that is not yet in a list, its layer already set so that adding it picks the right
// half of the ids. Height 0.5 and yaw 0.25 are the same for all, and the paste test counts on
// both.
MapObjectStub* Stub(const KUID& asset, float x, float y, uint8_t layer)
{
    auto* stub = new MapObjectStub(nullptr, asset);
    stub->StorePosition(WorldCoordinate(0, 0, x, y, 0.5f, false));
    stub->StoreAngles(0.25f, 0.0f);
    stub->SetLayer(layer, 0);
    return stub;
}

} // namespace

TEST(MapObjectRecords, BaseRecordsOfFormatsSevenAndEightDecode)
{
    Record eight;
    // Format 8 opens with a flag byte, here 1, and closes with the layer. Format 7 below has
    // neither.
    eight.U8(1);
    Placement(eight).U8(5);
    MapObjectStub a(nullptr, KUID(700, 1, 0));
    LoadUnder(a, eight, 8);
    EXPECT_EQ(a.GetPosition().cellX, 3);
    EXPECT_EQ(a.GetPosition().cellY, -2);
    EXPECT_FLOAT_EQ(a.GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(a.GetYaw(), 0.5f);
    EXPECT_FLOAT_EQ(a.GetRoll(), 0.25f);
    EXPECT_FLOAT_EQ(a.GetHeightOffset(), 1.5f);
    EXPECT_EQ(a.GetLayer(), 5);
    EXPECT_TRUE(a.HasFlagBit(MapKindBase::kBitParamsLoaded));
    // Records below format 9 end after the base part, so the flags are the defaults, with only bit
    // 32 added by the load.
    EXPECT_EQ(a.GetFlags(), MapKindSpecParams::kDefaultFlags | (uint64_t(1) << 32)) << "no params record below 9";

    Record seven;
    // The first byte is already part of the cell. A reader that expected a flag byte here would
    // shift every field by one, which the cell and position checks would show.
    Placement(seven);
    MapObjectStub b(nullptr, KUID(700, 1, 0));
    LoadUnder(b, seven, 7);
    EXPECT_EQ(b.GetPosition().cellX, 3);
    EXPECT_FLOAT_EQ(b.GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(b.GetHeightOffset(), 1.5f);
    EXPECT_EQ(b.GetLayer(), 0) << "no flag byte, no layer";
}

// Each case is a hand-made record followed by one marker byte, so the test sees both the decoded
// values and how far the reader went.
TEST(MapObjectRecords, ParamsRecordsOfVersionsZeroAndOneDecode)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> tail; // after u64 flags and two dig-hole bytes
        uint8_t version;
        bool read;
        uint64_t flags;
    };
    // The flags of version 1 need more than 32 bits, so a reader that took only half of them would
    // fail. Version 0 has one extra byte at the end, 0xAB, which must be skipped. Version 2 is
    // unknown: the read returns false and the defaults stay.
    const Case cases[] = {
        {"version 1", {}, 1, true, 0x123456789ull},
        {"version 0 drops one more byte", {0xAB}, 0, true, 0x80000044ull},
        {"version 2 reads nothing more", {}, 2, false, MapKindSpecParams::kDefaultFlags},
    };
    for (const Case& c : cases) {
        Record r;
        // -3 is stored as the byte 253 and must come back as -3, so the dig-hole bytes are read as
        // signed.
        r.U8(c.version).U64(c.flags).U8(uint8_t(-3)).U8(7);
        r.bytes.insert(r.bytes.end(), c.tail.begin(), c.tail.end());
        r.U8(0xEE); // what follows the record
        std::unique_ptr<CXStreamDynamicBuffer> s = r.Stream();
        MapKindSpecParams params;
        EXPECT_EQ(ReadMapObjectSpecParams(*s, params), c.read) << c.name;
        // The next byte must be the 0xEE put behind the record. Had the reader stopped early or
        // late, for instance by leaving 0xAB unread in version 0, another value would turn up. For
        // a version it refuses, the position is not checked.
        uint8_t next = 0;
        s->ReadBytes(&next, 1);
        if (!c.read) {
            EXPECT_EQ(params.flags, MapKindSpecParams::kDefaultFlags) << c.name;
            continue;
        }
        EXPECT_EQ(params.flags, c.flags) << c.name;
        EXPECT_EQ(params.digHole[0], -3) << c.name;
        EXPECT_EQ(params.digHole[1], 7) << c.name;
        EXPECT_EQ(next, 0xEE) << c.name << ": the record ends where it should";
    }
}

TEST(MapObjectRecords, AStubWritesItsBaseAndParamsRecordsAndReadsThemBack)
{
    MapObjectStub stub(nullptr, KUID(700, 2, 0));
    stub.StorePosition(WorldCoordinate(1, 1, 10.0f, 20.0f, 3.0f, false));
    stub.SetLayer(130, 0);
    stub.SetFlagBit(29, true);
    CXStreamDynamicBuffer out;
    stub.Save(out);
    const std::vector<uint8_t> bytes = BytesOf(out);
    // The 11 bytes after the base record are the params record: one for the version, eight for the
    // flags and two for the dig hole.
    ASSERT_EQ(bytes.size(), size_t(MapKindBase::kBaseRecordSize + 11));
    // Byte 0 is the flag byte and bytes 1 to 28 hold the placement, so the layer is byte 29 and
    // the params record starts at byte 30.
    EXPECT_EQ(bytes[29], 130);
    EXPECT_EQ(bytes[30], 1) << "params version";

    Record again;
    again.bytes = bytes;
    MapObjectStub back(nullptr, KUID(700, 2, 0));
    // Format 9 is needed to read the params record as well; under 8, flag 29 would not come back.
    LoadUnder(back, again, 9);
    EXPECT_EQ(back.GetLayer(), 130);
    EXPECT_TRUE(back.HasFlagBit(29));
    EXPECT_FLOAT_EQ(back.GetPosition().y, 20.0f);
}

TEST(MapObjectRecords, ClearingStateFlagsTakesTheKindBitsWithThem)
{
    MapObjectStub stub(nullptr, KUID::Null());
    for (int bit : {0, 12, 16, 19, 20, 21, 22, 25})
        stub.SetFlagBit(bit, true);
    // 0x100001 names only bits 0 and 20, yet 12, 16, 19, 21 and 22 have to go with them. Bit 25 is
    // not of that group and stays, so the call does not just wipe everything.
    MapObjectStub::ClearStateFlags(stub, 0x100001);
    for (int bit : {0, 12, 16, 19, 20, 21, 22})
        EXPECT_FALSE(stub.HasFlagBit(bit)) << bit;
    EXPECT_TRUE(stub.HasFlagBit(25));
}

// Saves a mixed list, loads it into a second one and saves that again. Equal bytes mean that
// nothing a stub stores was lost or changed on the way, ids and unknown assets included.
TEST(Objects, AWorldOfStubsSavesReloadsAndSavesAgainByteForByte)
{
    StubServices services;
    Objects first(nullptr);
    first.AddObject(Stub(KUID(700, 3, 0), 1, 2, 0));
    first.AddObject(Stub(KUID(700, 4, 1), 100, 200, 3));
    first.AddObject(Stub(KUID(700, 5, 0), 300, 10, 129));
    first.AddObject(Stub(KUID(700, 3, 0), 5, 5, 0));
    first.AddObject(Stub(KUID(999999, 77, 0), 50, 60, 0)); // an asset nobody has
    ASSERT_EQ(first.GetList().CountItems(), 5u);
    // Id 1 goes to the third object because it is the first on a session layer. The four others
    // take 0, 2, 4 and 6 in the order they were added.
    EXPECT_EQ(first.GetList().GetItem(1)->GetAssetKUID(), KUID(700, 5, 0)) << "a session layer takes an odd id";

    CXStreamDynamicBuffer saved;
    first.Save(saved, 0);
    const std::vector<uint8_t> bytes = BytesOf(saved);
    ASSERT_GE(bytes.size(), 8u);
    // The stream opens with the list's format number, 9, the first one with params records.
    EXPECT_EQ(bytes[0], 9);

    Objects second(nullptr);
    CXStreamDynamicBuffer in;
    in.Write(bytes.data(), bytes.size());
    // The stream stands at its end after the write and must go back to the start before the list
    // reads it.
    in.Seek(0, 0);
    second.Load(in, 0);
    ASSERT_EQ(second.GetList().CountItems(), 5u);
    // Id 6 is the fourth route object, the one whose asset does not exist. It must be loaded all
    // the same, otherwise saving a world would drop every object whose asset is not installed.
    auto* missing = dynamic_cast<MapObjectStub*>(second.GetList().GetItem(6));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetAssetKUID(), KUID(999999, 77, 0)) << "kept for the next save";
    CXStreamDynamicBuffer again;
    second.Save(again, 0);
    const std::vector<uint8_t> second_bytes = BytesOf(again);
    // The sizes are compared first, so the loop can index both buffers and name the first byte
    // that differs.
    ASSERT_EQ(second_bytes.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(second_bytes[i], bytes[i]) << "at byte " << i;
}

TEST(Objects, SavingTheRouteWritesOnlyTheRoutesObjects)
{
    StubServices services;
    Objects list(nullptr);
    list.AddObject(Stub(KUID(700, 3, 0), 1, 2, 0));
    list.AddObject(Stub(KUID(700, 5, 0), 3, 4, 129));
    CXStreamDynamicBuffer route;
    // With 8 only the route's objects are written, and the one on layer 129 is left out. The world
    // test above passes 0 and gets both kinds.
    list.Save(route, 8);
    Objects back(nullptr);
    route.Seek(0, 0);
    back.Load(route, 8);
    ASSERT_EQ(back.GetList().CountItems(), 1u);
    EXPECT_EQ(back.GetList().GetItem(0)->GetAssetKUID(), KUID(700, 3, 0));
}

TEST(Objects, FilesAreWrittenWholeAndReadFromTheOldExtensionWhenMissing)
{
    StubServices services;
    vosktest::TempFolder folder("vosk-objects");
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("route")));
    Objects list(nullptr);
    list.AddObject(Stub(KUID(700, 3, 0), 1, 2, 0));
    ASSERT_TRUE(list.SaveFile(*accessor, CXString("mapfile.obj"), 8));
    Objects back(nullptr);
    // Only mapfile.obj was written. Asked for the .obs name, the load finds no such file and tries
    // the old extension.
    EXPECT_TRUE(back.LoadFile(*accessor, CXString("mapfile.obs"), 8)) << "falls back to mapfile.obj";
    EXPECT_EQ(back.GetList().CountItems(), 1u);
    Objects none(nullptr);
    // No profile file was written under either extension, so the load reports false.
    EXPECT_FALSE(none.LoadFile(*accessor, CXString("profile.obs"), 16));
}

TEST(Objects, AMergeRenumbersTheSourceAndWritesNoFile)
{
    StubServices services;
    Objects target(nullptr);
    target.AddObject(Stub(KUID(700, 3, 0), 1, 2, 0));
    Objects source(nullptr);
    source.AddObject(Stub(KUID(700, 6, 0), 10, 20, 0));
    source.AddObject(Stub(KUID(700, 7, 0), 30, 40, 0));
    LayerOperation operation;
    // The third number is the offset for object ids. The source's ids 0 and 2 become 100 and 102,
    // which keeps its first object from meeting the target's own id 0.
    operation.InitOffsets(0, 0, 100, 0);
    const std::filesystem::path cache(std::string(KOBGetCacheFolder().View()));
    target.Merge(source, operation);
    EXPECT_EQ(target.GetList().CountItems(), 3u);
    ASSERT_NE(target.GetList().GetItem(100), nullptr);
    EXPECT_EQ(target.GetList().GetItem(100)->GetAssetKUID(), KUID(700, 6, 0));
    EXPECT_EQ(target.GetList().GetItem(102)->GetAssetKUID(), KUID(700, 7, 0));
    // The new ids are given to the source's own objects, so the source list is changed by the
    // merge and can be looked up by them afterwards.
    EXPECT_NE(source.GetList().GetItem(100), nullptr) << "the source was renumbered";
    // Looks both in the cache folder and, next, in the working directory, so a temporary file
    // would be noticed in either.
    EXPECT_FALSE(std::filesystem::exists(cache / "merge.tmp"));
    EXPECT_FALSE(std::filesystem::exists("merge.tmp"));
}

// Copies one object out of a 30 m box and pastes it back under each of the four turns. Every paste
// starts from the same copied bytes, so the turns do not add up.
TEST(Objects, PastingWithAQuarterTurnPutsTheCopiedObjectsWhereTheTurnTakesThem)
{
    StubServices services;
    Objects list(nullptr);
    list.AddObject(Stub(KUID(700, 3, 0), 10, 2, 0));
    list.AddObject(Stub(KUID(700, 4, 0), 100, 100, 0)); // outside the box
    WorldBox box;
    WorldCoordinate low(0, 0, 0, 0, 0, false);
    WorldCoordinate high(0, 0, 30, 30, 0, false);
    box.InitSpanning(low, high);
    // The box is spanned at height 0, while the stubs stand at 0.5; without this they would lie
    // outside it.
    box.SetUnboundedZ();
    CXStreamDynamicBuffer copy;
    EXPECT_GT(list.CopyInBox(box, copy, false), 8u);
    // The copy shifts the objects while it writes them, so the original must be checked to be back
    // at x = 10.
    EXPECT_FLOAT_EQ(static_cast<MapKindBase*>(list.GetList().GetItem(0))->GetPosition().x, 10.0f) << "moved back";

    struct Turn
    {
        int32_t rotation;
        float x, y, yaw;
    };
    // In a box 30 m wide a turn of 1 takes (x, y) to (y, 30 - x), so (10, 2) goes to (2, 20). A
    // turn of 2 gives (30 - x, 30 - y) = (20, 28) and 3 gives (30 - y, x) = (28, 10). The yaw
    // grows by three quarters, a half and a quarter of a full turn.
    const Turn turns[] = {{0, 10, 2, 0.25f}, {1, 2, 20, 0.25f + 4.712389f}, {2, 20, 28, 0.25f + 3.1415927f},
                          {3, 28, 10, 0.25f + 1.5707964f}};
    for (const Turn& t : turns) {
        // Each paste reads the stream from its start, so it is rewound every time.
        copy.Seek(0, 0);
        EXPECT_EQ(list.PasteInBox(box, copy, t.rotation, 0), 1u) << t.rotation;
        // The object in the box is removed before the copy goes in, and the one at (100, 100) is
        // not touched: 2 - 1 + 1 = 2.
        EXPECT_EQ(list.GetList().CountItems(), 2u) << "the box was cleared first";
        MapKindBase* pasted = nullptr;
        // The pasted object is a new one and is looked for by its asset, so the test does not
        // depend on the id it got.
        list.GetList().ForEach([&](WorldListItem* item) {
            auto* object = static_cast<MapKindBase*>(item);
            if (object->GetAssetKUID() == KUID(700, 3, 0))
                pasted = object;
        });
        ASSERT_NE(pasted, nullptr);
        EXPECT_NEAR(pasted->GetPosition().x, t.x, 1e-4f) << t.rotation;
        EXPECT_NEAR(pasted->GetPosition().y, t.y, 1e-4f) << t.rotation;
        EXPECT_FLOAT_EQ(pasted->GetPosition().z, 0.5f);
        EXPECT_NEAR(pasted->GetYaw(), t.yaw, 1e-5f) << t.rotation;
    }
}

TEST(Objects, TheWorldOriginMarkerIsFoundByItsAsset)
{
    StubServices services;
    Objects list(nullptr);
    // -1 means that no marker is placed. 0 could not serve for that, since it is the id of the
    // first route object.
    EXPECT_EQ(list.GetWorldOriginId(), -1);
    list.AddObject(Stub(KUID(700, 3, 0), 1, 2, 0));
    const uint32_t id = list.AddObject(Stub(KUID(44179, 60014, 0), 0, 0, 0));
    EXPECT_EQ(list.GetWorldOriginId(), int32_t(id));
}

TEST(Objects, LayersBoxesAndNearbyDeletionsSelectByPlacement)
{
    StubServices services;
    Objects list(nullptr);
    list.AddObject(Stub(KUID(700, 3, 0), 10, 10, 2));
    MapObjectStub* dependent = Stub(KUID(700, 4, 0), 50, 50, 0);
    // This object is on layer 0 and only refers to layer 2 as its secondary layer, so deleting
    // layer 2 must not delete it.
    dependent->SetSecondaryLayer(2);
    list.AddObject(dependent);
    MapObjectStub* flagged = Stub(KUID(700, 5, 0), 20, 20, 0);
    flagged->SetFlagBit(29, true);
    list.AddObject(flagged);
    EXPECT_TRUE(list.IsLayerUsed(2));
    EXPECT_FALSE(list.IsLayerUsed(5));

    WorldBox box;
    WorldCoordinate low(0, 0, 0, 0, 0, false);
    WorldCoordinate high(0, 0, 30, 30, 0, false);
    box.InitSpanning(low, high);
    box.SetUnboundedZ();
    // A mask of 0 asks for no flags, so the box alone decides: (10, 10) and (20, 20) are in it,
    // (50, 50) is not. The next call demands bit 29 and narrows it to the flagged one.
    EXPECT_EQ(list.CollectInBox(box, 0, 0).size(), 2u);
    const std::vector<MapKindBase*> backdrops = list.CollectInBox(box, uint64_t(1) << 29, uint64_t(1) << 29);
    ASSERT_EQ(backdrops.size(), 1u);
    EXPECT_EQ(backdrops[0], flagged);

    list.DeleteLayer(2);
    EXPECT_FALSE(list.IsLayerUsed(2));
    EXPECT_EQ(dependent->GetSecondaryLayer(), 0) << "falls back to its own layer";
    // Only the object that is itself on layer 2 was deleted; the dependent and the flagged one
    // remain.
    EXPECT_EQ(list.GetList().CountItems(), 2u);

    // The render origin one cell west: (20, 20) of cell 0 is 740 m east of its x.
    const uint32_t flaggedId = flagged->GetId();
    // Cells are 720 m wide, so 740 m from cell -1 is x = 20 in cell 0, and the 1 m radius reaches
    // only the flagged stub. Its id was read beforehand because the stub no longer exists after
    // this call.
    list.DeleteNear(-1, 0, 740.0f, 20.0f, 1.0f);
    EXPECT_EQ(list.GetList().CountItems(), 1u);
    EXPECT_EQ(list.GetList().GetItem(flaggedId), nullptr);
}

TEST(Objects, EnumerationsNeedTheKindsBitsAndScriptClass)
{
    StubServices services;
    Objects list(nullptr);
    MapObjectStub* junction = Stub(KUID(700, 3, 0), 10, 10, 0);
    // The junction has the flag of its kind, so the empty result below comes from the missing
    // script class alone.
    junction->SetFlagBit(17, true);
    list.AddObject(junction);
    // Without a script class of the kind no object is listed.
    EXPECT_TRUE(list.Enumerate(Objects::Kind::Junctions, true).empty());
    EXPECT_TRUE(list.Enumerate(Objects::Kind::Triggers, true).empty());
}

TEST(MapObjectRecords, StubBoundsFollowTheObjectsSize)
{
    MapObjectStub stub(nullptr, KUID(700, 1, 0));
    stub.StorePosition(WorldCoordinate(0, 0, 100.0f, 200.0f, 0.0f, false));
    // The bits are set on the same stub one after another. In the last step 40 and 29 are both
    // set, and the 16000 m of bit 29 prevail over the 2 m of bit 40.
    const std::pair<int, float> sizes[] = {{-1, 20.0f}, {40, 2.0f}, {29, 16000.0f}};
    for (const auto& [bit, radius] : sizes) {
        if (bit >= 0)
            stub.SetFlagBit(bit, true);
        WorldBox box;
        stub.GetBounds(box);
        EXPECT_FALSE(box.IsEmpty());
        EXPECT_NEAR(box.maxX - box.minX, 2.0f * radius, 1e-2f) << bit;
    }
}

TEST(Objects, TheWorldsObjectFilesGoThroughItsObjectList)
{
    StubServices services;
    // Only the world's identity is used: its object list is found by it.
    alignas(W2WorldState) static unsigned char storage[sizeof(W2WorldState)];
    W2WorldState& world = *reinterpret_cast<W2WorldState*>(storage);
    vosktest::TempFolder folder("vosk-objectfiles");
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("route")));
    MapObjectFiles files;
    {
        // The list registers itself for its world while it lives. The enclosing block ends its
        // life, after which the lookup must give null.
        Objects list(&world);
        EXPECT_EQ(files.GetObjectList(world), &list.GetList());
        MapObjectStub* named = Stub(KUID(700, 3, 0), 1, 2, 0);
        named->SetName("Signal box");
        list.AddObject(named);
        list.AddObject(Stub(KUID(44179, 60014, 0), 0, 0, 0));
        // The marker was added second on a route layer, so its id is 2.
        EXPECT_EQ(files.GetOriginObjectId(world), 2);
        EXPECT_EQ(std::string(files.GetName(named).Text()), "Signal box");
        files.SetLayer(named, 70); // neither kind: unchanged
        EXPECT_EQ(files.GetLayer(named), 0);
        files.SetLayer(named, 5);
        EXPECT_EQ(files.GetLayer(named), 5);
        // The name is given without an extension; the file checked below shows that .obs is added.
        ASSERT_TRUE(files.SaveFile(world, *accessor, "mapfile", 8));
    }
    EXPECT_EQ(files.GetObjectList(world), nullptr) << "the list left with its world";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "mapfile.obs"));
    // A new list for the same world has to exist before the load, because the files object looks
    // the list up by the world and fills that one.
    Objects again(&world);
    files.LoadFile(world, *accessor, "mapfile", 8);
    EXPECT_EQ(again.GetList().CountItems(), 2u);
}

TEST(Objects, MissingAssetsAreCleanedUp)
{
    StubServices services;
    Objects list(nullptr);
    list.AddObject(Stub(KUID(999999, 1, 0), 1, 1, 0)); // no such asset
    MapObjectStub* unnamed = Stub(KUID::Null(), 2, 2, 0);
    list.AddObject(unnamed);
    MapObjectStub* named = Stub(KUID::Null(), 3, 3, 0);
    named->SetName("Lost");
    list.AddObject(named);
    // The two that go are the stub with an asset that cannot be found and the one with a null
    // asset but a name. A null asset without a name does not count as missing.
    EXPECT_EQ(list.DeleteMissingAssets(), 2u);
    ASSERT_EQ(list.GetList().CountItems(), 1u);
    EXPECT_EQ(list.GetList().GetItem(unnamed->GetId()), unnamed) << "no asset and no name stays";
    // With bit 0 set, the same stub that was kept a moment ago is now deleted, so the flag is
    // looked at as well as the asset and the name.
    unnamed->SetFlagBit(0, true);
    EXPECT_EQ(list.DeleteMissingAssets(), 1u) << "the trackside bit off the track";
}

TEST(Objects, ObjectsAreCreatedFromTheirSpecPlacedAndAdded)
{
    StubServices services;
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\nmesh-table\n{\n  default\n  {\n  }\n}\n";
    TagContainer config = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    config.LoadFromStream(in, false);
    // The spec is made outside the block that holds the list, so it outlives the objects created
    // from it.
    MapObjectAssetSpec spec(KUID(800, 50, 0), nullptr, config);
    spec.Init();
    {
        Objects list(nullptr);
        // A reference without a spec gives null instead of an object.
        EXPECT_EQ(list.CreateObject(SpecReference(), WorldCoordinate(), 0.0f, 0.0f, 0), nullptr);
        MapKindBase* made = list.CreateObject(SpecReference(&spec), WorldCoordinate(0, 0, 700.0f, 5.0f, 2.0f, false),
                                              1.0f, 0.5f, 130);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetAssetKUID(), KUID(800, 50, 0));
        EXPECT_EQ(made->GetLayer(), 130);
        EXPECT_EQ(made->GetId() & 1u, 1u) << "a session layer's odd id";
        EXPECT_FLOAT_EQ(made->GetYaw(), 1.0f);
        EXPECT_FLOAT_EQ(made->GetHeightOffset(), 0.5f);
        // An id already in use is refused before anything is replaced. The free id 40 next is
        // even, as layer 0 needs, and is taken exactly as asked.
        EXPECT_EQ(list.CreateObject(SpecReference(&spec), WorldCoordinate(), 0.0f, 0.0f, 0, made->GetId()), nullptr)
            << "an id that is taken";
        EXPECT_NE(list.CreateObject(SpecReference(&spec), WorldCoordinate(), 0.0f, 0.0f, 0, 40), nullptr);
        EXPECT_NE(list.GetList().GetItem(40), nullptr);
    }
}
