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
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "module/WorldEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mapobjectsubjecttests
{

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
    std::string Localise(const std::string& key) const override { return key + ":$(LAYER_NAME)"; }
    void CloseWindow() override {}
};

struct Track
{
    TrackItemServices services;
    WorldCel cel{nullptr};
    LayerTable layers;
    TrackStretch* stretch = nullptr;
    Track()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id); // 0
        layers.AddLayer("Track", 1, id);   // 1
        layers.AddLayer("Signals", 1, id); // 2
        layers.AddLayer("Session", 2, id); // 128
        const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 10, 10, 0, false));
        const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 90, 10, 0, false));
        stretch = cel.GetTrackStretch(cel.Connect(a, b, 1));
    }
    ~Track()
    {
        cel.Clear();
        WorldItemKindServices::Install(nullptr);
    }
};

TEST(MapObjectSubject, NameLayerAndBoundLayerAreTheObjectsOwn)
{
    Track t;
    MapObjectStub object(nullptr, KUID(400, 5, 0));
    object.SetLayer(2, 1);
    object.SetSecondaryLayer(0);
    object.SetName("Water tower");
    MapObjectSubject subject(object, &t.cel);
    EXPECT_EQ(subject.GetKind(), PropertiesSubject::kMapObject);
    EXPECT_FALSE(subject.IsPropertyObject());
    TagContainer page;
    EXPECT_FALSE(subject.GetProperties(page));
    EXPECT_EQ(subject.GetName(), "Water tower");
    EXPECT_EQ(subject.GetLayer(), 2);
    EXPECT_EQ(subject.GetBoundLayer(), 0);
    EXPECT_EQ(subject.GetObjectFlags(), 0u) << "not on the track";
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
    dialog.ChooseLayer(0);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0], "$prop_object_layer_warn:Track");
    EXPECT_EQ(dialog.GetChosenLayer(), 2) << "the refused choice goes back";
    dialog.ChooseLayer(128);
    EXPECT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(dialog.GetChosenLayer(), 128);
    t.stretch->Detach(&object);
    EXPECT_EQ(subject.GetObjectFlags(), 0u);
}

} // namespace mapobjectsubjecttests

namespace stretchsubjecttests
{

using mapobjectsubjecttests::OnTrack;
using mapobjectsubjecttests::Services;
using mapobjectsubjecttests::Track;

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
    EXPECT_EQ(t.cel.GetTrackStretch(t.stretch->GetId()), t.stretch);
}

TEST(StretchSubject, TheDialogWarnsOnlyWhenACarriedObjectWouldLieBelowTheChosenLayer)
{
    struct Case
    {
        uint8_t chosen;
        std::vector<uint8_t> objects;
        bool warns;
    };
    const Case cases[] = {{0, {0}, false}, {0, {0, 1}, false}, {2, {1}, true}, {2, {2}, false}, {128, {0}, true}};
    for (const Case& c : cases)
    {
        Track t;
        ASSERT_NE(t.stretch, nullptr);
        std::vector<std::unique_ptr<OnTrack>> carried;
        for (uint8_t layer : c.objects)
        {
            carried.push_back(std::make_unique<OnTrack>());
            carried.back()->SetLayer(layer, 1);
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
        for (auto& object : carried)
            t.stretch->Detach(object.get());
    }
}

} // namespace stretchsubjecttests
