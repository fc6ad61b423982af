/*
 * Checks the add and delete dialogs and the layer panel against a real layer table and editor,
 * with the undo log, world queries and messages faked. Events go in as child codes; what comes out
 * is read from the table, the undo list and the recorded layer changes. Route layers have kind 1
 * and ids from 0, session layers kind 2 and ids from 128. Ids are positions within a half, so
 * deleting, moving or merging can renumber layers, and the current layer has to follow.
 */
#include "layers/LayerDialogs.h"
#include "layers/LayerPanel.h"

#include "graph/LayerTable.h"
#include "module/WorldEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace layerdialogtests
{

// The objects, track and trackside sets hold layer ids that a test fills in to describe the world,
// while undo, messages, changes and merges record what was asked for. The clock moves only when a
// test sets now.
struct Services : LayerDialogServices
{
    std::vector<std::string> undo; // "begin", "record N", "end"
    std::set<uint8_t> objects, track, trackside;
    std::vector<std::pair<std::string, int32_t>> messages;
    std::vector<LayerChange> changes;
    std::vector<uint8_t> merges;
    double now = 10.0;

    void BeginUndoStep() override { undo.push_back("begin"); }
    void RecordLayer(uint8_t id) override { undo.push_back("record " + std::to_string(id)); }
    void EndUndoStep() override { undo.push_back("end"); }
    bool HasObjectsOnLayer(uint8_t id) const override { return objects.count(id) != 0; }
    bool HasTrackOnLayer(uint8_t id) const override { return track.count(id) != 0; }
    // Answered from its own set and not from carried, so a test that needs both has to fill both
    // to match.
    bool LayerCarriesLaterObjects(uint8_t layer) const override { return trackside.count(layer) != 0; }
    // What the track carries: (stretch layer, object layer).
    std::vector<std::pair<uint8_t, uint8_t>> carried;
    // order gives each layer's position, and a negative position leaves that layer's pairs out. An
    // object ordered before its track is the conflict: with the pair (1, 2), order[1] = 2 and
    // order[2] = 0, 0 is less than 2 and stretchLayer becomes 1. The first such pair wins; without
    // one stretchLayer is not written.
    bool HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t& stretchLayer) const override
    {
        for (const auto& [under, object] : carried)
            if (order[under] >= 0 && order[object] >= 0 && order[object] < order[under]) {
                stretchLayer = under;
                return true;
            }
        return false;
    }
    void ApplyLayerChange(const LayerChange& c) override { changes.push_back(c); }
    void StartMergeIntoLayer(uint8_t id) override { merges.push_back(id); }
    void ShowMessage(const std::string& text, int32_t style) override { messages.emplace_back(text, style); }
    double Now() const override { return now; }
    // Three keys return texts with placeholders so that the filling-in can be checked. The rest
    // come back with an L in front, which shows that a text went through here and was not shown as
    // a raw key.
    std::string Localise(const std::string& key) const override
    {
        // The layer name appears twice, so replacing just the first placeholder would show.
        if (key == "$dlg_deletelayer_assets_prompt")
            return "Delete $(LAYER_NAME) and all on it? ($(LAYER_NAME))";
        if (key == "$dlg_deletelayer_noassets")
            return "Delete the empty $(LAYER_NAME)?";
        if (key == "$grps_layers_move_error_tside")
            return "$(FROM_LAYER_NAME) holds objects on track in $(MAX_LAYER_NAME)";
        return "L" + key;
    }
};

// Starts unlocked with Scenery as route layer 0 and Rules as session layer 128. The callbacks
// capture this, so an Editor must stay in place and outlive the dialogs that got its Closer.
struct Editor
{
    LayerTable layers;
    WorldEditor editor{nullptr, nullptr};
    int32_t unlockRequests = 0, closes = 0;
    Editor()
    {
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id);
        layers.AddLayer("Rules", 2, id);
        editor.SetLayerTable(&layers);
        editor.SetUnlockRequest([this] { ++unlockRequests; });
    }
    std::function<void()> Closer()
    {
        return [this] { ++closes; };
    }
};

