/*
 * Checks map objects from their single records up to whole lists of them. Records are written to
 * memory streams, read back under a load context and compared by field or byte by byte, and lists
 * are saved and reloaded through installed item services that find specs by KUID. Further tests
 * cover names in the script router, placement setters, product queues, and the replacing,
 * remapping and undoing of listed objects. The load context, the item services, the asset index
 * and the cached asset soups are shared by the whole process, so helpers set the first two up and
 * clear them again, and tests give their specs different KUIDs.
 */
#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectItemServices.h"
#include "MapObjectStub.h"
#include "Objects.h"
#include "objects/MapKindWorld.h"
#include "LogContextCapture.h"
#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "assetapi/KOBAssetData.h"
#include "graph/LayerOperation.h"
#include "index/AssetIndex.h"
#include "state/W2WorldState.h"
#include "undo/UndoItemKindHandler.h"
#include "undo/UndoStateBuffer.h"
#include "items/WorldItemLoadContext.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include "tests/ObjectRecordBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MapObjectTestsLocal
{

using objectrecordtest::BytesOf;
using objectrecordtest::Record;

// Loads one record the way a world load would, with the asset and the record format given by the
// global load context. The context is set before Load and cleared after it, so nothing of it
// reaches the next load.
void LoadUnder(MapObject& object, const Record& record, int32_t format)
{
    const KUID asset(800, 60, 0);
    WorldItemLoadContext::Set(nullptr, &asset, format);
    std::unique_ptr<CXStreamDynamicBuffer> s = record.Stream();
    object.Load(*s);
    WorldItemLoadContext::Clear();
}

// The extra text goes between the header and the mesh table, so it must consist of whole lines
// ending in a newline; otherwise its last tag would run into "mesh-table".
TagContainer SceneryConfig(const std::string& extra)
{
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\n" + extra +
                             "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n";
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// Scenery specs known by KUID: a full one (a trigger), a simple one.
struct Specs
{
    // The two differ only by the trigger tag, which is enough to make a spec non-simple. Both have
    // to be initialised before they are used, which the constructor does.
    MapObjectAssetSpec full{KUID(800, 60, 0), nullptr, SceneryConfig("trigger 1\n")};
    MapObjectAssetSpec simple{KUID(800, 61, 0), nullptr, SceneryConfig("")};
    Specs()
    {
        full.Init();
        simple.Init();
    }
    SpecReference Find(const KUID& kuid)
    {
        if (kuid == full.GetKUID())
            return SpecReference(&full);
        if (kuid == simple.GetKUID())
            return SpecReference(&simple);
        // An empty reference stands for an asset that is not installed; the loading tests depend
        // on this to get a stub for an unknown KUID.
        return SpecReference();
    }
};

// The map objects' world-item services over the specs, installed for a test.
struct Services
{
    // The lookup keeps a reference to the Specs, so those must be declared first and outlive this
    // object. The destructor installs null, not whatever was installed before, so two of these
    // must not be nested.
    MapObjectItemServices services;
    explicit Services(Specs& specs)
    {
        services.SetSpecLookup([&specs](const KUID& kuid) { return specs.Find(kuid); });
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
    }
    ~Services() { WorldItemKindServices::Install(nullptr); }
};

// Stores a placement directly, without the snapping and clamping of the setters, so the values
// come back exactly. The yaw of 0.75 is what the replacement test looks for later.
void Place(MapKindBase& object, float x, float y, uint8_t layer)
{
    object.StorePosition(WorldCoordinate(0, 0, x, y, 0.5f, false));
    object.StoreAngles(0.75f, 0.0f);
    object.SetLayer(layer, 0);
}


TEST(MapObject, ANonSimpleSpecMakesAFullObjectWithItsParams)
{
    Specs specs;
    // CreateObject hands back a plain pointer, which the unique_ptr takes over. The object comes
    // as its base type, so the cast below is what shows that a full object was made.
    std::unique_ptr<MapKindBase> made(specs.full.CreateObject(nullptr));
    auto* map = dynamic_cast<MapObject*>(made.get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetClassId(), WorldItemFactory::ClassIdOf("mOBJ"));
    EXPECT_EQ(map->GetAssetKUID(), KUID(800, 60, 0));
    EXPECT_TRUE(map->HasFlagBit(MapObject::kBitFullObject));
    EXPECT_TRUE(map->HasFlagBit(MapKindBase::kBitTrigger)) << "the spec's params";
    EXPECT_FALSE(map->CanBeStub());
    // An object without a spec is allowed: it has the null KUID and may be a stub. Several tests
    // below use such objects where the spec doesn't matter.
    MapObject orphan(nullptr, SpecReference());
    EXPECT_TRUE(orphan.CanBeStub()) << "no spec";
    EXPECT_EQ(orphan.GetAssetKUID(), KUID::Null());
}

TEST(MapObject, RecordsWrittenAreReadBackWithNameAndProperties)
{
    Specs specs;
    MapObject first(nullptr, SpecReference(&specs.full));
    Place(first, 10, 20, 3);
    first.SetScriptName("Signal box");
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("level"), 7);
    first.SetProperties(soup);
    CXStreamDynamicBuffer out;
    first.Save(out);
    const std::vector<uint8_t> bytes = BytesOf(out);
    // The 9 bytes are a 4-byte version, a 4-byte word and one byte that tells whether properties
    // follow, which puts that byte at index 8. The base record comes after them.
    ASSERT_GE(bytes.size(), 9u + MapKindBase::kBaseRecordSize);
    EXPECT_EQ(bytes[0], 4) << "record version";
    EXPECT_EQ(bytes[8], 1) << "has properties";

    MapObject second(nullptr, SpecReference(&specs.full));
    Record again;
    again.bytes = bytes;
    LoadUnder(second, again, 9);
    EXPECT_EQ(second.GetScriptName(), "Signal box");
    EXPECT_EQ(second.GetLayer(), 3);
    EXPECT_FLOAT_EQ(second.GetPosition().y, 20.0f);
    ASSERT_FALSE(second.GetProperties().IsNull());
    EXPECT_EQ(second.GetProperties().GetInt(TagContainer::MakeTagName("level"), 0), 7);
    // Saving the loaded object again and comparing all bytes also covers the fields that are not
    // checked by name above.
    CXStreamDynamicBuffer out2;
    second.Save(out2);
    EXPECT_EQ(BytesOf(out2), bytes);
}

TEST(MapObject, ItsScriptNameIsItsNodesNameInTheRouterAsItJoinsAndWhenRenamed)
{
    // Declared before the objects, so they are destroyed first and the router still exists when
    // they go.
    GSRuntime::GSContext context;
    GSRouter& router = *context.router;
    MapObject tower(nullptr, SpecReference());
    MapObject gate(nullptr, SpecReference());
    MapObject plain(nullptr, SpecReference());
    tower.SetScriptName("Tower");
    // Setting a script name before the object is routed must not put it in the name table. It is
    // found only once AddNode has run, as step 0 checks.
    EXPECT_EQ(router.FindNodeByName("Tower"), nullptr) << "not routed yet";
    ASSERT_TRUE(router.AddNode(&tower));
    ASSERT_TRUE(router.AddNode(&gate));
    ASSERT_TRUE(router.AddNode(&plain));
    EXPECT_FALSE(plain.hasName) << "an object without a script name has no node name";

    // Each step, then what the name table finds for each name.
    struct Step
    {
        // Null in the first step, which renames nothing and looks at the state left by the three
        // AddNode calls.
        MapObject* object;
        const char* name;
        // This and the next two are what looking up "Tower", "Gate" and "Shed" must find, not the
        // objects of those names: in the last step the one found as "Gate" is plain.
        GSRuntime::GSNode* tower;
        GSRuntime::GSNode* gate;
        GSRuntime::GSNode* shed;
    };
    // A rename frees the old name, so "Tower" finds nothing from step 2 on. When gate gives its
    // name up in step 4, the name does not pass to plain, which asked for it in step 3 and was
    // turned down; plain gets it only by asking again.
    const Step steps[] = {
        {nullptr, nullptr, &tower, nullptr, nullptr},
        {&gate, "Gate", &tower, &gate, nullptr},
        {&tower, "Shed", nullptr, &gate, &tower},
        {&plain, "Gate", nullptr, &gate, &tower}, // taken: the first holder keeps it
        {&gate, "", nullptr, nullptr, &tower},
        {&plain, "Gate", nullptr, &plain, &tower},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.object)
            step.object->SetScriptName(step.name);
        EXPECT_EQ(router.FindNodeByName("Tower"), step.tower) << "step " << i;
        EXPECT_EQ(router.FindNodeByName("Gate"), step.gate) << "step " << i;
        EXPECT_EQ(router.FindNodeByName("Shed"), step.shed) << "step " << i;
    }
    EXPECT_EQ(gate.GetScriptName(), "");
    EXPECT_EQ(plain.GetScriptName(), "Gate");
}

