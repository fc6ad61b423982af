// The layer dialogs' services over a real world holding the sample route (its
// layers, track and objects loaded by the world's own files): what a layer
// holds, a deleted layer's track and objects gone in one undo step that
// brings them back, and a renumbering that moves both.

#include "layers/WorldLayerServices.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "SampleRouteDatabase.h"
#include "coordinates/WorldBox.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindItemServices.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace worldlayertests
{

struct Window : LayerDialogWindow
{
    std::vector<std::string> seen;
    void StartMergeIntoLayer(uint8_t id) override { seen.push_back("merge " + std::to_string(id)); }
    void ShowMessage(const std::string& text, int32_t) override { seen.push_back(text); }
    double Now() const override { return 12.5; }
    std::string Localise(const std::string& key) const override { return "<" + key + ">"; }
};

// A world whose track, layers and objects are their own parts, with the
// sample route loaded through the world's route loader.
class WorldLayerServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&items);
        m_membersBefore = W2WorldMemberServices::Get();
        W2WorldMemberServices::Install(&members);
        W2TrackFiles::Install(&track);
        W2ObjectFiles::Install(&objectFiles);
        TrackUndoItems::Install();
        Objects::InstallUndoKind();
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("layers"));
        Run([&] {
            objects = std::make_unique<Objects>(world.get());
            loaded = world->GetLoadSave()->LoadRoute(
                W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        });
        ASSERT_TRUE(loaded);
    }
    void TearDown() override
    {
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            objects.reset();
        });
        world.reset();
        W2ObjectFiles::Install(nullptr);
        W2TrackFiles::Install(nullptr);
        // The services in place before, not none: a later suite's set-up made once relies on them.
        W2WorldMemberServices::Install(m_membersBefore);
        WorldItemKindServices::Install(nullptr);
    }
    W2WorldMemberServices* m_membersBefore = nullptr;
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    WorldCel& Cel() { return *TrackWorldMembers::GetWorldCel(*world); }
    LayerTable& Layers() { return *TrackWorldMembers::GetLayerTable(*world); }
    size_t CountStretches(uint8_t layer)
    {
        size_t n = 0;
        for (uint32_t id = 0; id < Cel().GetTrackStretchIdLimit(); ++id)
            if (const TrackStretch* s = Cel().GetTrackStretch(id); s && s->GetLayer() == layer)
                ++n;
        return n;
    }
    size_t CountObjects(uint8_t layer)
    {
        size_t n = 0;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* o = dynamic_cast<MapKindBase*>(item); o && o->GetLayer() == layer)
                ++n;
        });
        return n;
    }
    // A new route layer holding one stretch and one object of layer 0.
    uint8_t Branch()
    {
        uint8_t id = 0;
        EXPECT_TRUE(Layers().AddLayer("Branch", 1, id));
        for (uint32_t s = 0; s < Cel().GetTrackStretchIdLimit(); ++s)
            if (TrackStretch* stretch = Cel().GetTrackStretch(s); stretch && stretch->GetAttached().empty())
            {
                stretch->SetLayer(id);
                break;
            }
        objects->GetList().ForEach([&, done = false](WorldListItem* item) mutable {
            if (auto* o = dynamic_cast<MapKindBase*>(item); o && !done && !o->HasFlagBit(0))
            {
                o->SetLayer(id, 1);
                done = true;
            }
        });
        return id;
    }

    // Records of track, of the map kinds and of placed objects, as the program chains them.
    TrackItemServices trackItems;
    MapKindItemServices kindItems{&trackItems};
    MapObjectItemServices items{&kindItems};
    TrackWorldMembers members{nullptr, nullptr};
    TrackWorldFiles track;
    MapObjectFiles objectFiles;
    std::unique_ptr<W2WorldState> world;
    std::unique_ptr<Objects> objects;
    bool loaded = false;
    Window window;
};

