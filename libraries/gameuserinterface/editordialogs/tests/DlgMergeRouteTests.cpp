/*
 * Tests the route merge dialog from opening to confirm or cancel. Services plays both worlds with
 * real layer tables and empty item lists, so what a merge did is read from the tables and from the
 * logged calls. The tests send the events that the dialog's buttons would send. Layer edits go
 * into the dialog's plan first and reach the tables on confirm. A warning hands over its confirm
 * callback, which a test runs when the user's yes should arrive.
 */
#include "merge/DlgMergeRoute.h"

#include "graph/LayerTable.h"
#include "layers/LayerDialogs.h"
#include "streams/CXStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mergeroutetests
{

// Items without content: the merge of the lists is shown by the layer tables.
struct NoItems : MergeWorldItems
{
    // Kept in call order, so a test can check which call came first or last.
    std::vector<std::string> log;
    void DeleteLayerItems(uint8_t layer) override { log.push_back("delete " + std::to_string(layer)); }
    void RenumberLayers(const MergeLayerPlan::Table&) override { log.push_back("renumber"); }
    void Translate(float dx, float dy) override { log.push_back("translate " + std::to_string(int(dx)) + " " + std::to_string(int(dy))); }
    uint32_t GetListSize(List) const override { return 0; }
    void OffsetIds(List, uint32_t) override {}
    bool WriteList(List, CXStream&) override { return true; }
    bool ReadList(List, CXStream&) override { return true; }
};

struct Services : MergeRouteServices
{
    // Both worlds have ground at (0, 0) and the source is already centred, so the default pair
    // opens with one overlapping cell.
    std::vector<Cell> source = {{-2, 0}, {0, 0}, {2, 1}}, destination = {{0, 0}, {1, 0}};
    LayerTable d, m;
    NoItems di, mi;
    // -1 lets a layer merge pass; another value is the id of the layer that the refusal names.
    int32_t objectOrder = -1;
    bool trackOrder = false;
    std::vector<std::pair<std::string, std::string>> warnings;
    // Callback of the latest warning: empty after one that refuses, set after one that asks.
    Confirm pending;
    int32_t closes = 0, merged = 0;
    std::vector<Cell> groundAt;
    // Ids count up from 0 in each table: Scenery 0, Track 1, Session 2, and Hills 0 in the source.
    // The merge plan raises source ids by 64, so Hills is 64 there. CountLayers(1) counts layers
    // added with 1 as second argument, so it finds Scenery and Track but not Session.
    Services()
    {
        uint8_t id = 0;
        d.AddLayer("Scenery", 1, id);
        d.AddLayer("Track", 1, id);
        d.AddLayer("Session", 2, id);
        m.AddLayer("Hills", 1, id);
    }
    std::vector<Cell> GetSourceSections() const override { return source; }
    std::vector<Cell> GetDestinationSections() const override { return destination; }
    LayerTable& GetDestinationLayers() override { return d; }
    LayerTable& GetSourceLayers() override { return m; }
    MergeWorldItems& GetDestinationItems() override { return di; }
    MergeWorldItems& GetSourceItems() override { return mi; }
    // The order checks give a fixed answer whatever ids are planned, so a test picks the conflict
    // without building objects or track.
    int32_t CheckObjectOrder(const MergeLayerPlan::NewIds&) const override { return objectOrder; }
    bool CheckTrackOrder(const MergeLayerPlan::NewIds&) const override { return trackOrder; }
    void ShowWarning(const std::string& text, const std::string& id, Confirm confirm) override
    {
        warnings.emplace_back(text, id);
        pending = std::move(confirm);
    }
    void CopyGround(int16_t x, int16_t y) override { groundAt.emplace_back(x, y); }
    void OnMerged() override { ++merged; }
    // The two layer-move texts keep their placeholders, so tests can see which layer names the
    // dialog fills in. Other keys get an L in front, which shows that they went through here.
    std::string Localise(const std::string& key) const override
    {
        if (key == "$grps_layers_move_error_tside")
            return "$(FROM_LAYER_NAME) below $(MAX_LAYER_NAME)";
        if (key == "$grps_layers_move_warn_tside")
            return "$(FROM_LAYER_NAME) into $(TO_LAYER_NAME)";
        return "L" + key;
    }
    void CloseWindow() override { ++closes; }

    // Which world's contents the delete question read: the layers holding objects, by world.
    struct Contents : LayerDialogServices
    {
        std::set<uint8_t> objects;
        // Gathers the calls that would alter a world; the delete question must leave it empty.
        std::vector<std::string> changes;
        void BeginUndoStep() override { changes.push_back("step"); }
        void RecordLayer(uint8_t) override { changes.push_back("record"); }
        void EndUndoStep() override { changes.push_back("end"); }
        bool HasObjectsOnLayer(uint8_t id) const override { return objects.count(id) != 0; }
        bool HasTrackOnLayer(uint8_t) const override { return false; }
        bool LayerCarriesLaterObjects(uint8_t) const override { return false; }
        bool HasLayerOrderConflict(const std::array<int16_t, 256>&, uint8_t&) const override { return false; }
        void ApplyLayerChange(const LayerChange&) override { changes.push_back("change"); }
        void StartMergeIntoLayer(uint8_t) override { changes.push_back("merge"); }
        void ShowMessage(const std::string&, int32_t) override {}
        double Now() const override { return 0.0; }
        std::string Localise(const std::string& key) const override
        {
            return key == "$dlg_deletelayer_assets_prompt" ? "$(LAYER_NAME) holds objects" : key;
        }
    };
    // Kept apart because merge ids 0 and 64 both mean layer 0 of their own world, and the answer
    // must come from the right one.
    Contents destinationContents, sourceContents;
    bool offersContents = true;
    LayerDialogServices* GetLayerContents(bool fromSource) override
    {
        if (!offersContents)
            return nullptr;
        return fromSource ? &sourceContents : &destinationContents;
    }
};

// At offset (0, 0) the worlds share (0, 0). At (0, 1) the source covers (-2, 1), (0, 1) and (2, 2)
// and is clear. At (1, 0) it covers (-1, 0), (1, 0) and (3, 1) and meets the destination again.
TEST(DlgMergeRoute, AnOverlapGreysConfirmUntilTheSourceIsMovedClear)
{
    Services s;
    DlgMergeRoute d(s);
    // Centred: -((-2 + 2) / 2), -((0 + 1) / 2) truncated toward zero.
    EXPECT_EQ(d.GetOffsetX(), 0);
    EXPECT_EQ(d.GetOffsetY(), 0);
    EXPECT_TRUE(d.IsOverlapping());
    EXPECT_TRUE(d.IsTerrainTabOn());
    // The overlay is 6 while confirm is blocked and 5 once the merge is allowed.
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    EXPECT_EQ(d.GetRedCells().size(), 1u);
    d.OnChildEvent("VW_L", 1);
    EXPECT_FALSE(d.IsClosed()) << "confirm is greyed";
    EXPECT_TRUE(s.di.log.empty());
    d.OnChildEvent("MOVR", 1); // one cell in y
    d.RenderFrame();
    EXPECT_EQ(d.GetOffsetY(), 1);
    EXPECT_FALSE(d.IsOverlapping());
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    // MOVD adds one in x and MOVL takes one from y, so (0, 1) becomes (1, 0).
    d.OnChildEvent("MOVD", 1);
    d.OnChildEvent("MOVL", 1); // offset (1, 0): the source's (0, 0) lands on (1, 0)
    d.RenderFrame();
    EXPECT_TRUE(d.IsOverlapping());
    EXPECT_EQ(d.GetRedCells().count(MergeRouteServices::Cell{1, 0}), 1u);
}

// Without cells there is no extent to centre and nothing that could cover the destination's ground
// at (0, 0).
TEST(DlgMergeRoute, ASourceWithoutGroundStartsAtTheOriginAndNeverOverlaps)
{
    Services s;
    s.source.clear();
    DlgMergeRoute d(s);
    EXPECT_EQ(d.GetOffsetX(), 0);
    EXPECT_EQ(d.GetOffsetY(), 0);
    EXPECT_FALSE(d.IsOverlapping());
    EXPECT_TRUE(d.IsMergeAllowed());
}

// Two layers named Track, ids 1 and 65, make the list invalid. The source lies clear of the
// destination, so the names alone block the merge.
TEST(DlgMergeRoute, LikeNamedLayersBlockTheMergeUntilOneChanges)
{
    Services s;
    s.source = {{5, 5}, {7, 7}}; // centred on (-1, -1) and (1, 1)
    uint8_t id = 0;
    s.m.AddLayer("Track", 1, id); // source id 1, merge id 65
    DlgMergeRoute d(s);
    EXPECT_FALSE(d.AreListsValid());
    EXPECT_EQ(d.GetListError(), "L$plnr_merge_lyrlist_dupe_err");
    EXPECT_TRUE(d.IsLayerTabOn());
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    EXPECT_FALSE(d.Rename(65, "Scenery")) << "taken";
    d.Select(65);
    // The plan holds 0, 1, 2, 64 and 65; without 65 four remain, Session among them.
    const auto targets = d.MergeTargets();
    EXPECT_EQ(targets.size(), 4u) << "every layer but the selected one";
    d.MergeSelectedInto(1);
    EXPECT_TRUE(d.AreListsValid());
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), 5);
}