TEST(MapObject, EachRecordVersionReadsItsFields)
{
    struct Case
    {
        const char* what;
        Record record;
        // Whether the record is expected to be read. If not, the object must keep its defaults.
        bool placed;
    };
    // The header before the base record is 4, 5, 9, 8 and 9 bytes long for versions 0 to 4.
    // Reading one byte too many or too few would shift the base record, and cell, yaw, layer and
    // name would no longer match.
    const Case cases[] = {
        {"version 0: base and name only", Record().U32(0).Base().Text("a"), true},
        {"version 1: properties byte", Record().U32(1).U8(0).Base().Text("a"), true},
        {"version 2: word and byte", Record().U32(2).U32(0).U8(0).Base().Text("a"), true},
        {"version 3: the word only", Record().U32(3).U32(0).Base().Text("a"), true},
        {"version 4: word and byte", Record().U32(4).U32(9).U8(0).Base().Text("a"), true},
        {"version 5 reads nothing more", Record().U32(5).U32(0).U8(0).Base().Text("a"), false},
    };
    for (const Case& c : cases) {
        MapObject object(nullptr, SpecReference());
        LoadUnder(object, c.record, 9);
        if (c.placed) {
            EXPECT_EQ(object.GetPosition().cellX, 3) << c.what;
            EXPECT_FLOAT_EQ(object.GetYaw(), 0.5f) << c.what;
            EXPECT_EQ(object.GetLayer(), 4) << c.what;
            EXPECT_EQ(object.GetScriptName(), "a") << c.what;
        } else {
            EXPECT_EQ(object.GetPosition().cellX, 0) << c.what;
            EXPECT_FLOAT_EQ(object.GetYaw(), 0.0f) << c.what;
            EXPECT_EQ(object.GetScriptName(), "") << c.what;
        }
    }
    // The other fields of this record are valid, so only the yaw is replaced. A NaN let through
    // would spread into every position or rotation computed from it.
    MapObject nan(nullptr, SpecReference());
    LoadUnder(nan, Record().U32(4).U32(0).U8(0).Base(std::numeric_limits<float>::quiet_NaN()).Text(""), 9);
    EXPECT_EQ(nan.GetYaw(), 0.0f) << "a NaN yaw becomes 0";
}