TEST_F(WorldLayerServicesTest, WhatALayerHoldsIsReadFromTheWorldsTrackAndObjects)
{
    Run([&] {
        WorldLayerServices services(*world, window);
        ASSERT_GT(CountStretches(0), 1u) << "the sample route's track is loaded";
        ASSERT_GT(CountObjects(0), 1u) << "and its objects";
        const uint8_t branch = Branch();
        struct Case
        {
            uint8_t layer;
            bool objects, track;
        };
        const Case cases[] = {{0, true, true}, {branch, true, true}, {uint8_t(branch + 1), false, false}, {128, false, false}};
        for (const Case& c : cases)
        {
            EXPECT_EQ(services.HasObjectsOnLayer(c.layer), c.objects) << int(c.layer);
            EXPECT_EQ(services.HasTrackOnLayer(c.layer), c.track) << int(c.layer);
        }
        // Layer 0 is the first: any object with a layer on its own track counts.
        bool carried = false;
        for (uint32_t s = 0; s < Cel().GetTrackStretchIdLimit(); ++s)
            if (const TrackStretch* stretch = Cel().GetTrackStretch(s); stretch && stretch->GetLayer() == 0)
                for (const TrackStretch::Attached& a : stretch->GetAttached())
                    carried |= a.object->GetObjectLayer() >= 0;
        EXPECT_EQ(services.LayerCarriesLaterObjects(0), carried);
        EXPECT_FALSE(services.LayerCarriesLaterObjects(branch)) << "the branch's stretch carries no object";
        EXPECT_FALSE(services.LayerCarriesLaterObjects(128)) << "no track on the session's layer";
        services.StartMergeIntoLayer(branch);
        EXPECT_EQ(services.Localise("$k"), "<$k>");
        EXPECT_DOUBLE_EQ(services.Now(), 12.5);
    });
    EXPECT_EQ(window.seen, std::vector<std::string>{"merge 1"});
}

// An object on the track of the stretch's world, of a layer (-1: none), a road car or not.
struct OnTrack : TrackObject
{
    OnTrack(int32_t layer, bool car) : layer(layer), car(car) {}
    uint32_t GetTrackKindBits() const override { return 0; }
    int32_t GetObjectLayer() const override { return layer; }
    bool IsRoadCar() const override { return car; }
    int32_t layer;
    bool car;
};