// The direction decides how a conflict is met. A merge down past the layer that CheckObjectOrder
// returns is refused outright. A merge up with a track order conflict is put to the user, and the
// plan changes when the callback runs.
TEST(DlgMergeRoute, MergingDownPastATracksideObjectIsRefusedAndUpIsAsked)
{
    Services s;
    s.source = {{5, 5}, {7, 7}}; // centred on (-1, -1) and (1, 1)
    s.objectOrder = 1; // the stretch on "Track"
    DlgMergeRoute d(s);
    d.Select(64); // "Hills" into "Scenery": down
    d.MergeSelectedInto(0);
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0].first, "Hills below Track");
    EXPECT_EQ(s.warnings[0].second, "$grps_layers_move_error");
    EXPECT_FALSE(s.pending);
    // An entry equal to its own index means that the layer has not been merged into another.
    EXPECT_EQ(d.GetPlan().GetTable()[64], 64);

    s.trackOrder = true;
    d.Select(0); // "Scenery" into "Hills": up
    d.MergeSelectedInto(64);
    ASSERT_EQ(s.warnings.size(), 2u);
    EXPECT_EQ(s.warnings[1].first, "Scenery into Hills");
    EXPECT_EQ(d.GetPlan().GetTable()[0], 0) << "nothing before the user confirms";
    ASSERT_TRUE(s.pending);
    s.pending();
    EXPECT_EQ(d.GetPlan().GetTable()[0], 64);
}