TEST(DlgAddLayer, TheContainerOfTheCurrentLayerComesFirst)
{
    Editor e;
    Services s;
    // With a route layer current at the start, the route (value 1) is row 0; with 128 current the
    // session (value 2) takes row 0. The same row number can thus mean either container.
    DlgAddLayer route(e.editor, s, nullptr);
    ASSERT_EQ(route.GetContainers().size(), 2u);
    EXPECT_EQ(route.GetContainers()[0].value, 1);
    EXPECT_EQ(route.GetContainers()[0].text, "L$dlg_addlayer_container_route");
    EXPECT_EQ(route.GetTitle(), "L$grps_layers_add_layer");
    e.editor.SetActiveLayer(128);
    DlgAddLayer session(e.editor, s, nullptr);
    EXPECT_EQ(session.GetContainers()[0].value, 2);
    EXPECT_EQ(session.GetContainers()[1].value, 1);
}

TEST(DlgAddLayer, AddsInOneUndoStepAndMakesTheNewLayerCurrent)
{
    Editor e;
    Services s;
    DlgAddLayer d(e.editor, s, e.Closer());
    d.SetName("Platforms");
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(e.closes, 1);
    uint8_t id = 0;
    ASSERT_TRUE(e.layers.FindLayerByName("Platforms", id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(e.editor.GetActiveLayer(), 1);
    const std::vector<std::string> undo = {"begin", "record 1", "end"};
    EXPECT_EQ(s.undo, undo);
    EXPECT_TRUE(s.messages.empty());
}

TEST(DlgAddLayer, TakenNamesAndEmptyNamesAreRefused)
{
    // Row 0 is the route and row 1 the session. Rules is refused in both, although just the
    // session holds it, while scenery in lower case counts as another name.
    struct Case
    {
        const char* name;
        int32_t row;
        bool added;
    };
    // Names are taken across both halves, exactly and case-sensitively.
    const Case cases[] = {{"Scenery", 0, false}, {"Rules", 0, false}, {"Rules", 1, false},
                          {"scenery", 0, true},  {"Track", 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Editor e;
        Services s;
        DlgAddLayer d(e.editor, s, e.Closer());
        d.SetName(c.name);
        d.SelectContainer(c.row);
        d.OnChildEvent("VW_L", 1);
        EXPECT_EQ(d.IsClosed(), c.added);
        EXPECT_EQ(s.messages.size(), c.added ? 0u : 1u);
        if (!c.added)
        {
            EXPECT_EQ(s.messages[0].first, "L$grps_layers_add_error");
            EXPECT_EQ(s.messages[0].second, 64);
        }
        EXPECT_EQ(e.layers.CountLayers(1) + e.layers.CountLayers(2), c.added ? 3 : 2);
        // A refused add still opens and closes its undo step, so begin never stays without an end.
        EXPECT_EQ(s.undo.front(), "begin");
        EXPECT_EQ(s.undo.back(), "end");
    }
    Editor e;
    Services s;
    DlgAddLayer d(e.editor, s, e.Closer());
    d.SetName("");
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    d.OnChildEvent("NAME", 109); // Enter with an empty name does nothing
    // Unlike a taken name, an empty one is stopped before the undo step begins.
    EXPECT_TRUE(s.undo.empty());
    EXPECT_FALSE(d.IsClosed());
    d.SetName("Yard");
    d.OnChildEvent("NAME", 109);
    EXPECT_TRUE(d.IsClosed());
}

TEST(DlgAddLayer, AFullContainerIsAnnouncedAndRefused)
{
    Editor e;
    Services s;
    for (int i = 1; i < 64; ++i)
    {
        uint8_t id = 0;
        ASSERT_TRUE(e.layers.AddLayer("R" + std::to_string(i), 1, id));
    }
    ASSERT_EQ(e.layers.CountLayers(1), 64);
    DlgAddLayer d(e.editor, s, e.Closer());
    // Choosing a container updates the error at once, before the add is tried: row 0 is the full
    // route, row 1 the session with one layer.
    d.SelectContainer(1);
    EXPECT_EQ(d.GetError(), "");
    d.SelectContainer(0);
    EXPECT_EQ(d.GetError(), "L$grps_layers_max_error");
    d.SetName("One more");
    d.OnChildEvent("VW_L", 1);
    EXPECT_FALSE(d.IsClosed());
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].first, "L$grps_layers_add_error");
    EXPECT_EQ(e.layers.CountLayers(1), 64);
    d.SelectContainer(1);
    EXPECT_EQ(d.GetError(), "");
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(e.layers.CountLayers(2), 2);
}

TEST(DlgAddLayer, ALockedRouteAsksToUnlockAndAddsNothing)
{
    Editor e;
    Services s;
    e.editor.SetRouteLocked(true);
    e.editor.SetActiveLayer(128);
    DlgAddLayer d(e.editor, s, e.Closer());
    d.SetName("Platforms");
    d.SelectContainer(1); // route
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(e.unlockRequests, 1);
    EXPECT_FALSE(d.IsClosed());
    // The lock is checked before the undo step opens, so no empty step is left behind.
    EXPECT_TRUE(s.undo.empty());
    EXPECT_EQ(e.layers.CountLayers(1), 1);
    d.SelectContainer(0); // session
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(e.editor.GetActiveLayer(), 129);
}

TEST(DlgAddLayer, TheKeyThatOpenedItDoesNotReachTheName)
{
    Editor e;
    Services s;
    DlgAddLayer d(e.editor, s, e.Closer());
    // The dialog was made at 10.0 and the clock has not moved, so this is taken for the key press
    // that opened it and dropped. At 10.02 typing counts, and the name is Y without the earlier l.
    EXPECT_FALSE(d.OnChar(U'l'));
    s.now = 10.02;
    EXPECT_TRUE(d.OnChar(U'Y'));
    EXPECT_EQ(d.GetName(), "Y");
    d.OnChildEvent("VW_R", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(e.layers.CountLayers(1), 1);
}

TEST(DlgDeleteLayer, AnEmptyLayerIsAPlainYesNoQuestion)
{
    Editor e;
    Services s;
    std::vector<std::string> results;
    // _YES is reported as DELT, so the result handler needs one delete case for both button sets.
    // The dialog also reports Cancel after that, as an answer does not stop it from taking further
    // events.
    DlgDeleteLayer d(0, e.layers, s, [&](DlgDeleteLayer& dlg) { results.push_back(dlg.GetResult()); });
    EXPECT_EQ(d.GetText(), "Delete the empty Scenery?");
    EXPECT_EQ(d.GetCancelCaption(), "L$dlg_deletelayer_no");
    EXPECT_TRUE(d.IsShown("_YES"));
    EXPECT_FALSE(d.IsShown("MRGE"));
    EXPECT_FALSE(d.IsShown("DELT"));
    EXPECT_TRUE(d.IsShown("CNCL"));
    d.OnChildEvent("MRGE", 1); // hidden
    d.OnChildEvent("_YES", 1);
    d.OnChildEvent("CNCL", 1);
    const std::vector<std::string> expected = {"DELT", "CNCL"};
    EXPECT_EQ(results, expected);
}

TEST(DlgDeleteLayer, ALayerWithTracksideTrackWarnsAndGrows)
{
    struct Case
    {
        bool objects, track, trackside;
        bool warning;
    };
    // The warning needs both track on the layer and the trackside mark, so the last row, which has
    // objects and the mark but no track, stays quiet.
    const Case cases[] = {{true, false, false, false}, {false, true, false, false}, {false, true, true, true},
                          {true, false, true, false}};
    for (const Case& c : cases)
    {
        Editor e;
        Services s;
        if (c.objects)
            s.objects.insert(0);
        if (c.track)
            s.track.insert(0);
        if (c.trackside)
            s.trackside.insert(0);
        DlgDeleteLayer d(0, e.layers, s, nullptr);
        EXPECT_EQ(d.GetText(), "Delete Scenery and all on it? (Scenery)");
        EXPECT_TRUE(d.GetCancelCaption().empty());
        EXPECT_TRUE(d.IsShown("MRGE"));
        EXPECT_TRUE(d.IsShown("DELT"));
        EXPECT_FALSE(d.IsShown("_YES"));
        EXPECT_EQ(d.IsTracksideWarningShown(), c.warning);
        EXPECT_EQ(d.GetWarning(), c.warning ? "L$dlg_deletelayer_prompt_tside" : "");
        EXPECT_EQ(d.GetExtraHeight(), c.warning ? 30 : 0);
        EXPECT_EQ(d.GetButtonShift(), c.warning ? 30 : 0);
    }
}

TEST(DlgDeleteLayer, DeleteRemovesTheDialogsLayerNotTheCurrentOne)
{
    Editor e;
    Services s;
    uint8_t id = 0;
    ASSERT_TRUE(e.layers.AddLayer("Platforms", 1, id));
    ASSERT_TRUE(e.layers.AddLayer("Signals", 1, id));
    // Ids are now Scenery 0, Platforms 1 and Signals 2. Deleting 1 packs the half, so Signals
    // becomes 1, and the editor's current layer has to go from 2 to 1 with it.
    s.objects.insert(1);
    e.editor.SetActiveLayer(2); // "Signals" is current while the dialog asks about "Platforms"
    bool close = false;
    DlgDeleteLayer d(1, e.layers, s, [&](DlgDeleteLayer& dlg) { close = HandleDeleteLayerResult(e.editor, s, dlg); });
    d.OnChildEvent("DELT", 1);
    EXPECT_TRUE(close);
    uint8_t found = 0;
    EXPECT_FALSE(e.layers.FindLayerByName("Platforms", found));
    ASSERT_TRUE(e.layers.FindLayerByName("Signals", found));
    ASSERT_TRUE(e.layers.FindLayerByName("Scenery", found));
    EXPECT_EQ(found, 0);
    ASSERT_EQ(s.changes.size(), 1u);
    EXPECT_EQ(s.changes[0].deleted, 1);
    // "Signals" moved down as the route half packed; it stays current.
    ASSERT_TRUE(e.layers.FindLayerByName("Signals", found));
    EXPECT_EQ(e.editor.GetActiveLayer(), found);
    EXPECT_EQ(s.undo.front(), "begin");
    EXPECT_EQ(s.undo.back(), "end");
}

TEST(DlgDeleteLayer, MergeStartsTheFlowAndCancelOnlyRefreshes)
{
    Editor e;
    Services s;
    s.track.insert(128);
    std::vector<bool> closes;
    // The handler's result says whether to close the dialog: false once a merge has started, true
    // for Cancel. Neither opens an undo step here.
    DlgDeleteLayer d(128, e.layers, s, [&](DlgDeleteLayer& dlg) { closes.push_back(HandleDeleteLayerResult(e.editor, s, dlg)); });
    d.OnChildEvent("MRGE", 1);
    d.OnChildEvent("CNCL", 1);
    const std::vector<bool> expected = {false, true};
    EXPECT_EQ(closes, expected);
    ASSERT_EQ(s.merges.size(), 1u);
    EXPECT_EQ(s.merges[0], 128);
    EXPECT_TRUE(e.layers.HasLayer(128));
    EXPECT_TRUE(s.undo.empty());
}

TEST(DlgDeleteLayer, ALockedRouteLayerIsNotDeleted)
{
    Editor e;
    Services s;
    uint8_t id = 0;
    ASSERT_TRUE(e.layers.AddLayer("Platforms", 1, id));
    e.editor.SetRouteLocked(true);
    DlgDeleteLayer d(1, e.layers, s, [&](DlgDeleteLayer& dlg) { HandleDeleteLayerResult(e.editor, s, dlg); });
    d.OnChildEvent("_YES", 1);
    EXPECT_TRUE(e.layers.HasLayer(1));
    EXPECT_TRUE(s.changes.empty());
}


TEST(LayerPanel, RowsShowEachKindsLayersWithTheirHiddenAndLockedBitsOnly)
{
    Editor e;
    Services s;
    uint8_t id = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, id));
    ASSERT_TRUE(e.layers.SetVisible(id, false));
    LayerPanel panel(e.editor, s);
    const std::vector<LayerPanel::Row> route = panel.Rows(1);
    ASSERT_EQ(route.size(), 2u);
    // Flags come back as 0 for a plain layer although the table also keeps a made bit on it; rows
    // carry just the hidden and locked state.
    EXPECT_EQ(route[0], (LayerPanel::Row{0, 0, "Scenery"}));
    EXPECT_EQ(route[1], (LayerPanel::Row{id, LayerTable::kFlagHidden, "Yard"}));
    ASSERT_EQ(panel.Rows(2).size(), 1u);
    EXPECT_EQ(panel.Rows(2)[0].name, "Rules");
    EXPECT_TRUE(panel.IsNameUsed("Yard"));
    EXPECT_FALSE(panel.IsNameUsed("Sidings"));
}