// 9 is binary 1001 and 13 is 1101, so the profile flag adds the bit worth 4 and leaves the others
// as they were.
TEST(MapObject, ProfileDataAddsItsCategory)
{
    MapObject object(nullptr, SpecReference());
    object.SetLayer(2, 0);
    EXPECT_EQ(object.GetCategoryMask(), 9u);
    object.SetFlagBit(MapKindBase::kBitProfileData, true);
    EXPECT_EQ(object.GetCategoryMask(), 13u);
}

TEST(Objects, AWorldOfThreeMapObjectsAndTwoStubsSavesReloadsAndSavesAgainByteForByte)
{
    Specs specs;
    Services services(specs);
    Objects first(nullptr);
    auto* a = new MapObject(nullptr, SpecReference(&specs.full));
    Place(*a, 1, 2, 0);
    a->SetScriptName("Tower");
    auto* b = new MapObject(nullptr, SpecReference(&specs.full));
    // 129 needs all eight bits of the layer; read back as a signed byte it would come out as -127.
    Place(*b, 100, 200, 129);
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("count"), 3);
    b->SetProperties(soup);
    auto* c = new MapObject(nullptr, SpecReference(&specs.full));
    Place(*c, 300, 10, 2);
    auto* simple = new MapObjectStub(nullptr, specs.simple.GetKUID());
    // The known stub gets its spec's params; the one below has no spec to take them from, yet must
    // be saved and loaded like the others.
    simple->TakeSpecParams(specs.simple.GetParams());
    Place(*simple, 5, 5, 0);
    auto* missing = new MapObjectStub(nullptr, KUID(999999, 77, 0)); // an asset nobody has
    Place(*missing, 50, 60, 0);
    for (MapKindBase* object : std::vector<MapKindBase*>{a, b, c, simple, missing})
        first.AddObject(object);
    ASSERT_EQ(first.GetList().CountItems(), 5u);

    CXStreamDynamicBuffer saved;
    first.Save(saved, 0);
    const std::vector<uint8_t> bytes = BytesOf(saved);

    Objects second(nullptr);
    CXStreamDynamicBuffer in;
    in.Write(bytes.data(), bytes.size());
    // Writing leaves the stream at its end, so it is rewound before the load.
    in.Seek(0, 0);
    second.Load(in, 0);
    ASSERT_EQ(second.GetList().CountItems(), 5u);
    size_t full = 0;
    size_t stubs = 0;
    // The loaded items are looked up by the ids of the first list, which is still alive, so this
    // also checks that ids survive the reload.
    for (uint32_t id : {a->GetId(), b->GetId(), c->GetId(), simple->GetId(), missing->GetId()}) {
        WorldListItem* item = second.GetList().GetItem(id);
        ASSERT_NE(item, nullptr) << id;
        // Each item is tested against both types. Three plus two makes the five items, so none is
        // of another kind and none counts twice.
        full += dynamic_cast<MapObject*>(item) != nullptr;
        stubs += dynamic_cast<MapObjectStub*>(item) != nullptr;
    }
    EXPECT_EQ(full, 3u);
    EXPECT_EQ(stubs, 2u);
    auto* tower = dynamic_cast<MapObject*>(second.GetList().GetItem(a->GetId()));
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->GetScriptName(), "Tower");
    auto* counted = dynamic_cast<MapObject*>(second.GetList().GetItem(b->GetId()));
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->GetProperties().GetInt(TagContainer::MakeTagName("count"), 0), 3);
    EXPECT_EQ(counted->GetLayer(), 129);

    CXStreamDynamicBuffer again;
    second.Save(again, 0);
    const std::vector<uint8_t> second_bytes = BytesOf(again);
    // The sizes are compared first so that the loop stays inside both buffers. The loop then names
    // the first offset that differs, which a comparison of whole vectors would not do.
    ASSERT_EQ(second_bytes.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(second_bytes[i], bytes[i]) << "at byte " << i;
}

