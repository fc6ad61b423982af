// A real map object as the properties dialog's subject: its name, layer and
// bound layer are the object's own, and an object on a real track cell's
// stretch is kept from going below the stretch's layer.

#include "properties/MapObjectSubject.h"

#include "MapObject.h"
#include "MapObjectStub.h"
#include "coordinates/WorldCoordinate.h"
#include "factories/WorldItemKinds.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "module/WorldEditor.h"
#include "browser/IBrowser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mapobjectsubjecttests
{

// One object that is both a map object and a track object. The subject takes it as the first and
// the stretch carries it as the second, so the subject can be asked whether its own object is
// attached.
struct OnTrack : MapObjectStub, TrackObject
{
    OnTrack() : MapObjectStub(nullptr, KUID(400, 77, 0)) {}
    uint32_t GetTrackKindBits() const override { return 1; }
};

struct Services : PropertiesServices
{
    std::vector<std::string> warnings;
    std::vector<std::pair<bool, bool>> pushes;
    void PrepareWorld() override {}
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string& t) override { warnings.push_back(t); }
    void ShowMessageBox(const std::string&, int32_t, Confirm) override {}
    void RecordUndoState() override {}
    void PushUndoStep(bool route, bool session) override { pushes.emplace_back(route, session); }
    void DropUndoStep() override {}
    // The placeholder is put after the key so that a test can see which layer name the dialog
    // filled in.
    std::string Localise(const std::string& key) const override { return key + ":$(LAYER_NAME)"; }
    void CloseWindow() override {}
};

// A world cell with one stretch and four layers. The item services are installed process-wide
// through a static call, so two of these must not live at once: the end of one would remove the
// services of the other.
struct Track
{
    TrackItemServices services;
    WorldCel cel{nullptr};
    LayerTable layers;
    TrackStretch* stretch = nullptr;
    Track()
    {
        // The factories and the services are put in place before the cell creates its vertices and
        // its stretch.
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
        // AddLayer writes the new layer's id here and the tests use the ids as plain numbers.
        // Layers added with 1 count up from 0, and the one added with 2 gets 128.
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id); // 0
        layers.AddLayer("Track", 1, id);   // 1
        layers.AddLayer("Signals", 1, id); // 2
        layers.AddLayer("Session", 2, id); // 128
        // The ends lie 80 apart, which leaves room for the objects that tests attach at distances
        // of 10 and 20.
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 10, 10, 0, false));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 90, 10, 0, false));
        stretch = cel.GetTrackStretch(cel.Connect(a, b, 1));
    }
    // The cell is emptied while the services are still installed. The global pointer is then
    // cleared because it points at a member that is about to be destroyed.
    ~Track()
    {
        cel.Clear();
        WorldItemKindServices::Install(nullptr);
    }
};

// Values set on the object are read through the subject, then values set through the subject are
// read from the object, which shows that the subject keeps no copy that could go stale.
TEST(MapObjectSubject, NameLayerAndBoundLayerAreTheObjectsOwn)
{
    Track t;
    MapObjectStub object(nullptr, KUID(400, 5, 0));
    object.SetLayer(2, 1);
    object.SetSecondaryLayer(0);
    object.SetName("Water tower");
    MapObjectSubject subject(object, &t.cel);
    EXPECT_EQ(subject.GetKind(), PropertiesSubject::kMapObject);
    // The subject was built without a script, so it is no property object and GetProperties must
    // refuse.
    EXPECT_FALSE(subject.IsPropertyObject());
    TagContainer page;
    EXPECT_FALSE(subject.GetProperties(page));
    EXPECT_EQ(subject.GetName(), "Water tower");
    EXPECT_EQ(subject.GetLayer(), 2);
    EXPECT_EQ(subject.GetBoundLayer(), 0);
    EXPECT_EQ(subject.GetObjectFlags(), 0u) << "not on the track";
    // The 9 is a marker: when the answer is false the layer must be left untouched. Even the full
    // range 0 to 255 gives false here, because the object is on no stretch.
    uint8_t layer = 9;
    EXPECT_FALSE(subject.IsAttachedStretchInLayers(0, 255, layer));
    EXPECT_EQ(layer, 9);
    subject.Rename("Tank");
    subject.SetLayer(128);
    subject.SetBoundLayer(1);
    EXPECT_EQ(object.GetName(), "Tank");
    EXPECT_EQ(object.GetLayer(), 128);
    EXPECT_EQ(object.GetSecondaryLayer(), 1);
}