TEST(LayerPanel, ChangedRowsAreWrittenInOneUndoStepAndBadOnesLeftAsTheTableHoldsThem)
{
    Editor e;
    Services s;
    uint8_t yard = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, yard));
    LayerPanel panel(e.editor, s);
    std::vector<LayerPanel::Row> rows = panel.Rows(1);
    const std::vector<LayerPanel::Row> session = panel.Rows(2);
    // Index 0 is Scenery, 1 is Yard and 2 is Rules, whose id is 128. The cases below use this
    // index, not the id.
    rows.insert(rows.end(), session.begin(), session.end());
    // Unchanged rows write nothing and record no step.
    EXPECT_FALSE(panel.Apply(rows));
    EXPECT_TRUE(s.undo.empty());

    struct Case
    {
        const char* what;
        size_t row;
        LayerPanel::Row to;
        bool applied;
    };
    const Case cases[] = {
        {"hidden", 1, {yard, LayerTable::kFlagHidden, "Yard"}, true},
        {"locked and renamed", 0, {0, LayerTable::kFlagLocked, "Town"}, true},
        {"a name another layer has", 2, {128, 0, "Yard"}, false},
        {"an empty name", 2, {128, 0, ""}, false},
        {"a missing layer", 1, {9, LayerTable::kFlagHidden, "Nine"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.undo.clear();
        std::vector<LayerPanel::Row> changed = rows;
        changed[c.row] = c.to;
        EXPECT_EQ(panel.Apply(changed), c.applied);
        if (c.applied) {
            EXPECT_EQ(s.undo, (std::vector<std::string>{"begin", "record " + std::to_string(c.to.id), "end"}));
            EXPECT_EQ(e.layers.GetLayerName(c.to.id), c.to.name);
            EXPECT_EQ(e.layers.GetLayerFlags(c.to.id) & 0x06, c.to.flags);
            EXPECT_TRUE(e.layers.GetLayerFlags(c.to.id) & LayerTable::kFlagMade) << "the made bit stays";
            // The rows are read again after a write. With the old ones, the second case would also
            // bring back the visible Yard and record two layers.
            rows = panel.Rows(1);
            const std::vector<LayerPanel::Row> again = panel.Rows(2);
            rows.insert(rows.end(), again.begin(), again.end());
        } else {
            EXPECT_TRUE(s.undo.empty());
            EXPECT_EQ(e.layers.GetLayerName(128), "Rules");
            EXPECT_FALSE(e.layers.HasLayer(9));
        }
    }
    // A locked route's rows are not written.
    e.layers.SetRouteLocked(true);
    rows[0].name = "City";
    EXPECT_FALSE(panel.Apply(rows));
    EXPECT_EQ(e.layers.GetLayerName(0), "Town");
}

TEST(LayerPanel, AMoveIsValidatedWithinThePackedLayersAndCarriedOutInOneUndoStep)
{
    Editor e;
    Services s;
    uint8_t yard = 0, depot = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, yard));
    ASSERT_TRUE(e.layers.AddLayer("Depot", 1, depot));
    LayerPanel panel(e.editor, s);
    EXPECT_FALSE(panel.ValidateMove(0, 5)) << "past the route's three layers";
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].first, "L$grps_layers_move_error");
    EXPECT_TRUE(panel.ValidateMove(depot, 0));
    // A move into the session may go just after its last layer, so 129 passes and 130, which would
    // leave a gap, does not.
    EXPECT_TRUE(panel.ValidateMove(0, 129)) << "just after the session's layer";
    EXPECT_FALSE(panel.ValidateMove(0, 130));
    EXPECT_EQ(e.layers.GetLayerName(0), "Scenery") << "validating changes nothing";

    ASSERT_TRUE(panel.MoveLayer(depot, 0));
    EXPECT_EQ(e.layers.GetLayerName(0), "Depot");
    EXPECT_EQ(e.layers.GetLayerName(1), "Scenery");
    EXPECT_EQ(e.editor.GetActiveLayer(), 0) << "the moved layer is current";
    ASSERT_EQ(s.changes.size(), 1u);
    // map goes from old id to new id: Depot 2 to 0, Scenery 0 to 1.
    EXPECT_EQ(s.changes[0].map[depot], 0);
    EXPECT_EQ(s.changes[0].map[0], 1);
    // One step recording every slot of the route's kind.
    ASSERT_GE(s.undo.size(), 66u);
    EXPECT_EQ(s.undo.front(), "begin");
    EXPECT_EQ(s.undo.back(), "end");
    EXPECT_EQ(std::count(s.undo.begin(), s.undo.end(), "begin"), 1);
}