// Both objects are saved as full ones. What they become is decided on loading, from what the
// lookup finds for their asset.
TEST(Objects, AFullObjectOfAMissingOrSimpleAssetLoadsAsAStubThatKeepsItsPlace)
{
    Specs specs;
    Objects first(nullptr);
    auto* lost = new MapObject(nullptr, SpecReference(&specs.full));
    Place(*lost, 7, 8, 3);
    // Built directly as a full object although its spec is simple, which is the state a record can
    // be in when its asset has changed since it was saved.
    auto* plain = new MapObject(nullptr, SpecReference(&specs.simple));
    Place(*plain, 9, 9, 0);
    first.AddObject(lost);
    first.AddObject(plain);
    CXStreamDynamicBuffer saved;
    first.Save(saved, 0);

    Specs onlySimple;
    Services services(onlySimple);
    // Replaces the lookup that Services installed. The second Specs also holds a full spec under
    // the same KUID as the first, so without this the lost asset would be found.
    services.services.SetSpecLookup([&onlySimple](const KUID& kuid) {
        return kuid == onlySimple.simple.GetKUID() ? SpecReference(&onlySimple.simple) : SpecReference();
    });
    Objects second(nullptr);
    saved.Seek(0, 0);
    second.Load(saved, 0);
    auto* stub = dynamic_cast<MapObjectStub*>(second.GetList().GetItem(lost->GetId()));
    ASSERT_NE(stub, nullptr) << "the asset is missing";
    // The stub keeps the KUID of the asset that was not found, so a later save still names the
    // right one.
    EXPECT_EQ(stub->GetAssetKUID(), KUID(800, 60, 0));
    EXPECT_FLOAT_EQ(stub->GetPosition().x, 7.0f);
    EXPECT_EQ(stub->GetLayer(), 3);
    EXPECT_NE(dynamic_cast<MapObjectStub*>(second.GetList().GetItem(plain->GetId())), nullptr) << "simple spec";
}

// The content number becomes the middle part of the KUID, so each spec can have its own. Objects
// refer to the returned spec by pointer, so the caller has to keep it longer than the objects made
// from it.
std::unique_ptr<MapObjectAssetSpec> FullSpec(const std::string& extra, int32_t content)
{
    auto spec = std::make_unique<MapObjectAssetSpec>(KUID(800, content, 0), nullptr, SceneryConfig("trigger 1\n" + extra));
    spec->Init();
    return spec;
}

TEST(MapObject, PlacementSettersSnapStepAndClampByTheSpec)
{
    auto stepped = FullSpec("rotstep 15\nheight-range -1,1\nrotate-yz-range -10,10\nrollstep 5\n", 70);
    MapObject object(nullptr, SpecReference(stepped.get()));
    // 0.3 radians is 17.19 degrees; the nearest multiple of 15 is 15, which is 0.2618 radians.
    // With the flag true the step is a tenth of that, 1.5 degrees, and 17.19 goes to 16.5.
    object.SetYaw(0.3f, false);
    EXPECT_NEAR(object.GetYaw(), 0.2618f, 1e-4f) << "15 degrees";
    object.SetYaw(0.3f, true);
    EXPECT_NEAR(object.GetYaw(), 0.2880f, 1e-4f) << "16.5 degrees";
    object.SetHeightOffset(0.123f, false);
    EXPECT_NEAR(object.GetHeightOffset(), 0.12f, 1e-6f);
    object.SetHeightOffset(7.0f, false);
    EXPECT_FLOAT_EQ(object.GetHeightOffset(), 1.0f) << "kept in the range";
    // 0.06 radians is 3.44 degrees, which rounds up to one step of 5. The later 1.0 is 57.3
    // degrees and is held at the range's end of 10 degrees, or 0.1745 radians.
    object.SetRoll(0.06f);
    EXPECT_NEAR(object.GetRoll(), 0.0873f, 1e-4f) << "5 degrees";
    object.SetRoll(1.0f);
    EXPECT_NEAR(object.GetRoll(), 0.1745f, 1e-4f) << "at most 10 degrees";

    auto plain = FullSpec("rotate 0\n", 71);
    MapObject fixed(nullptr, SpecReference(plain.get()));
    fixed.SetYaw(0.3f, false);
    EXPECT_EQ(fixed.GetYaw(), 0.0f) << "not rotatable";
    fixed.SetRoll(0.3f);
    EXPECT_EQ(fixed.GetRoll(), 0.0f) << "no roll range";
    fixed.SetHeightOffset(60.0f, false);
    EXPECT_FLOAT_EQ(fixed.GetHeightOffset(), 50.0f) << "plain scenery's -50..50";

    struct Snap
    {
        const char* extra;
        float x, y, wantX, wantY;
    };
    // With a grid of 4, 5.1 is 1.275 steps and goes down to 4, while 6.1 is 1.525 steps and goes
    // up to 8. In the second row 13 and 21 go to 15 and 25, the middles of the 10 m squares they
    // lie in. Without a tag the position is left alone.
    const Snap snaps[] = {
        {"snapgrid 4\n", 5.1f, 6.1f, 4.0f, 8.0f},
        {"snapmode 2\n", 13.0f, 21.0f, 15.0f, 25.0f},
        {"", 13.0f, 21.0f, 13.0f, 21.0f},
    };
    int32_t content = 72;
    for (const Snap& c : snaps) {
        auto spec = FullSpec(c.extra, content++);
        MapObject snapped(nullptr, SpecReference(spec.get()));
        snapped.SetPosition(WorldCoordinate(0, 0, c.x, c.y, 0.0f, false));
        EXPECT_FLOAT_EQ(snapped.GetPosition().x, c.wantX) << c.extra;
        EXPECT_FLOAT_EQ(snapped.GetPosition().y, c.wantY) << c.extra;
    }
    MapObject still(nullptr, SpecReference(plain.get()));
    // The flag is cleared on the object, not on its spec, so a single object can be held in place.
    // The setter then leaves the position untouched.
    still.SetFlagBit(MapKindBase::kBitPositionEditable, false);
    still.SetPosition(WorldCoordinate(0, 0, 9.0f, 9.0f, 0.0f, false));
    EXPECT_EQ(still.GetPosition().x, 0.0f) << "not movable";
}