TEST(DlgMergeRoute, ConfirmMergesAndCancelLeavesTheWorldAlone)
{
    {
        Services s;
        s.source = {{5, 5}, {7, 7}}; // centred on (-1, -1) and (1, 1)
        DlgMergeRoute d(s);
        d.Select(1);
        ASSERT_TRUE(d.DeleteSelected());
        d.OnChildEvent("TABL", 1);
        EXPECT_TRUE(d.IsLayerPageShown());
        d.OnChildEvent("VW_R", 1);
        EXPECT_TRUE(d.IsClosed());
        EXPECT_TRUE(s.di.log.empty());
        EXPECT_EQ(s.d.CountLayers(1), 2) << "the deletion was only planned";
    }
    Services s;
    s.source = {{5, 5}, {7, 7}}; // centred on (-1, -1) and (1, 1)
    DlgMergeRoute d(s);
    d.Select(1);
    ASSERT_TRUE(d.DeleteSelected());
    // Centring gives -((5 + 7) / 2) = -6 in x and y, and MOVU takes one more from x. At (-7, -6)
    // the source's cells land on (-2, -1) and (0, 1), clear of the destination.
    d.OnChildEvent("MOVU", 1);
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_TRUE(d.HasMerged());
    EXPECT_EQ(s.merged, 1);
    ASSERT_EQ(s.groundAt.size(), 1u);
    EXPECT_EQ(s.groundAt[0], (MergeRouteServices::Cell{-7, -6}));
    // Two before and two after: Track went, and Hills came in under the id 1 that Track had.
    EXPECT_EQ(s.d.CountLayers(1), 2);
    EXPECT_EQ(s.d.GetLayerName(1), "Hills");
    // The deleted layer's items must go first, because id 1 passes to Hills and a later delete
    // would hit the incoming items.
    EXPECT_EQ(s.di.log.front(), "delete 1");
    // A cell is 720 units wide, so the source's items move by -5040 and -4320.
    EXPECT_EQ(s.mi.log.back(), "translate " + std::to_string(-7 * 720) + " " + std::to_string(-6 * 720));
}

