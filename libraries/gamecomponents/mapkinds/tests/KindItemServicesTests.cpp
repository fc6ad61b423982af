#include "MapKindsTestSupport.h"

#include "cameras/MOCamera.h"
#include "factories/WorldItemKinds.h"
#include "junctions/MOJunction.h"
#include "objects/MapKindItemServices.h"
#include "objects/MapKindSpec.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignal.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"

#include <functional>
#include <future>
#include <memory>

using namespace kindstest;

namespace {

// The services below the kinds': they make a marker for any kind they are asked for.
class BelowServices final : public WorldItemKindServices
{
public:
    class Marker final : public MOTrackside
    {
    public:
        using MOTrackside::MOTrackside;
    };
    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState*, const KUID&, uint32_t) override
    {
        asked.push_back(kind.createsClass);
        return new Marker(nullptr, SpecReference());
    }
    bool HasSpec(WorldListItem*) override { return false; }
    bool ShouldBecomeStub(WorldListItem*) override { return false; }
    WorldListItem* MakeStubFrom(W2WorldState*, const KUID&, WorldListItem*) override { return nullptr; }
    void ClearFlags(WorldListItem*, uint32_t) override {}
    void OnLoaded(WorldListItem*) override {}
    void SetPosition(WorldListItem*, const WorldCoordinate&) override {}
    void SetRotation(WorldListItem*, float, bool) override {}
    void SetPositionAndRotation(WorldListItem*, const WorldCoordinate&, float) override {}
    void SetName(WorldListItem*, const CXString&) override {}
    void SetTrackpos(WorldListItem*, const WorldTrackposRecord&) override {}
    void SetTarget(WorldListItem*, const WorldCoordinate&) override {}
    void SetTriggerRadius(WorldListItem*, float, int32_t) override {}
    bool StretchLength(W2WorldState*, int32_t, float&) override { return false; }
    std::vector<uint32_t> asked;
};

// Runs the body on the world's thread, where world loads make their objects, and waits.
void OnWorld(W2WorldState& world, const std::function<void()>& body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    ASSERT_TRUE(world.PostJob([body, done] {
        body();
        done->set_value();
    }));
    finished.wait();
}

} // namespace

// While a world loads, a signal's, a lever's, a level crossing's and a
// turntable's record
// makes an object of its kind from its asset's spec, for the world's kinds;
// a record whose asset is of another kind, or that has no such world, goes
// to the services below.
TEST(KindItemServices, SignalsLeversCrossingsAndTurntablesAreMadeFromTheirAssetsSpecs)
{
    WorldLinkItemFactories();
    SpecMaker specs;
    TwoStretchTrack track;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("kinds"));
    MapKindWorld kinds(world.get(), &track.cel, nullptr);
    BelowServices below;
    MapKindItemServices services(&below);

    const SpecReference signal = specs.Make("kind \"mosignal\"\n");
    const SpecReference lever = specs.Make("kind \"mojunction\"\n");
    const SpecReference crossing = specs.Make("kind \"mocrossing\"\n");
    const SpecReference turntable = specs.Make("kind \"turntable\"\n");
    struct Case
    {
        uint32_t classId;
        KUID asset;
        bool made; // by the kinds (else by the services below)
    };
    const Case cases[] = {
        {MOSignal::kClassId, signal->GetKUID(), true},    {MOJunction::kClassId, lever->GetKUID(), true},
        {MOCrossing::kClassId, crossing->GetKUID(), true}, {MOSignal::kClassId, lever->GetKUID(), false},
        {MOJunction::kClassId, signal->GetKUID(), false},  {MOCrossing::kClassId, signal->GetKUID(), false},
        {MOTurntable::kClassId, turntable->GetKUID(), true}, {MOTurntable::kClassId, crossing->GetKUID(), false},
    };
    for (const Case& c : cases) {
        const WorldItemKind* kind = FindWorldItemKind(c.classId);
        ASSERT_NE(kind, nullptr) << c.classId;
        below.asked.clear();
        OnWorld(*world, [&] {
            std::unique_ptr<WorldListItem> item(services.Construct(*kind, world.get(), c.asset, 0));
            ASSERT_NE(item, nullptr) << c.classId;
            if (c.made) {
                EXPECT_EQ(item->GetClassId(), kind->createsClass) << c.classId;
                auto* object = dynamic_cast<MapKindBase*>(item.get());
                ASSERT_NE(object, nullptr) << c.classId;
                EXPECT_EQ(object->GetMapKindWorld(), &kinds) << c.classId;
                EXPECT_EQ(object->GetAssetKUID(), c.asset) << c.classId;
                EXPECT_TRUE(below.asked.empty()) << c.classId;
            } else {
                EXPECT_NE(dynamic_cast<BelowServices::Marker*>(item.get()), nullptr) << c.classId << " of another kind";
                EXPECT_EQ(below.asked, (std::vector<uint32_t>{kind->createsClass})) << c.classId;
            }
        });
    }
    // Without the kinds' part of the world, the services below make them.
    auto other = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("other"));
    below.asked.clear();
    OnWorld(*other, [&] {
        std::unique_ptr<WorldListItem> item(
            services.Construct(*FindWorldItemKind(MOSignal::kClassId), other.get(), signal->GetKUID(), 0));
        EXPECT_NE(dynamic_cast<BelowServices::Marker*>(item.get()), nullptr);
    });
    EXPECT_EQ(below.asked, (std::vector<uint32_t>{MOSignal::kClassId}));
}