// An object whose own name is its script name keeps the two together when
// renamed (scripts find it by the new name); one whose script name is
// another, or that has none, keeps its script name. Only the first counts as
// having a script name, so only its new name is checked against the taken ones.
TEST(MapObjectSubject, ARenamedObjectWhoseNameIsItsScriptNameTakesTheNewNameForBoth)
{
    struct Case
    {
        const char* scriptName;
        bool hasScriptName;
        const char* scriptNameAfter;
    };
    // The first row matches exactly, so renaming "Tower" to "Tank" changes both names. An empty
    // script name does not count as one, and "tower" shows that the comparison respects case.
    for (const Case& c : {Case{"Tower", true, "Tank"}, Case{"", false, ""}, Case{"Depot", false, "Depot"},
                          Case{"tower", false, "tower"}}) {
        SCOPED_TRACE(c.scriptName);
        MapObject object(nullptr, SpecReference());
        object.SetName("Tower");
        object.SetScriptName(c.scriptName);
        MapObjectSubject subject(object, nullptr);
        EXPECT_EQ(subject.HasScriptName(), c.hasScriptName);
        subject.Rename("Tank");
        EXPECT_EQ(object.GetName(), "Tank");
        EXPECT_EQ(object.GetScriptName(), c.scriptNameAfter);
    }
    // A kind that is no map object has no script name.
    MapObjectStub stub(nullptr, KUID(400, 5, 0));
    stub.SetName("Tower");
    EXPECT_FALSE(MapObjectSubject(stub, nullptr).HasScriptName());
}

// The stretch lies on layer 1 and the object on layer 2. The subject reports the stretch's layer
// and the dialog uses it as the lowest layer the object may take.
TEST(MapObjectSubject, AnObjectOnTheTrackIsKeptFromGoingBelowItsStretchInTheDialog)
{
    Track t;
    ASSERT_NE(t.stretch, nullptr);
    OnTrack object;
    object.SetLayer(2, 1);
    object.SetSecondaryLayer(2);
    t.stretch->Attach(&object, 20.0f, 1);
    MapObjectSubject subject(object, &t.cel);
    EXPECT_EQ(subject.GetObjectFlags(), PropertiesSubject::kFlagAttachedToTrack);
    struct Case
    {
        uint8_t from, to;
        bool inside;
    };
    // Both ends of a range belong to it: 1 to 1 contains the stretch's layer 1, while 2 to 255
    // begins just above it and 0 to 0 ends just below it.
    const Case cases[] = {{0, 255, true}, {1, 1, true}, {2, 255, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        uint8_t layer = 0;
        EXPECT_EQ(subject.IsAttachedStretchInLayers(c.from, c.to, layer), c.inside) << int(c.from) << ".." << int(c.to);
        if (c.inside)
        {
            EXPECT_EQ(layer, 1);
        }
    }

    WorldEditor editor(nullptr, nullptr);
    editor.SetLayerTable(&t.layers);
    Services services;
    DlgProperties dialog(&editor, &t.layers, subject, services, object.GetName(), nullptr, false);
    // Layer 0 is below the stretch's 1, so the choice is refused with a warning and the dialog
    // returns to the object's 2.
    dialog.ChooseLayer(0);
    ASSERT_EQ(services.warnings.size(), 1u);
    // The name filled in is that of the stretch's layer, "Track", not that of the refused layer,
    // "Scenery".
    EXPECT_EQ(services.warnings[0], "$prop_object_layer_warn:Track");
    EXPECT_EQ(dialog.GetChosenLayer(), 2) << "the refused choice goes back";
    // Layer 128 is above 1, so it is taken and the count of warnings stays at one.
    dialog.ChooseLayer(128);
    EXPECT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(dialog.GetChosenLayer(), 128);
    // The object is destroyed before the track, being declared after it, so it must leave the
    // stretch first. The check that follows shows that the subject works out its flags at each
    // call rather than keeping them from its construction.
    t.stretch->Detach(&object);
    EXPECT_EQ(subject.GetObjectFlags(), 0u);
}

} // namespace mapobjectsubjecttests

