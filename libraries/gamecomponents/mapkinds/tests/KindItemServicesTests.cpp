#include "MapKindsTestSupport.h"

#include "cameras/MOCamera.h"
#include "factories/WorldItemKinds.h"
#include "junctions/MOJunction.h"
#include "objects/MapKindItemServices.h"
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