// Track of Yard carries an object of Depot: no move may take Depot before
// Yard, and moving Yard, whose track carries an object of a later layer, is
// confirmed first. An order the world has already refuses nothing: Scenery's
// object on Depot's track (ordered before it) does not stop other moves.
TEST(LayerPanel, AMoveThatOrdersAnObjectBeforeItsTrackIsRefusedAndOneOverTracksideTrackIsConfirmed)
{
    Editor e;
    Services s;
    uint8_t yard = 0, depot = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, yard));
    ASSERT_TRUE(e.layers.AddLayer("Depot", 1, depot));
    // Pairs are track layer first, then object layer. The second pair is out of order from the
    // start, Depot being 2 and the object's layer, Scenery, 0.
    s.carried = {{yard, depot}, {depot, 0}};
    s.trackside = {yard};
    LayerPanel panel(e.editor, s);
    struct Case
    {
        const char* what;
        uint8_t from, to;
        const char* refusal; // null: valid
    };
    // The refusal names the moved layer and the layer of the track. The
    // track's layer moving later past the object's is the warning's case.
    const Case cases[] = {
        {"Depot first, before Yard's track", depot, 0, "Depot holds objects on track in Yard"},
        {"Depot just before Yard", depot, yard, "Depot holds objects on track in Yard"},
        {"Yard after Depot", yard, depot, nullptr},
        {"Yard first", yard, 0, nullptr},
        {"Scenery last", 0, depot, nullptr},
        {"Depot to the session, after Yard", depot, 129, nullptr},
        {"Yard to the session, after Depot", yard, 129, nullptr},
    };
    for (const Case& c : cases) {
        s.messages.clear();
        EXPECT_EQ(panel.ValidateMove(c.from, c.to), c.refusal == nullptr) << c.what;
        if (!c.refusal)
            EXPECT_TRUE(s.messages.empty()) << c.what;
        else {
            ASSERT_EQ(s.messages.size(), 1u) << c.what;
            EXPECT_EQ(s.messages[0].first, c.refusal) << c.what;
        }
    }
    EXPECT_EQ(e.layers.GetLayerName(yard), "Yard") << "validating changes nothing";
    // Yard is the one layer in trackside, so moving it asks first; Depot and Scenery do not,
    // although Depot's track carries an object in the pairs.
    EXPECT_TRUE(panel.NeedsMoveWarning(yard, 0));
    EXPECT_FALSE(panel.NeedsMoveWarning(depot, 129));
    EXPECT_FALSE(panel.NeedsMoveWarning(0, yard));
}