namespace stretchsubjecttests
{

using mapobjectsubjecttests::OnTrack;
using mapobjectsubjecttests::Services;
using mapobjectsubjecttests::Track;

// The stretch starts on layer 1. Its id carries the side it belongs to in its lowest bit, so a
// move from the route to the session has to change the id and not just the layer.
TEST(StretchSubject, NameAndLayersAreTheStretchsOwnAndAMoveToTheSessionTakesAnOddId)
{
    Track t;
    ASSERT_NE(t.stretch, nullptr);
    StretchSubject subject(*t.stretch);
    EXPECT_EQ(subject.GetKind(), PropertiesSubject::kStretch);
    EXPECT_EQ(subject.GetLayer(), 1);
    subject.Rename("Main line");
    EXPECT_EQ(t.stretch->GetName(), "Main line");
    EXPECT_EQ(subject.GetName(), "Main line");
    subject.SetBoundLayer(2);
    EXPECT_EQ(t.stretch->GetSecondLayer(), 2);
    EXPECT_EQ(subject.GetBoundLayer(), 2);
    subject.SetLayer(0);
    EXPECT_EQ(t.stretch->GetLayer(), 0);
    EXPECT_EQ(t.stretch->GetId() % 2, 0u) << "a route stretch has an even id";
    subject.SetLayer(128);
    EXPECT_EQ(t.stretch->GetLayer(), 128);
    EXPECT_EQ(t.stretch->GetId() % 2, 1u) << "a session stretch takes an odd id";
    // The cell must find the same stretch under its new id, so the change of id has to reach the
    // cell's lookup too. Code that kept the old id across SetLayer can no longer rely on it.
    EXPECT_EQ(t.cel.GetTrackStretch(t.stretch->GetId()), t.stretch);
}

// A stretch's choice is not refused as an object's is: the warning is shown but the chosen layer
// stands, whether or not the row warns.
TEST(StretchSubject, TheDialogWarnsOnlyWhenACarriedObjectWouldLieBelowTheChosenLayer)
{
    struct Case
    {
        uint8_t chosen;
        std::vector<uint8_t> objects;
        bool warns;
    };
    // An object on the chosen layer itself is not below it, so {2, {2}} is quiet while {2, {1}}
    // warns. In {0, {0, 1}} neither object is below 0. The session's 128 is above every route
    // layer, so an object on 0 warns there.
    const Case cases[] = {{0, {0}, false}, {0, {0, 1}, false}, {2, {1}, true}, {2, {2}, false}, {128, {0}, true}};
    for (const Case& c : cases)
    {
        Track t;
        ASSERT_NE(t.stretch, nullptr);
        // The stretch is given raw pointers, so the objects are held through unique_ptr and keep
        // their addresses when the vector grows.
        std::vector<std::unique_ptr<OnTrack>> carried;
        for (uint8_t layer : c.objects)
        {
            carried.push_back(std::make_unique<OnTrack>());
            carried.back()->SetLayer(layer, 1);
            // The size already counts the new object, so the first sits at 10 and the second at
            // 20.
            t.stretch->Attach(carried.back().get(), 10.0f * float(carried.size()), 1);
        }
        StretchSubject subject(*t.stretch);
        WorldEditor editor(nullptr, nullptr);
        editor.SetLayerTable(&t.layers);
        Services services;
        DlgProperties dialog(&editor, &t.layers, subject, services, subject.GetName(), nullptr, false);
        dialog.ChooseLayer(c.chosen);
        EXPECT_EQ(services.warnings.size(), c.warns ? 1u : 0u) << int(c.chosen);
        EXPECT_EQ(dialog.GetChosenLayer(), c.chosen);
        // The objects are destroyed before the track at the end of the row, so each has to be
        // detached while it still exists.
        for (auto& object : carried)
            t.stretch->Detach(object.get());
    }
}

// Two track assets: rail track with a condition of its own, and a road.
struct Specs : TrackSpecLookup
{
    static constexpr KUID kRail{400, 81, 0}, kRoad{400, 82, 0};
    // An unknown asset returns false and leaves marks as the caller had it. For a known one the
    // marks are reset first, so nothing from an earlier lookup remains.
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        if (kuid != kRail && kuid != kRoad)
            return false;
        marks = TrackSpecMarks();
        marks.isTrack = kuid == kRail;
        marks.isRoad = kuid == kRoad;
        marks.hasTrackCondition = kuid == kRail;
        // The road gets the same 0.8, so it is hasTrackCondition and not this value that must
        // decide whether a stretch has a condition.
        marks.defaultTrackCondition = 0.8f;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// The track properties library: it keeps the soup it is given; the page sets a value in it.
struct Library : PropertyScriptCalls
{
    bool IsPropertyObject() const override { return true; }
    // Hands out a new soup filled from the held one, not the held soup itself.
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        out.CopyFrom(held);
        return true;
    }
    bool SetProperties(const TagContainer& in) override
    {
        held = TagContainer::MakeNew();
        held.CopyFrom(in);
        // The default of -9 lies outside the range of 0 to 1, so a soup that lacks a value shows
        // up in given instead of passing for a real condition.
        given.push_back({in.GetFloat(Zel::PString("track-condition"), -9.0f),
                         in.GetFloat(Zel::PString("track-condition-default"), -9.0f)});
        return true;
    }
    bool GetPropertyType(const std::string&, std::string& out) override
    {
        out = "float, 0, 1, 0.05";
        return true;
    }
    bool GetPropertyName(const std::string&, std::string&) override { return false; }
    bool GetPropertyDescription(const std::string&, std::string&) override { return false; }
    bool GetPropertyValue(const std::string&, std::string&) override { return false; }
    bool GetPropertyElementList(const std::string&, std::vector<std::string>&) override { return false; }
    // Changes the held soup alone: nothing is added to given, and the stretch keeps its condition
    // until the dialog is accepted.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        held.SetFloat(Zel::PString(key.c_str()), value);
        return true;
    }
    bool SetPropertyValue(const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&) override { return false; }
    bool LinkPropertyValue(const std::string&) override { return false; }
    bool PropertyBrowserRefresh(IBrowser&) override { return true; }
    void ReleasePropertyBrowser() override {}