TEST(MapObject, ANamedObjectIsNeverTurnedIntoAStub)
{
    Specs specs;
    MapObject plain(nullptr, SpecReference(&specs.simple));
    // The simple spec allows a stub, so after the name is set the refusal can come only from the
    // name. The second object has no spec, which would also allow one, and is refused because of
    // its display name.
    EXPECT_TRUE(plain.CanBeStub());
    plain.SetScriptName("Gate");
    EXPECT_FALSE(plain.CanBeStub()) << "a stub would lose the name";
    MapObject renamed(nullptr, SpecReference());
    renamed.SetName("Old mill");
    EXPECT_FALSE(renamed.CanBeStub());
}

TEST(MapObject, ProfileDataCarriesThePropertySoupOnlyWithTheFlag)
{
    // Merged into the cache under the KUID that FullSpec is about to use, and before it runs, so
    // that the spec's Init can find it. The flag check below confirms that it arrived in the
    // object.
    TagContainer cached = TagContainer::MakeNew();
    cached.SetBool(TagContainer::MakeTagName("has-profile-data"), true);
    KOBMergeCachedAssetSoup(KUID(800, 80, 0), ".mapobject", cached);
    auto spec = FullSpec("", 80);
    MapObject first(nullptr, SpecReference(spec.get()));
    ASSERT_TRUE(first.HasFlagBit(MapKindBase::kBitProfileData));
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("coal"), 12);
    first.SetProperties(soup);
    CXStreamDynamicBuffer out;
    first.SaveProfileData(out);
    const std::vector<uint8_t> bytes = BytesOf(out);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 102);

    MapObject second(nullptr, SpecReference(spec.get()));
    Record record;
    record.bytes = bytes;
    second.LoadProfileData(*record.Stream());
    EXPECT_EQ(second.GetProperties().GetInt(TagContainer::MakeTagName("coal"), 0), 12);

    MapObject without(nullptr, SpecReference());
    std::unique_ptr<CXStreamDynamicBuffer> in = record.Stream();
    without.LoadProfileData(*in);
    EXPECT_TRUE(without.GetProperties().IsNull()) << "no profile data flag";
    // Without the flag the stream must not move at all, since no profile record was written for
    // such an object and whatever lies there belongs to the next reader.
    EXPECT_EQ(in->GetPosition(), 0) << "nothing read";
}