TEST(LayerPanel, AMergeIntoAnotherLayerIsOneUndoStepAndRefusedForTheLayerItselfOrALockedRoute)
{
    Editor e;
    Services s;
    uint8_t yard = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, yard));
    LayerPanel panel(e.editor, s);
    std::vector<std::string> targets;
    for (const LayerPanel::Row& row : panel.MergeTargets(yard))
        targets.push_back(row.name);
    EXPECT_EQ(targets, (std::vector<std::string>{"Scenery", "Rules"})) << "every other layer, route ones first";

    struct Case
    {
        const char* what;
        uint8_t from, into;
        bool routeLocked;
    };
    const Case refused[] = {
        {"into itself", yard, yard, false},
        {"a missing target", yard, 40, false},
        {"a locked route", yard, 0, true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        e.layers.SetRouteLocked(c.routeLocked);
        EXPECT_FALSE(panel.MergeInto(c.from, c.into));
        EXPECT_TRUE(s.changes.empty());
        EXPECT_TRUE(e.layers.HasLayer(yard));
        // Unlocked again, or the lock would also block the real merge below.
        e.layers.SetRouteLocked(false);
    }
    // The loop gave three refusals but one request, so merging into itself or into a missing layer
    // fails without asking to unlock.
    EXPECT_EQ(e.unlockRequests, 1) << "the locked route offered to unlock";
    s.undo.clear();

    ASSERT_TRUE(panel.MergeInto(yard, 0));
    EXPECT_FALSE(e.layers.HasLayer(yard)) << "the yard went";
    ASSERT_EQ(s.changes.size(), 1u);
    EXPECT_EQ(s.changes[0].map[yard], 0) << "its contents went to the chosen layer";
    EXPECT_EQ(e.editor.GetActiveLayer(), 0) << "the target is current";
    EXPECT_EQ(std::count(s.undo.begin(), s.undo.end(), "begin"), 1);
    EXPECT_EQ(s.undo.back(), "end");
    // Begin, 64 slots for each kind and end make 130.
    EXPECT_GE(s.undo.size(), 130u) << "every slot of both kinds recorded";
}

