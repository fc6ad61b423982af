// The properties dialog over a real world holding the sample route: a placed
// object's layer change, accepted, is one step of the world's undo history
// that puts the layer back; a cancelled dialog leaves no step.

#include "properties/WorldPropertiesServices.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "SampleRouteDatabase.h"
#include "coordinates/WorldBox.h"
#include "graph/LayerTable.h"
#include "module/WorldEditor.h"
#include "objects/MapKindBase.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "properties/MapObjectSubject.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace worldpropertiestests
{

// A host that stays out of the way: no script name counts as taken, warnings and closing do
// nothing, and a message box never calls its confirm callback, so nothing that waits for an answer
// would go on.
struct Host : PropertiesHost
{
    void PrepareWorld() override {}
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string&) override {}
    void ShowMessageBox(const std::string&, int32_t, PropertiesServices::Confirm) override {}
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override {}
};

// An editor that records undo.
struct Editor : WorldEditor
{
    // Null until the test points it at the world's history. It has to be set before a dialog is
    // opened on this editor, since GetUndoHistory hands out whatever is here.
    UndoHistory* history = nullptr;
    Editor() : WorldEditor(nullptr, nullptr) {}
    void* GetUndoHistory() const override { return history; }
};

TEST(WorldPropertiesServices, AnAcceptedLayerChangeIsOneUndoStepThatPutsItBackAndACancelLeavesNone)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    MapObjectItemServices items;
    MapObjectFiles files;
    WorldLinkItemFactories();
    // The installs take addresses of locals of this test. They are replaced by null at the end,
    // before those locals go out of scope.
    WorldItemKindServices::Install(&items);
    W2ObjectFiles::Install(&files);
    Objects::InstallUndoKind();
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("properties"));
    Host host;
    // Declared after the world, so if the job ends early at a failed ASSERT the object list is
    // still destroyed before the world it was built on.
    std::unique_ptr<Objects> objects;
    const bool ran = vosktest::RunPostedJob(*world, [&] {
        objects = std::make_unique<Objects>(world.get());
        // The object list is made before this call, because the loaded route's objects are looked
        // for in it right afterwards.
        ASSERT_TRUE(world->GetLoadSave()->LoadRoute(
            W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>)));
        MapKindBase* object = nullptr;
        // ForEach visits the whole list; the null check keeps the first map object and passes over
        // the rest.
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (!object)
                object = dynamic_cast<MapKindBase*>(item);
        });
        ASSERT_NE(object, nullptr);
        const uint8_t own = object->GetLayer();
        LayerTable layers;
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id);
        // Both calls write to the same id, so from here on it is the id of Extra, the layer chosen
        // in both dialogs below.
        layers.AddLayer("Extra", 1, id);
        Editor editor;
        editor.history = world->GetUndoHistory();
        editor.SetLayerTable(&layers);
        UndoHistory& history = *world->GetUndoHistory();
        const size_t steps = history.UndoCount();
        // The id is kept because the object is looked up again after the undo. The old pointer is
        // not relied on there, as an undo may put a new object in its place.
        const uint32_t objectId = object->GetId();
        const UndoItemRef ref = UndoItemRef::ForItem(UndoItemRef::kMapObject, object, false);

        {
            MapObjectSubject subject(*object, nullptr);
            WorldPropertiesServices services(*world, ref, host);
            DlgProperties dialog(&editor, &layers, subject, services, object->GetName(), nullptr, false);
            // The layer is chosen but the dialog is closed without VW_L, which is the cancel path:
            // the object keeps its layer and the undo count stays the same.
            dialog.ChooseLayer(id);
            dialog.Close();
        }
        EXPECT_EQ(object->GetLayer(), own) << "cancel changes nothing";
        EXPECT_EQ(history.UndoCount(), steps);

        {
            MapObjectSubject subject(*object, nullptr);
            WorldPropertiesServices services(*world, ref, host);
            DlgProperties dialog(&editor, &layers, subject, services, object->GetName(), nullptr, false);
            dialog.ChooseLayer(id);
            // The same choice as in the block above, now followed by the accept event, so the only
            // difference between the two outcomes is the accept.
            dialog.OnChildEvent("VW_L", 1);
        }
        EXPECT_EQ(object->GetLayer(), id);
        // An ASSERT, because the Undo below takes back the newest step. With exactly one step
        // added, that step is the layer change and not something older.
        ASSERT_EQ(history.UndoCount(), steps + 1);
        WorldBox box;
        ASSERT_TRUE(history.Undo(box));
        MapKindBase* back = dynamic_cast<MapKindBase*>(objects->GetList().GetItem(objectId));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetLayer(), own) << "undo puts the layer back";
        // The history's steps hold handles into the object list: they go first.
        history.Clear();
        // Order matters: the route is cleared while the object list still exists, and the list
        // goes while the world still exists.
        world->GetLoadSave()->ClearRoute(true);
        objects.reset();
    });
    EXPECT_TRUE(ran);
    W2ObjectFiles::Install(nullptr);
    WorldItemKindServices::Install(nullptr);
}

} // namespace worldpropertiestests