// The delete and move question: the layer's own track carries an object of
// the layer or of a later one. Earlier layers, objects without a layer and
// track on other layers do not count; road cars are left out on roads only.
// The order question names the track whose object would come before it.
TEST_F(WorldLayerServicesTest, TheTracksideQuestionAsksTheLayersOwnTrackForObjectsOfItOrOfLaterLayers)
{
    Run([&] {
        WorldLayerServices services(*world, window);
        const uint8_t branch = Branch();
        uint8_t sidings = 0;
        ASSERT_TRUE(Layers().AddLayer("Sidings", 1, sidings));
        TrackStretch* onBranch = nullptr;
        TrackStretch* onSidings = nullptr;
        for (uint32_t id = 0; id < Cel().GetTrackStretchIdLimit(); ++id)
            if (TrackStretch* s = Cel().GetTrackStretch(id); s && s->GetAttached().empty()) {
                if (s->GetLayer() == branch && !onBranch)
                    onBranch = s;
                else if (s->GetLayer() == 0 && !onSidings) {
                    s->SetLayer(sidings);
                    onSidings = s;
                }
            }
        ASSERT_NE(onBranch, nullptr);
        ASSERT_NE(onSidings, nullptr);
        TrackSpecMarks marks;
        ASSERT_FALSE(onBranch->GetTrackSpecMarks(marks) && marks.isRoad) << "the branch is rail";
        ASSERT_FALSE(services.LayerCarriesLaterObjects(branch));

        struct Case
        {
            const char* what;
            int32_t layer;
            bool car;
            bool onItsOwnTrack; // else on the later layer's track
            bool branchWarns, sidingsWarns;
        };
        const Case cases[] = {
            {"an object of the branch's own layer", branch, false, true, true, false},
            {"an object of a later route layer", sidings, false, true, true, false},
            {"an object of a session layer", 130, false, true, true, false},
            {"an object of an earlier layer", 0, false, true, false, false},
            {"an object with no layer", -1, false, true, false, false},
            {"a road car on rail", branch, true, true, true, false},
            {"an object of the branch on the later layer's track", branch, false, false, false, false},
            {"an object of the later layer on its own track", sidings, false, false, false, true},
        };
        for (const Case& c : cases) {
            OnTrack object(c.layer, c.car);
            TrackStretch* under = c.onItsOwnTrack ? onBranch : onSidings;
            under->Attach(&object, 1.0f, 1);
            EXPECT_EQ(services.LayerCarriesLaterObjects(branch), c.branchWarns) << c.what;
            EXPECT_EQ(services.LayerCarriesLaterObjects(sidings), c.sidingsWarns) << c.what;
            // In the layers' own order an object may not come before its track.
            std::array<int16_t, 256> order;
            for (size_t i = 0; i < 256; ++i)
                order[i] = Layers().HasLayer(uint8_t(i)) ? int16_t(i) : int16_t(-1);
            uint8_t at = 255;
            const bool before = c.layer >= 0 && c.layer < under->GetLayer();
            EXPECT_EQ(services.HasLayerOrderConflict(order, at), before) << c.what;
            EXPECT_EQ(at, before ? under->GetLayer() : 255) << c.what;
            under->Detach(&object);
        }
        EXPECT_FALSE(services.LayerCarriesLaterObjects(branch));
    });
}

TEST_F(WorldLayerServicesTest, ADeletedLayersTrackAndObjectsGoInOneUndoStepThatBringsThemBack)
{
    Run([&] {
        WorldLayerServices services(*world, window);
        const uint8_t branch = Branch();
        const size_t stretches = CountStretches(0), placed = CountObjects(0);
        ASSERT_EQ(CountStretches(branch), 1u);
        ASSERT_EQ(CountObjects(branch), 1u);
        UndoHistory& history = *world->GetUndoHistory();
        const size_t steps = history.UndoCount();

        services.BeginUndoStep();
        for (uint8_t id = 0; id < 64; ++id)
            services.RecordLayer(id);
        LayerChange change;
        ASSERT_TRUE(Layers().DeleteLayer(branch, change));
        services.ApplyLayerChange(change);
        services.EndUndoStep();

        EXPECT_FALSE(Layers().HasLayer(branch));
        EXPECT_EQ(CountStretches(branch), 0u);
        EXPECT_EQ(CountObjects(branch), 0u);
        EXPECT_EQ(CountStretches(0), stretches) << "other layers keep their track";
        EXPECT_EQ(CountObjects(0), placed);
        ASSERT_EQ(history.UndoCount(), steps + 1);

        WorldBox box;
        ASSERT_TRUE(history.Undo(box));
        EXPECT_TRUE(Layers().HasLayer(branch));
        EXPECT_EQ(Layers().GetLayerName(branch), "Branch");
        EXPECT_EQ(CountObjects(branch), 1u) << "the deleted object is back";
    });
}

TEST_F(WorldLayerServicesTest, ARenumberingMovesTrackAndObjectsToTheirLayersNewIds)
{
    Run([&] {
        WorldLayerServices services(*world, window);
        const uint8_t branch = Branch();
        const size_t stretches = CountStretches(0), placed = CountObjects(0);
        LayerChange change;
        change.map[branch] = 0;
        services.ApplyLayerChange(change);
        EXPECT_EQ(CountStretches(branch), 0u);
        EXPECT_EQ(CountObjects(branch), 0u);
        EXPECT_EQ(CountStretches(0), stretches + 1);
        EXPECT_EQ(CountObjects(0), placed + 1);
    });
}

} // namespace worldlayertests
