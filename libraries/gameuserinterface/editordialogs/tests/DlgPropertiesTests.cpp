/*
 * Checks how DlgProperties edits a subject and then keeps or takes back the change. Subject holds
 * the edited state in memory, Services records what the dialog asks of its surroundings, and World
 * supplies a layer table and an editor with a lock and an undo history. A test sets the subject up
 * first, since the dialog takes its snapshot on construction, then changes name, layer or page and
 * sends "VW_L" to accept or "VW_R" to cancel. The outcome is read from the subject's fields and
 * from the pushed or dropped undo steps. Layer ids below 128 belong to the route and those from
 * 128 to the session, and many expectations turn on that border.
 */
#include "properties/DlgProperties.h"

#include "graph/LayerTable.h"
#include "module/WorldEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace propertiestests
{

// Fills a newly made container from the given one. The cancel test relies on this: the snapshot
// must still hold 40 after the page has written 90 into the subject.
TagContainer Copy(const TagContainer& c)
{
    TagContainer out = TagContainer::MakeNew();
    out.CopyFrom(c);
    return out;
}

// An object whose script keeps its properties; the page writes them at once.
struct Subject : PropertiesSubject
{
    Kind kind = kMapObject;
    bool propertyObject = true;
    TagContainer properties = TagContainer::MakeNew();
    std::string name = "Signal box";
    uint8_t layer = 0, bound = 0;
    uint32_t flags = 0;
    // 255 stands for no attached stretch, so the layer query below then fails for every range.
    uint8_t stretchLayer = 255;
    std::vector<uint8_t> attachedObjectLayers;
    bool scriptName = true;
    std::string sessionState = "state-1";
    std::vector<std::string> log;
    // -1 shows that the setter has not been called, as the tests store only values from 0 up.
    float condition = -1.0f, degree = -1.0f, limit = -1.0f;
    bool hasCondition = true;

    Kind GetKind() const override { return kind; }
    bool IsPropertyObject() const override { return propertyObject; }
    bool GetProperties(TagContainer& out) override
    {
        out = Copy(properties);
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = Copy(p);
        log.push_back("set");
        return true;
    }
    std::string GetName() const override { return name; }
    void Rename(const std::string& n) override
    {
        name = n;
        log.push_back("rename " + n);
    }
    // A vertex and a rule have no layer of their own and report 255, whatever the field holds.
    uint8_t GetLayer() const override { return kind == kVertex || kind == kRule ? 255 : layer; }
    uint8_t GetBoundLayer() const override { return bound; }
    void SetLayer(uint8_t id) override
    {
        layer = id;
        log.push_back("layer " + std::to_string(id));
    }
    void SetBoundLayer(uint8_t id) override
    {
        bound = id;
        log.push_back("bound " + std::to_string(id));
    }
    uint32_t GetObjectFlags() const override { return flags; }
    // The stretch's layer is written to out even when the answer is false. Both ends of the range
    // count as inside.
    bool IsAttachedStretchInLayers(uint8_t from, uint8_t to, uint8_t& out) const override
    {
        out = stretchLayer;
        return stretchLayer != 255 && stretchLayer >= from && stretchLayer <= to;
    }
    // Both ends are inclusive, so a caller looking for objects strictly below a layer must pass
    // that layer minus one as the upper end.
    bool HasAttachedObjectInLayers(uint8_t from, uint8_t to) const override
    {
        for (uint8_t l : attachedObjectLayers)
            if (l >= from && l <= to)
                return true;
        return false;
    }
    // The bytes go out with no length or terminator. LoadSessionState takes the stream's whole
    // size as the text, so the stream must hold nothing else.
    void SaveSessionState(CXStream& s) override { s.Write(sessionState.data(), sessionState.size()); }
    void LoadSessionState(CXStream& s) override
    {
        std::string back(size_t(s.GetSize()), '\0');
        s.ReadBytes(back.data(), back.size());
        sessionState = back;
    }
    bool HasScriptName() const override { return scriptName; }
    bool HasTrackCondition() const override { return hasCondition; }
    void SetTrackCondition(float c) override { condition = c; }
    void SetSuperelevation(float d, float l) override
    {
        degree = d;
        limit = l;
    }
    // Gives -1 when no speed has been stored, which keeps a lost property apart from a real value.
    int32_t Value() const { return properties.GetInt(Zel::PString("speed"), -1); }
    // Plays the property page, which changes the subject directly and without telling the dialog.
    // A test that wants the dialog to know sends kPageEvent as well.
    void Page(int32_t speed) { properties.SetInt(Zel::PString("speed"), speed); }
};

// Answers the dialog's requests by counting or storing them. Nothing is shown and no undo step is
// really made, so the tests compare the counters and lists.
struct Services : PropertiesServices
{
    std::vector<std::string> taken = {"Water tower"};
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, int32_t>> boxes;
    // The answer to the latest message box. The test calls it to play the user's confirmation, so
    // what happens before and after can be checked separately.
    Confirm confirm;
    int32_t records = 0, drops = 0, closes = 0, prepared = 0;
    std::vector<std::pair<bool, bool>> pushes; // (route, session)

    void PrepareWorld() override { ++prepared; }
    bool IsScriptNameTaken(const std::string& n) const override
    {
        for (const std::string& t : taken)
            if (t == n)
                return true;
        return false;
    }
    void ShowWarning(const std::string& t) override { warnings.push_back(t); }
    void ShowMessageBox(const std::string& t, int32_t f, Confirm c) override
    {
        boxes.emplace_back(t, f);
        confirm = std::move(c);
    }
    void RecordUndoState() override { ++records; }
    void PushUndoStep(bool route, bool session) override { pushes.emplace_back(route, session); }
    void DropUndoStep() override { ++drops; }
    std::string Localise(const std::string& key) const override
    {
        // These two texts keep a placeholder so that a test can see the layer's name put in. Other
        // keys only gain an "L", which shows that a text went through this method.
        if (key == "$prop_object_layer_warn" || key == "$prop_track_layer_warn")
            return key + ":$(LAYER_NAME)";
        return "L" + key;
    }
    void CloseWindow() override { ++closes; }
};

// An editor that records undo.
struct Editor : WorldEditor
{
    int undoHistory = 0;
    Editor() : WorldEditor(nullptr, nullptr) {}
    // The address of a member serves as a history that is not null. The cast is needed because the
    // method is const but returns a plain void pointer.
    void* GetUndoHistory() const override { return const_cast<int*>(&undoHistory); }
};

// The editor keeps a pointer to the layer table and its unlock callback captures this, so a World
// must stay where it was built. The table is declared before the editor and therefore outlives it
// on destruction.
struct World
{
    LayerTable layers;
    Editor editor;
    int32_t unlockRequests = 0;
    World()
    {
        // AddLayer hands back the new id here, but the tests use the fixed ids noted beside each
        // call. They depend on this order of adding.
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id); // 0
        layers.AddLayer("Track", 1, id);   // 1
        layers.AddLayer("Signals", 1, id); // 2
        layers.AddLayer("Session", 2, id); // 128
        editor.SetLayerTable(&layers);
        editor.SetUnlockRequest([this] { ++unlockRequests; });
    }
};