TEST(MapObject, ItsProductQueuesAreItsSpecsRecordsAndTravelInTheProfileRecord)
{
    TagContainer cached = TagContainer::MakeNew();
    cached.SetBool(TagContainer::MakeTagName("has-profile-data"), true);
    KOBMergeCachedAssetSoup(KUID(800, 81, 0), ".mapobject", cached);
    KOBMergeCachedAssetSoup(KUID(800, 82, 0), ".mapobject", cached);
    // The "note" tag between the two queues has a plain value. It must neither make a queue nor
    // use up an index, so gravel is number 1.
    auto two = FullSpec("queues\n{\n  coal\n  {\n    size 10\n  }\n  note 3\n  gravel\n  {\n    size 4\n  }\n}\n", 81);
    auto one = FullSpec("queues\n{\n  coal\n  {\n    size 6\n  }\n}\n", 82);

    MapObject first(nullptr, SpecReference(two.get()));
    ASSERT_EQ(first.CountQueues(), 2u) << "a tag that is no container makes no queue";
    EXPECT_EQ(first.GetQueue(0)->GetSize(), 10);
    EXPECT_EQ(first.GetQueue(1)->GetSize(), 4);
    EXPECT_EQ(first.GetQueue(2), nullptr);
    // Names match in exact case, and a name that is not found, the empty one included, gives -1.
    const struct
    {
        const char* name;
        int32_t index;
    } names[] = {{"coal", 0}, {"gravel", 1}, {"note", -1}, {"Coal", -1}, {"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(first.FindQueue(n.name), n.index) << n.name;
    EXPECT_EQ(MapObject(nullptr, SpecReference()).CountQueues(), 0u);

    // Both sizes are moved away from the spec's 10 and 4, so that what is read back can only have
    // come from the record.
    first.GetQueue(0)->SetSize(25);
    first.GetQueue(1)->SetSize(9);
    CXStreamDynamicBuffer out;
    first.SaveProfileData(out);
    // Four bytes placed behind the record. If exactly these are left after a load, the record was
    // read to its end and no further.
    const uint32_t after = 0xABCD;
    out.Write(&after, 4);
    Record record;
    record.bytes = BytesOf(out);

    // The same asset reads the queues back; another count skips them whole.
    MapObject second(nullptr, SpecReference(two.get()));
    std::unique_ptr<CXStreamDynamicBuffer> in = record.Stream();
    second.LoadProfileData(*in);
    EXPECT_EQ(second.GetQueue(0)->GetSize(), 25);
    EXPECT_EQ(second.GetQueue(1)->GetSize(), 9);
    EXPECT_EQ(in->GetBytesLeft(), 4u);

    // Started before the load that is expected to complain, so that it catches the message.
    vosktest::LogContextCapture log;
    MapObject other(nullptr, SpecReference(one.get()));
    // One queue against the two in the record. The saved sizes can't be assigned to this asset's
    // queues, so they are dropped, but still read through to keep the stream in step for what
    // follows.
    ASSERT_EQ(other.CountQueues(), 1u);
    in = record.Stream();
    other.LoadProfileData(*in);
    EXPECT_TRUE(log.Has("3 MapObject::LoadProfileData> Saved data doesn't match asset"));
    EXPECT_EQ(other.GetQueue(0)->GetSize(), 6) << "its own queue keeps its contents";
    EXPECT_EQ(in->GetBytesLeft(), 4u) << "both saved queues read past";
}

// A world that keeps the queues attached to its replication, with their subs.
class QueueRecordingWorld final : public MapKindWorld
{
public:
    QueueRecordingWorld() : MapKindWorld(nullptr, nullptr, nullptr) {}
    void AttachProductQueue(MapKindBase& owner, ProductQueue& queue, uint8_t sub) override
    {
        // Checked before the assignment below, which would overwrite the earlier entry and hide a
        // queue attached twice.
        EXPECT_EQ(attached.count(&queue), 0u) << "attached once";
        attached[&queue] = {&owner, sub};
    }
    // Erasing a key that is not in the map does nothing, so a detach without an attach passes
    // unnoticed here.
    void DetachProductQueue(ProductQueue& queue) override { attached.erase(&queue); }
    // For each attached queue its owner and its sub number. The pointers serve only as keys and
    // for comparison.
    std::map<ProductQueue*, std::pair<MapKindBase*, uint8_t>> attached;
};

TEST(MapObject, ItsQueuesReplicateWhileInAListAndLeaveWithIt)
{
    auto spec = FullSpec("queues\n{\n  coal\n  {\n    size 10\n  }\n  gravel\n  {\n    size 4\n  }\n}\n", 83);
    // Declared outside the inner block, so it is still there when the object's destructor detaches
    // the queues.
    QueueRecordingWorld world;
    {
        MapObject object(&world, SpecReference(spec.get()));
        ASSERT_EQ(object.CountQueues(), 2u);
        EXPECT_TRUE(world.attached.empty()) << "not before it is in a list";
        object.OnAddToList();
        ASSERT_EQ(world.attached.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const auto at = world.attached.find(object.GetQueue(i));
            ASSERT_NE(at, world.attached.end()) << i;
            EXPECT_EQ(at->second.first, &object);
            // The subs start at 1: queue 0 has sub 1 and queue 1 has sub 2, so no queue is given
            // 0.
            EXPECT_EQ(at->second.second, uint8_t(i + 1));
        }
        object.OnRemoveFromList();
        EXPECT_TRUE(world.attached.empty());
        // Left in the list on purpose. The object then ends without OnRemoveFromList, and its
        // destructor has to detach the queues, or the world would keep pointers to queues that are
        // gone.
        object.OnAddToList();
        EXPECT_EQ(world.attached.size(), 2u) << "back in a list";
    }
    EXPECT_TRUE(world.attached.empty()) << "an object that goes takes its queues out";
}

// Places the object at y = 1 and adds it to the list. Tests that delete or replace it take its id
// first and look it up again, instead of using the returned pointer afterwards.
MapObject* Full(Objects& list, const SpecReference& spec, float x, uint8_t layer)
{
    auto* object = new MapObject(nullptr, spec);
    Place(*object, x, 1, layer);
    list.AddObject(object);
    return object;
}

TEST(Objects, AssetsAreReplacedInPlaceKeepingNamesAndEveryVersionOfAUsersAsset)
{
    Specs specs;
    auto versioned = FullSpec("", 90); // replaced by its version-0 KUID below
    auto replacement = FullSpec("", 91);
    Objects list(nullptr);
    MapObject* tower = Full(list, SpecReference(&specs.full), 10, 0);
    tower->SetScriptName("Tower");
    tower->SetName("Old tower");
    tower->StoreHeightOffset(2.0f);
    MapObject* trackside = Full(list, SpecReference(&specs.full), 20, 0);
    // Bit 0 makes this object something other than plain scenery. It has the same asset as the
    // tower and stands inside the box, so its flag is the only reason for it to be left out.
    trackside->SetFlagBit(0, true);
    MapObject* far = Full(list, SpecReference(&specs.full), 500, 0);
    MapObject* other = Full(list, SpecReference(versioned.get()), 30, 3);
    const uint32_t towerId = tower->GetId();
    ASSERT_EQ(far->GetAssetKUID(), KUID(800, 60, 0));

    (void)far;
    EXPECT_EQ(list.ReplaceObject(towerId, SpecReference()), nullptr) << "no spec";
    // Both refusals return null and leave the list as it was; the counts at the end depend on
    // that.
    EXPECT_EQ(list.ReplaceObject(trackside->GetId(), SpecReference(replacement.get())), nullptr)
        << "trackside is not plain scenery";

    WorldCoordinate centre(0, 0, 20.0f, 1.0f, 0.0f, false);
    WorldBox near;
    // Reaches 60 m from x = 20, roughly from -40 to 80. That takes in the objects at 10, 20 and 30
    // and leaves out the one at 500.
    near.InitAround(centre, 60.0f);
    // Two old KUIDs are replaced in one call: the tower matches the first and the object at 30 the
    // second.
    const uint32_t replaced = list.ReplaceAssets({KUID(800, 60, 0), KUID(800, 90, 0)}, SpecReference(replacement.get()), &near);
    EXPECT_EQ(replaced, 2u) << "the tower and the other asset; trackside and the far one stay";
    size_t left = 0;
    for (MapKindBase* object : list.CollectInBox(near, 0, 0))
        left += object->GetAssetKUID() == KUID(800, 60, 0);
    EXPECT_EQ(left, 1u) << "only the trackside object keeps the old asset in the box";
    size_t made = 0;
    for (MapKindBase* object : list.CollectInBox(near, 0, 0)) {
        if (object->GetAssetKUID() != KUID(800, 91, 0))
            continue;
        ++made;
        auto* map = dynamic_cast<MapObject*>(object);
        ASSERT_NE(map, nullptr);
        // The replacements are collected again from the list, and the script name tells them
        // apart. The one without it must be the object at 30, known by its layer 3.
        if (map->GetScriptName() == "Tower") {
            EXPECT_EQ(map->GetName(), "Old tower");
            EXPECT_FLOAT_EQ(map->GetPosition().x, 10.0f);
            EXPECT_FLOAT_EQ(map->GetYaw(), 0.75f);
            EXPECT_FLOAT_EQ(map->GetHeightOffset(), 2.0f);
        } else {
            EXPECT_EQ(map->GetLayer(), 3);
        }
    }
    EXPECT_EQ(made, 2u);
    (void)other;
    // Four before and four after: each replaced object gave up its place to exactly one new one.
    EXPECT_EQ(list.GetList().CountItems(), 4u);
}

TEST(Objects, LayersAreRemappedAndObjectsMovingHalvesTakeNewIds)
{
    Specs specs;
    Objects list(nullptr);
    MapObject* kept = Full(list, SpecReference(&specs.full), 1, 1);
    MapObject* moved = Full(list, SpecReference(&specs.full), 2, 3);
    MapObject* session = Full(list, SpecReference(&specs.full), 3, 4);
    // Copied now, because the remapping below gives this object another id and the old one is
    // needed to look it up in the operation.
    const uint32_t sessionId = session->GetId();
    ASSERT_EQ(sessionId & 1u, 0u);
    uint16_t map[256];
    // An entry of 0x8000 leaves the layer alone: the object on layer 1 keeps it and is not
    // counted, so the result is 2 and not 3.
    for (uint16_t& entry : map)
        entry = 0x8000u;
    map[3] = 5;
    // From 4 to 130 crosses from the route's half of the layers to the session's, while 3 to 5
    // stays in its half. The lowest bit of an id tells the halves apart, so the first move needs a
    // new id and the second doesn't.
    map[4] = 130;
    LayerOperation operation;
    operation.Init(true);
    EXPECT_EQ(list.RemapLayers(map, &operation), 2u);
    EXPECT_EQ(kept->GetLayer(), 1);
    EXPECT_EQ(moved->GetLayer(), 5);
    EXPECT_EQ(session->GetLayer(), 130);
    EXPECT_EQ(session->GetId() & 1u, 1u) << "a session id";
    // The object stays the same one and is filed under its new id. The operation keeps the pair of
    // old and new id, so that other references to the object can be brought up to date.
    EXPECT_EQ(list.GetList().GetItem(session->GetId()), session);
    EXPECT_EQ(operation.Map(LayerOperation::kObject, int32_t(sessionId)), int32_t(session->GetId()));
    EXPECT_EQ(operation.Map(LayerOperation::kObject, int32_t(moved->GetId())), int32_t(moved->GetId()))
        << "a move inside its half keeps the id";
}

TEST(Objects, MapObjectsAreUndoItemsOfTheirWorldsList)
{
    Specs specs;
    Services services(specs);
    // Only the world's identity is used: its object list is found by it.
    alignas(W2WorldState) static unsigned char storage[sizeof(W2WorldState)];
    W2WorldState& world = *reinterpret_cast<W2WorldState*>(storage);
    // The undo steps read "disable-undo" from the user settings.
    AssetIndex::Global().StartEmptySettings();
    KOBSetSettingBool("general", "disable-undo", false);
    // Registers the handler that the undo steps use to find map objects, so it must run before the
    // handler is fetched and before any step is undone.
    Objects::InstallUndoKind();
    UndoItemKindHandler* kind = UndoItemKindHandler::Get(UndoItemRef::kMapObject);
    ASSERT_NE(kind, nullptr);
    Objects list(&world);
    // Layer 130 belongs to the session's half, which is why the reference counts as a session item
    // and the step reports the session as touched.
    MapObject* tower = Full(list, SpecReference(&specs.full), 10, 130);
    tower->SetScriptName("Tower");
    const uint32_t id = tower->GetId();
    // Refers to the object by id and not by address, so it stays valid when the object is deleted
    // and made again.
    const UndoItemRef ref = UndoItemRef::ForId(UndoItemRef::kMapObject, id, false);
    EXPECT_EQ(kind->Resolve(world, ref), tower);
    EXPECT_TRUE(kind->IsSessionItem(world, ref));

    UndoStateBuffer step(world);
    list.DeleteLayer(130, &step);
    EXPECT_EQ(list.GetList().CountItems(), 0u);
    ASSERT_EQ(step.Deleted().Size(), 1u);
    EXPECT_TRUE(step.SessionTouched());
    WorldBox box;
    // Undoing returns a buffer that does the opposite. Undoing that one in turn is the redo, which
    // deletes the object a second time.
    std::unique_ptr<UndoStateBuffer> redo = step.Undo(box);
    auto* back = dynamic_cast<MapObject*>(list.GetList().GetItem(id));
    ASSERT_NE(back, nullptr) << "made again at its id";
    EXPECT_EQ(back->GetScriptName(), "Tower");
    EXPECT_EQ(back->GetLayer(), 130);
    ASSERT_NE(redo, nullptr);
    WorldBox again;
    redo->Undo(again);
    EXPECT_EQ(list.GetList().CountItems(), 0u) << "redone: deleted again";
}

TEST(Objects, APasteAndANearbyDeletionAreUndone)
{
    Specs specs;
    Services services(specs);
    alignas(W2WorldState) static unsigned char storage[sizeof(W2WorldState)];
    W2WorldState& world = *reinterpret_cast<W2WorldState*>(storage);
    AssetIndex::Global().StartEmptySettings();
    KOBSetSettingBool("general", "disable-undo", false);
    Objects::InstallUndoKind();
    Objects list(&world);
    MapObject* original = Full(list, SpecReference(&specs.full), 10, 0);
    original->SetScriptName("Shed");
    const uint32_t id = original->GetId();
    WorldBox box;
    WorldCoordinate low(0, 0, 0, 0, 0, false);
    WorldCoordinate high(0, 0, 30, 30, 0, false);
    box.InitSpanning(low, high);
    // Both corners have a height of 0 while the object stands at 0.5, so a box bounded in height
    // would miss it.
    box.SetUnboundedZ();
    CXStreamDynamicBuffer copy;
    ASSERT_GT(list.CopyInBox(box, copy, false), 8u);
    copy.Seek(0, 0);

    UndoStateBuffer paste(world);
    // Pasting first clears the box, which removes the original, and then adds the copy. Both must
    // go into the same step, or undoing would leave either two objects or none.
    ASSERT_EQ(list.PasteInBox(box, copy, 1, 0, &paste), 1u);
    EXPECT_EQ(paste.Deleted().Size(), 1u) << "the cleared original";
    EXPECT_EQ(paste.Created().Size(), 1u) << "the pasted copy";
    WorldBox changed;
    paste.Undo(changed);
    ASSERT_EQ(list.GetList().CountItems(), 1u) << "the copy went";
    // Fetched by the original id: undoing brings back the object under the id it had, not the
    // pasted copy under a new one.
    auto* back = dynamic_cast<MapObject*>(list.GetList().GetItem(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetScriptName(), "Shed");
    EXPECT_FLOAT_EQ(back->GetPosition().x, 10.0f) << "where it was, not turned";

    UndoStateBuffer near(world);
    // The point is the object's own place, (10, 1) in cell 0, 0, so it is well within reach of the
    // deletion. The object was itself brought back by an undo, so this also shows that a restored
    // object can be deleted and restored again.
    list.DeleteNear(0, 0, 10.0f, 1.0f, 5.0f, &near);
    EXPECT_EQ(list.GetList().CountItems(), 0u);
    near.Undo(changed);
    EXPECT_NE(list.GetList().GetItem(id), nullptr);
}

} // namespace MapObjectTestsLocal