    TagContainer held = TagContainer::MakeNew();
    // One pair for each SetProperties call, the condition first and the spec's default second.
    std::vector<std::pair<float, float>> given;
};

TEST(StretchSubject, RailTrackWithAConditionHasTheLibrarysPageAndAcceptSetsTheStretchsCondition)
{
    // Each row: the stretch's track, whether the library is there, the button
    // that ends the dialog, whether there is a page, the stretch's condition after.
    struct Case
    {
        const char* name;
        KUID track;
        bool library;
        const char* button;
        bool page;
        float condition;
    };
    // Each stretch starts at 0.6 and the page, where there is one, sets 0.35. Accept brings 0.35
    // to the stretch and cancel leaves 0.6. A page needs both the library and a spec with a
    // condition, so each of the last three rows lacks one of them and stays at 0.6 although it is
    // accepted.
    const Case cases[] = {
        {"rail track, accepted", Specs::kRail, true, "VW_L", true, 0.35f},
        {"rail track, cancelled", Specs::kRail, true, "VW_R", true, 0.6f},
        {"rail track without the library", Specs::kRail, false, "VW_L", false, 0.6f},
        {"a road", Specs::kRoad, true, "VW_L", false, 0.6f},
        {"an asset that does not resolve", KUID(400, 83, 0), true, "VW_L", false, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Track t;
        Specs specs;
        // The cell gets the lookup before the stretch gets its asset, so the asset's marks can be
        // found from then on.
        t.cel.SetTrackSpecLookup(&specs);
        ASSERT_NE(t.stretch, nullptr);
        t.stretch->SetTrackAsset(c.track);
        t.stretch->SetTrackCondition(0.6f);
        EXPECT_EQ(StretchSubject::SpecHasTrackCondition(*t.stretch), c.track == Specs::kRail);
        auto made = c.library ? std::make_unique<Library>() : nullptr;
        // Taken before the move below, which gives the library to the subject. It is null in the
        // row without a library.
        Library* library = made.get();
        StretchSubject subject(*t.stretch, std::move(made));
        EXPECT_EQ(subject.HasTrackCondition(), c.track == Specs::kRail);
        EXPECT_EQ(subject.IsPropertyObject(), c.page);
        // The subject fills the library while it is being built, before there is a dialog, so
        // exactly one soup has arrived. It holds the stretch's own 0.6 and the spec's 0.8.
        if (library && c.page)
        {
            ASSERT_EQ(library->given.size(), 1u);
            EXPECT_EQ(library->given[0], std::make_pair(0.6f, 0.8f)) << "the stretch's and the spec's condition";
        }
        WorldEditor editor(nullptr, nullptr);
        editor.SetLayerTable(&t.layers);
        Services services;
        DlgProperties dialog(&editor, &t.layers, subject, services, subject.GetName(), nullptr, false);
        EXPECT_EQ(dialog.IsPageDisabled(), !c.page);
        // Declared before the page script that is made for it, so it outlives that script even
        // when a check ends the test early.
        IBrowser element;
        std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
        ASSERT_EQ(page != nullptr, c.page);
        if (page)
        {
            // The value goes through the page script into the library's held soup. The event that
            // follows tells the dialog about it, since this test has no window to pass it on.
            EXPECT_TRUE(page->SetPropertyValue("track-condition", 0.35f));
            dialog.OnChildEvent("HTML", DlgProperties::kPageEvent);
        }
        // The button's name goes straight to the dialog, VW_L to accept and VW_R to cancel.
        // Without a page the dialog must still close and leave the condition alone.
        dialog.OnChildEvent(c.button, 1);
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_FLOAT_EQ(t.stretch->GetTrackCondition(), c.condition);
        if (library && c.page)
        {
            // After accept the last soup given holds 0.35. After cancel it holds the 0.6 of the
            // opening, so the library does not keep the value that was dropped.
            EXPECT_FLOAT_EQ(library->given.back().first, c.condition) << "the library holds the stretch's condition";
        }
        page.reset();
        // The lookup is a local declared after the track and is destroyed before it, so the cell
        // must let go of it here.
        t.cel.SetTrackSpecLookup(nullptr);
    }
}

} // namespace stretchsubjecttests