TEST(DlgProperties, CancelGivesTheScriptItsPropertiesBackAndAcceptKeepsThem)
{
    World w;
    Services s;
    Subject o;
    // Set before the dialog exists, so 40 is the value its snapshot holds.
    o.Page(40);
    {
        DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
        EXPECT_TRUE(d.HasSnapshot());
        o.Page(90); // the page writes at once
        // Session state is changed along with the property because a cancel has to restore both.
        // Putting back only the properties would leave "state-2".
        o.sessionState = "state-2";
        d.OnChildEvent("HTML", DlgProperties::kPageEvent);
        EXPECT_TRUE(d.IsModified());
        d.OnChildEvent("VW_R", 1);
        EXPECT_TRUE(d.IsClosed());
    }
    EXPECT_EQ(o.Value(), 40);
    EXPECT_EQ(o.sessionState, "state-1");
    EXPECT_TRUE(s.pushes.empty());
    // The cancelled dialog had recorded an undo state, and dropping it keeps a step that changes
    // nothing out of the history.
    EXPECT_EQ(s.drops, 1);

    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    o.Page(75);
    // No page event was sent this time, yet accept keeps 75: the value is already in the subject,
    // and accepting only refrains from putting the snapshot back.
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(o.Value(), 75);
    // Name and layer unchanged: still one step, session-modified for a map object.
    ASSERT_EQ(s.pushes.size(), 1u);
    EXPECT_EQ(s.pushes[0], std::make_pair(false, true));
    // One record for each of the two dialogs, whether it was cancelled or accepted.
    EXPECT_EQ(s.records, 2);
}