// A placed camera's record ("cmOb") makes a placed camera for the world's
// kinds, with its marker asset or without one: the older record's position
// and target (set one after the other) place it and its look-at point, the
// newer record's own fields give its mode.
TEST(KindItemServices, APlacedCamerasRecordMakesAPlacedCameraLookingAtItsTarget)
{
    WorldLinkItemFactories();
    TwoStretchTrack track;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("kinds"));
    MapKindWorld kinds(world.get(), &track.cel, nullptr);
    BelowServices below;
    MapKindItemServices services(&below);
    const WorldItemKind* kind = FindWorldItemKind(MOCamera::kClassId);
    ASSERT_NE(kind, nullptr);

    OnWorld(*world, [&] {
        for (const KUID& asset : {kLegacyCameraKUID, KUID::Null()}) {
            std::unique_ptr<WorldListItem> item(services.Construct(*kind, world.get(), asset, 1));
            auto* camera = dynamic_cast<MOCamera*>(item.get());
            ASSERT_NE(camera, nullptr) << asset.ToString().TextOrEmpty();
            EXPECT_EQ(camera->GetMode(), 1);
            EXPECT_TRUE(camera->HasFlagBit(MOCamera::kBitPlacedCamera));
            services.SetPosition(item.get(), At(0, 0, 5));
            services.SetTarget(item.get(), At(100, 0, 5));
            EXPECT_NEAR(camera->GetLookAt().x, 100.0f, 1e-4);
            EXPECT_NEAR(camera->GetViewForward().x, 1.0f, 1e-5) << "looking at its target";
        }
        EXPECT_TRUE(below.asked.empty());

        // The newer record: a static camera saved, read by one made as tracking.
        std::unique_ptr<WorldListItem> saved(services.Construct(*kind, world.get(), KUID::Null(), 0));
        services.SetPosition(saved.get(), At(10, 0, 5));
        services.SetTarget(saved.get(), At(10, 50, 5));
        CXStreamDynamicBuffer out;
        saved->Save(out);
        const std::vector<uint8_t> bytes = Bytes(out);
        std::unique_ptr<WorldListItem> read(services.Construct(*kind, world.get(), KUID::Null(), 1));
        ReadStream in(bytes);
        read->Load(in.stream);
        auto* camera = dynamic_cast<MOCamera*>(read.get());
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetMode(), 0);
        EXPECT_NEAR(camera->GetLookAt().y, 50.0f, 1e-4);
        float distance = 0.0f;
        EXPECT_TRUE(camera->IsVisibleFrom(At(10, 20, 5), distance, 200.0f));
        EXPECT_FALSE(camera->IsVisibleFrom(At(30, 0, 5), distance, 200.0f)) << "to its side";
    });
}