// The delete question reads the world the selected layer belongs to (a
// source layer by its own id); its delete takes the layer out of the plan
// only, merge and cancel leave the plan as it was; no world changes.
TEST(DlgMergeRoute, TheDeleteQuestionAsksAboutTheSelectedLayersOwnWorldAndDeletesOnlyFromThePlan)
{
    Services s;
    s.sourceContents.objects = {0};      // the source's "Hills" (its layer 0, merge id 64)
    s.destinationContents.objects = {};  // the destination's layers are empty
    DlgMergeRoute d(s);
    EXPECT_EQ(d.AskDeleteSelected(), nullptr) << "nothing selected";
    const auto routeIds = [&] {
        std::vector<int32_t> ids;
        for (const MergeLayerPlan::Entry& e : d.GetPlan().GetRouteEntries())
            ids.push_back(e.id);
        return ids;
    };
    const std::vector<int32_t> before = routeIds();
    ASSERT_NE(std::find(before.begin(), before.end(), 64), before.end());

    struct Case
    {
        uint8_t selected;
        const char* button;
        bool holds;
        bool deleted;
    };
    // The cases share one dialog, so the two answers that keep layer 64 come before the one that
    // deletes it. Layer 1 holds nothing, so its question is answered with _YES.
    for (const Case& c : {Case{64, "CNCL", true, false}, Case{64, "MRGE", true, false}, Case{64, "DELT", true, true},
                          Case{1, "_YES", false, true}}) {
        SCOPED_TRACE(std::to_string(c.selected) + " " + c.button);
        const std::vector<int32_t> was = routeIds();
        d.Select(c.selected);
        DlgDeleteLayer* question = d.AskDeleteSelected();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(d.GetDeleteQuestion(), question);
        // The low six bits are the layer's id in its own world: 64 & 63 is 0, and 1 & 63 is 1.
        EXPECT_EQ(question->GetLayerId(), c.selected & 63) << "its own world's id";
        EXPECT_EQ(question->HoldsObjects(), c.holds) << "read from the layer's own world";
        if (c.holds) {
            EXPECT_EQ(question->GetText(), "Hills holds objects");
        }
        question->OnChildEvent(c.button, 1);
        // The yes to an empty layer's question is reported as DELT, like the delete button of a
        // layer with objects.
        EXPECT_EQ(d.GetDeleteAnswer(), std::string(c.button) == "_YES" ? "DELT" : c.button);
        const std::vector<int32_t> now = routeIds();
        EXPECT_EQ(std::find(now.begin(), now.end(), c.selected) == now.end(), c.deleted);
        EXPECT_EQ(now.size(), was.size() - (c.deleted ? 1 : 0));
    }
    EXPECT_TRUE(s.sourceContents.changes.empty()) << "the question only asks";
    EXPECT_TRUE(s.destinationContents.changes.empty());
    EXPECT_TRUE(s.di.log.empty() && s.mi.log.empty()) << "no world changes before confirm";
    EXPECT_EQ(s.m.CountLayers(1), 1);

    s.offersContents = false;
    d.Select(0);
    EXPECT_EQ(d.AskDeleteSelected(), nullptr) << "no contents, no question";
}

} // namespace mergeroutetests