TEST(DlgProperties, TheUndoStepsFlagsFollowTheChange)
{
    struct Case
    {
        const char* name;
        PropertiesSubject::Kind kind;
        uint8_t layer, chosen;
        const char* newName; // null: unchanged
        bool pushed, route, session;
        bool pageChanged = false;
        bool hasCondition = true;
    };
    // For a map object the session flag is set in each row, while the route flag needs a move
    // across 128 or a new name on a route layer: 0 to 2 stays on the route side and gives false, 0
    // to 128 gives true. A stretch sets the flags of the sides it touches, so 1 to 128 sets both.
    // Its changed page counts only if it keeps a track condition. A vertex pushes a step only when
    // its page changed.
    const Case cases[] = {
        {"object route to session", PropertiesSubject::kMapObject, 0, 128, nullptr, true, true, true},
        {"object session to route", PropertiesSubject::kMapObject, 128, 1, nullptr, true, true, true},
        {"object within the route", PropertiesSubject::kMapObject, 0, 2, nullptr, true, false, true},
        {"object renamed on the route", PropertiesSubject::kMapObject, 0, 0, "Box 2", true, true, true},
        {"object renamed in the session", PropertiesSubject::kMapObject, 128, 128, "Box 2", true, false, true},
        {"stretch unchanged", PropertiesSubject::kStretch, 1, 1, nullptr, true, false, false},
        {"stretch renamed", PropertiesSubject::kStretch, 1, 1, "Main", true, true, false},
        {"stretch to the session", PropertiesSubject::kStretch, 1, 128, nullptr, true, true, true},
        {"vertex", PropertiesSubject::kVertex, 255, 255, nullptr, false, false, false},
        {"vertex whose page changed", PropertiesSubject::kVertex, 255, 255, nullptr, true, true, false, true},
        {"route stretch whose page changed", PropertiesSubject::kStretch, 1, 1, nullptr, true, true, false, true},
        {"session stretch whose page changed", PropertiesSubject::kStretch, 128, 128, nullptr, true, false, true, true},
        {"stretch without a condition whose page changed", PropertiesSubject::kStretch, 1, 1, nullptr, true, false,
         false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World w;
        Services s;
        Subject o;
        o.kind = c.kind;
        // Both layers start equal, so that the binding adds no difference of its own to the row.
        o.layer = o.bound = c.layer;
        o.hasCondition = c.hasCondition;
        DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
        // The setters are called only for a real change, so the unchanged rows test an accept on
        // an untouched dialog.
        if (c.chosen != c.layer)
            d.ChooseLayer(c.chosen);
        if (c.newName)
            d.SetNameText(c.newName);
        if (c.pageChanged)
            d.OnChildEvent("HTML", DlgProperties::kPageEvent);
        d.OnChildEvent("VW_L", 1);
        EXPECT_TRUE(d.IsClosed());
        // Asserted rather than expected, since the next lines read the first element and would run
        // past the end of an empty list.
        ASSERT_EQ(s.pushes.size(), c.pushed ? 1u : 0u);
        if (c.pushed)
        {
            EXPECT_EQ(s.pushes[0].first, c.route);
            EXPECT_EQ(s.pushes[0].second, c.session);
        }
        // A recorded state ends in exactly one way, pushed or dropped. Neither would leave it
        // hanging, and both would take away a step too many.
        EXPECT_EQ(s.drops, c.pushed ? 0 : 1);
        // A vertex has no layer to write, so its layer field says nothing about the dialog.
        if (c.kind != PropertiesSubject::kVertex)
        {
            EXPECT_EQ(o.layer, c.chosen);
        }
        if (c.newName)
        {
            EXPECT_EQ(o.name, c.newName);
        }
    }
}

TEST(DlgProperties, ATakenScriptNameAsksAndConfirmingRenamesAnyway)
{
    World w;
    Services s;
    Subject o;
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    d.SetNameText("Water tower");
    d.OnChildEvent("NAME", 109); // Enter accepts
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].first, "L$plnr_warn_dup_object_name");
    EXPECT_EQ(s.boxes[0].second, 33);
    // Until the question is answered the dialog stays open and the old name stands. Applying the
    // name before asking would leave nothing to refuse.
    EXPECT_FALSE(d.IsClosed());
    EXPECT_EQ(o.name, "Signal box");
    // Confirming finishes the accept that was interrupted: the name is set, one undo step is
    // pushed and the dialog closes, with no second press.
    s.confirm();
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(o.name, "Water tower");
    ASSERT_EQ(s.pushes.size(), 1u);

    // Without a script name of its own the name is not checked.
    Services t;
    Subject plain;
    // Only this flag differs from the case above, and the same taken name now goes through without
    // a box.
    plain.scriptName = false;
    DlgProperties e(&w.editor, &w.layers, plain, t, plain.name, nullptr, false);
    e.SetNameText("Water tower");
    e.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(t.boxes.empty());
    EXPECT_EQ(plain.name, "Water tower");
}