// The world keeps four name tables: route names, route renames, session
// names, session renames. A rename of an object whose two names match goes
// to the names table of its half (by its layer) with its script name; any
// other rename goes to the renames table under the script name's key, the
// script name staying. A record's name shows what the tables give for it,
// the session's renames first and the route's names last.
TEST(KindNames, RenamesGoToTheTablesOfTheObjectsHalfAndARecordsNameShowsWhatTheTablesGive)
{
    SpecMaker specs;
    TwoStretchTrack track;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("names"));
    MapKindWorld kinds(world.get(), &track.cel, nullptr);
    const SpecReference board = specs.Make("kind \"mospeedboard\"\ntrackside -2\n");
    const auto text = [](const TagContainer& table, const char* key) {
        const Zel::PString name = TagContainer::MakeTagName(key);
        return table.HasTag(name) ? std::string(table.GetString(name).TextOrEmpty()) : std::string("<none>");
    };
    OnWorld(*world, [&] {
        W2WorldState::StringTables* tables = world->GetStringTables();
        ASSERT_NE(tables, nullptr);
        const auto make = [&](uint8_t layer) {
            auto* made = static_cast<MOTrackside*>(MapKindSpec::Of(board)->ConstructObject(&kinds));
            made->SetLayer(layer, 0);
            return std::unique_ptr<MOTrackside>(made);
        };
        // Renames on a route layer (0) and a session layer (128): table of the
        // first name, table of the second, the names after each.
        for (const uint8_t layer : {uint8_t(0), uint8_t(128)}) {
            SCOPED_TRACE(int(layer));
            const size_t names = layer == 0 ? 0 : 2;
            const std::unique_ptr<MOTrackside> object = make(layer);
            object->SetName("Goods shed");
            EXPECT_EQ(object->GetScriptName(), "Goods shed");
            EXPECT_EQ(text(tables->tables[names], "Goods shed"), "Goods shed");
            EXPECT_EQ(text(tables->tables[2 - names], "Goods shed"), "<none>") << "the other half's table";
            // A record of this name whose table entry differs: the tables give the shown name.
            tables->tables[names].SetString(TagContainer::MakeTagName("Goods shed"), Zel::PString("Goods Shed (Up)"));
            CXStreamDynamicBuffer record;
            object->Save(record);
            const std::unique_ptr<MOTrackside> loaded = make(layer);
            ReadStream in(Bytes(record));
            loaded->Load(in.stream);
            EXPECT_EQ(loaded->GetScriptName(), "Goods shed");
            EXPECT_EQ(loaded->GetName(), "Goods Shed (Up)");
            // Its names differ: a rename keeps the script name and goes to the renames table.
            loaded->SetName("Old shed");
            EXPECT_EQ(loaded->GetScriptName(), "Goods shed");
            EXPECT_EQ(loaded->GetName(), "Old shed");
            EXPECT_EQ(text(tables->tables[names + 1], "Goods shed"), "Old shed");
            EXPECT_EQ(text(tables->tables[names + 1], "Old shed"), "<none>");
            // Read again, the record's name shows the rename.
            const std::unique_ptr<MOTrackside> again = make(layer);
            ReadStream in2(Bytes(record));
            again->Load(in2.stream);
            EXPECT_EQ(again->GetName(), "Old shed");
            for (TagContainer& table : tables->tables)
                table = TagContainer();
        }
        // The order of the look-up: each row fills the tables from the given
        // one down to table 0 with texts of their own.
        const std::unique_ptr<MOTrackside> named = make(0);
        named->SetName("Halt");
        CXStreamDynamicBuffer record;
        named->Save(record);
        const char* const texts[] = {"route name", "route rename", "session name", "session rename"};
        for (int top = -1; top < 4; ++top) {
            for (size_t t = 0; t < 4; ++t)
                tables->tables[t] = TagContainer();
            for (int t = 0; t <= top; ++t)
                tables->tables[size_t(t)].SetString(TagContainer::MakeTagName("Halt"), Zel::PString(texts[t]));
            const std::unique_ptr<MOTrackside> loaded = make(0);
            ReadStream in(Bytes(record));
            loaded->Load(in.stream);
            EXPECT_EQ(loaded->GetName(), top < 0 ? "Halt" : texts[top]) << top;
            EXPECT_EQ(loaded->GetScriptName(), "Halt") << top;
        }
    });
}