TEST(LayerPanel, DeleteAsksForALayerThatIsNotTheLastOfItsKindAndCarriesOutTheAnswer)
{
    Editor e;
    Services s;
    uint8_t yard = 0;
    ASSERT_TRUE(e.layers.AddLayer("Yard", 1, yard));
    s.objects.insert(yard);
    LayerPanel panel(e.editor, s);
    // Rules is the session's only layer, so no dialog opens and a message tells why; 77 names no
    // layer at all and also gives null.
    EXPECT_EQ(panel.OpenDelete(128), nullptr) << "the session's only layer";
    EXPECT_EQ(s.messages.back().first, "L$grps_layers_last_error");
    EXPECT_EQ(panel.OpenDelete(77), nullptr);

    DlgDeleteLayer* dialog = panel.OpenDelete(yard);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown("DELT"));
    dialog->OnChildEvent("CNCL", 1);
    EXPECT_TRUE(panel.IsDeleteAnswered());
    EXPECT_TRUE(e.layers.HasLayer(yard));

    // Opening again starts a new question, so the answered state goes back to false. Yard holds an
    // object, which is why the button is DELT and not _YES.
    dialog = panel.OpenDelete(yard);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(panel.IsDeleteAnswered());
    dialog->OnChildEvent("DELT", 1);
    EXPECT_TRUE(panel.IsDeleteAnswered());
    EXPECT_FALSE(e.layers.HasLayer(yard));

    e.layers.SetRouteLocked(true);
    EXPECT_EQ(panel.OpenDelete(0), nullptr);
    EXPECT_EQ(e.unlockRequests, 1) << "a locked route offers to unlock";
}

} // namespace layerdialogtests