TEST(DlgProperties, AnObjectOnTheTrackCannotGoBelowItsStretchsLayer)
{
    World w;
    Services s;
    Subject o;
    o.layer = o.bound = 2;
    // The flag and the stretch's layer belong together: the flag marks the object as attached, and
    // the layer tells how low it may go.
    o.flags = PropertiesSubject::kFlagAttachedToTrack;
    o.stretchLayer = 1;
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    // Layer 0 lies below the stretch's layer 1, so the choice is refused. It returns to 2 and the
    // dialog does not count as modified.
    d.ChooseLayer(0);
    ASSERT_EQ(s.warnings.size(), 1u);
    // A layer-order text, with the stretch's layer named.
    EXPECT_EQ(s.warnings[0], "$prop_object_layer_warn:Track");
    EXPECT_EQ(d.GetChosenLayer(), 2);
    EXPECT_FALSE(d.IsModified());
    // The session layer, 128, lies above the stretch's 1. It is taken without another warning, so
    // the warning count stays at one.
    d.ChooseLayer(128);
    EXPECT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(d.GetChosenLayer(), 128);
    EXPECT_TRUE(d.IsModified());
}

TEST(DlgProperties, AStretchWarnsOnlyWhenAttachedObjectsLieBelowTheChosenLayer)
{
    struct Case
    {
        uint8_t chosen;
        std::vector<uint8_t> objects;
        bool warns;
    };
    // Only objects strictly below the chosen layer count. With 2 chosen, an object on 1 warns and
    // one on 2 does not; with 0 chosen nothing can lie below, so a lower bound computed as 0 - 1
    // must not wrap round in the unsigned id.
    const Case cases[] = {{0, {0}, false}, {0, {0, 1}, false}, {2, {1}, true}, {2, {2}, false}, {128, {0}, true}};
    for (const Case& c : cases)
    {
        World w;
        Services s;
        Subject o;
        o.kind = PropertiesSubject::kStretch;
        o.layer = o.bound = 1;
        o.attachedObjectLayers = c.objects;
        DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
        d.ChooseLayer(c.chosen);
        EXPECT_EQ(s.warnings.size(), c.warns ? 1u : 0u) << int(c.chosen);
        // Unlike an object on the track, a stretch keeps its new layer after the warning. The
        // warning informs and does not refuse.
        EXPECT_EQ(d.GetChosenLayer(), c.chosen) << "the choice stays";
    }
}

TEST(DlgProperties, ASessionRuleHasNoLayerRowsNoUndoAndCallsBackEitherWay)
{
    // Both buttons run through the same checks, because the owner of a rule is called back on
    // cancel as well as on accept.
    for (const char* button : {"VW_L", "VW_R"})
    {
        Services s;
        Subject rule;
        rule.kind = PropertiesSubject::kRule;
        int32_t calls = 0;
        // A rule is opened without an editor or a layer table, so the dialog must not reach for
        // either of them on this path.
        DlgProperties d(nullptr, nullptr, rule, s, "Timetable", [&](DlgProperties&) { ++calls; }, true);
        EXPECT_FALSE(d.AreLayerRowsShown());
        EXPECT_TRUE(d.GetLayerEntries().empty());
        EXPECT_EQ(s.prepared, 1);
        d.OnChildEvent(button, 1);
        EXPECT_EQ(calls, 1) << button;
        // Without an undo record there is nothing to push on accept, so both must stay at none.
        EXPECT_EQ(s.records, 0);
        EXPECT_TRUE(s.pushes.empty());
        EXPECT_EQ(std::string(d.GetResultText()), "Timetable");
    }
}

TEST(DlgProperties, TheLayerListsMarkLockedLayersAndTheOwnLayerAsUnbound)
{
    World w;
    Services s;
    Subject o;
    // The own layer and the bound layer differ here, so that the two chosen values cannot be mixed
    // up unnoticed.
    o.layer = 1;
    o.bound = 128;
    w.layers.SetLocked(2, true);
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    const auto& layers = d.GetLayerEntries();
    ASSERT_EQ(layers.size(), 4u);
    // An entry's position is not its id: the fourth entry is the session layer with id 128.
    EXPECT_EQ(layers[3].id, 128);
    // Layer 2 was locked above, and its entry carries this KUID as the mark. The unlocked layer 1
    // has a null one.
    EXPECT_EQ(layers[2].kuid, KUID(-1, -2, 127));
    EXPECT_TRUE(layers[1].kuid.IsNull());
    // In the bound list the object's own layer takes the text for no binding, since being bound to
    // the layer it lies on adds nothing. The other entries keep their layer names.
    EXPECT_EQ(d.GetBoundEntries()[1].text, "L$prop_bound_layer_none");
    EXPECT_EQ(d.GetBoundEntries()[0].text, "Scenery");
    EXPECT_EQ(d.GetChosenLayer(), 1);
    EXPECT_EQ(d.GetChosenBoundLayer(), 128);
    d.ChooseBoundLayer(0);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(o.bound, 0);
    ASSERT_EQ(s.pushes.size(), 1u);
    EXPECT_TRUE(s.pushes[0].second);

    // An editor that refuses the layer mode shows no rows.
    Services t;
    // With no mode allowed the layer rows go away, although the layer table and the object are the
    // same as before.
    w.editor.SetEditorModeMask(0);
    DlgProperties hidden(&w.editor, &w.layers, o, t, o.name, nullptr, false);
    EXPECT_FALSE(hidden.AreLayerRowsShown());
}

TEST(DlgProperties, AChangeOnALockedRouteAsksToUnlockAndChangesNothing)
{
    World w;
    Services s;
    Subject o;
    w.editor.SetRouteLocked(true);
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    d.SetNameText("Box 9");
    d.OnChildEvent("VW_L", 1);
    // The accept stops at the request: the dialog stays open with the typed name, and the object
    // keeps its old one.
    EXPECT_EQ(w.unlockRequests, 1);
    EXPECT_FALSE(d.IsClosed());
    EXPECT_EQ(o.name, "Signal box");
    // A session object's change does not touch the route.
    Subject session;
    // On layer 128 the rename is a session change, so the same locked editor lets it pass and the
    // request count stays at one.
    session.layer = session.bound = 128;
    Services t;
    DlgProperties e(&w.editor, &w.layers, session, t, session.name, nullptr, false);
    e.SetNameText("Box 9");
    e.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(e.IsClosed());
    EXPECT_EQ(w.unlockRequests, 1);
}

TEST(DlgProperties, APageChangeOfRouteTrackOnALockedRouteAsksToUnlock)
{
    // Each row: the subject, its layer, whether its spec keeps a track
    // condition, whether the page changed, whether accept asks to unlock
    // (else the dialog closes), and the undo steps pushed.
    struct Case
    {
        const char* name;
        PropertiesSubject::Kind kind;
        uint8_t layer;
        bool hasCondition, pageChanged, asks;
        size_t pushed;
    };
    // A vertex counts as route track although its layer is 255. An unchanged route stretch still
    // closes and pushes a step while the route is locked, because that step does not claim a route
    // change. The last row has a changed page but no track condition to write, so it does not ask
    // either.
    const Case cases[] = {
        {"vertex whose page changed", PropertiesSubject::kVertex, 255, true, true, true, 0},
        {"vertex unchanged", PropertiesSubject::kVertex, 255, true, false, false, 0},
        {"route stretch whose page changed", PropertiesSubject::kStretch, 1, true, true, true, 0},
        {"route stretch unchanged", PropertiesSubject::kStretch, 1, true, false, false, 1},
        {"session stretch whose page changed", PropertiesSubject::kStretch, 128, true, true, false, 1},
        {"route stretch without a condition", PropertiesSubject::kStretch, 1, false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World w;
        w.editor.SetRouteLocked(true);
        Services s;
        Subject o;
        o.kind = c.kind;
        o.layer = o.bound = c.layer;
        o.hasCondition = c.hasCondition;
        DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
        if (c.pageChanged)
            d.OnChildEvent("HTML", DlgProperties::kPageEvent);
        d.OnChildEvent("VW_L", 1);
        EXPECT_EQ(w.unlockRequests, c.asks ? 1 : 0);
        // Asking and closing exclude each other: a dialog that has asked must stay open so that
        // the user can accept again.
        EXPECT_EQ(d.IsClosed(), !c.asks);
        EXPECT_EQ(s.pushes.size(), c.pushed);
    }
}

TEST(DlgProperties, ViewOnlyRefusesAcceptAndRebuildsThePage)
{
    World w;
    Services s;
    Subject o;
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    d.SetViewOnly(true);
    EXPECT_TRUE(d.IsCoverShown());
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    // The page is built once on construction and once more for the switch to view only. Repeating
    // the same setting below must not build it a third time.
    EXPECT_EQ(d.GetPageBuilds(), 2);
    d.SetViewOnly(true);
    EXPECT_EQ(d.GetPageBuilds(), 2);
    // A layer is chosen so that the accept would have something to write. The object's layer
    // staying 0 shows that nothing got through.
    d.ChooseLayer(2);
    d.OnChildEvent("VW_L", 1);
    EXPECT_FALSE(d.IsClosed());
    EXPECT_EQ(o.layer, 0);
}

TEST(DlgProperties, WithoutAPropertyScriptThePageIsDisabledAndNothingIsPutBack)
{
    World w;
    Services s;
    Subject o;
    o.propertyObject = false;
    DlgProperties d(&w.editor, &w.layers, o, s, o.name, nullptr, false);
    EXPECT_TRUE(d.IsPageDisabled());
    EXPECT_FALSE(d.HasSnapshot());
    d.OnChildEvent("VW_R", 1);
    // The log receives an entry from each property, name and layer write, so an empty one proves
    // that the cancel wrote none of them back.
    EXPECT_TRUE(o.log.empty());
}

TEST(DlgProperties, StretchAndVertexTakeTheirValuesFromTheAcceptedPage)
{
    World w;
    Services s;
    Subject stretch;
    stretch.kind = PropertiesSubject::kStretch;
    stretch.layer = stretch.bound = 1;
    DlgProperties d(&w.editor, &w.layers, stretch, s, stretch.name, nullptr, false);
    // Written after the dialog was built, so the expected 0.25 can only come from properties read
    // at accept time and not from the snapshot.
    stretch.properties.SetFloat(Zel::PString("track-condition"), 0.25f);
    d.OnChildEvent("VW_L", 1);
    EXPECT_FLOAT_EQ(stretch.condition, 0.25f);

    Subject vertex;
    vertex.kind = PropertiesSubject::kVertex;
    DlgProperties v(&w.editor, &w.layers, vertex, s, "", nullptr, false);
    // Degree and limit differ so that swapped arguments to SetSuperelevation would show.
    vertex.properties.SetFloat(Zel::PString("superelevation-degree"), 3.5f);
    vertex.properties.SetFloat(Zel::PString("superelevation-limit"), 6.0f);
    v.OnChildEvent("VW_L", 1);
    EXPECT_FLOAT_EQ(vertex.degree, 3.5f);
    EXPECT_FLOAT_EQ(vertex.limit, 6.0f);
}

} // namespace propertiestests
