// What the program switches on at start-up, checked as the program does it.

#include "AppLayoutKeywords.h"
#include "AppMapObjects.h"

#include "MapObjectNatives.h"
#include "MapObjectStub.h"
#include "MeshObjectNatives.h"
#include "PostedJobSupport.h"
#include "TestSupport.h"
#include "browser/IBrowser.h"
#include "dialog/IDialog.h"
#include "dialog/IGroup.h"
#include "dialog/LayoutElements.h"
#include "persistence/W2ObjectFiles.h"
#include "state/W2WorldState.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include "undo/UndoItemKindHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the start-up registration calls and then uses what they should have made available. Each
// test makes the call it depends on itself, so it can run alone or after the others in one
// process. The layout tests go from keyword lookup to a dialog read from a real file, and the map
// object tests from native counts to a save and reload in a live world. Files are written to
// temporary folders and reached through an asset accessor.
TEST(AppStartUpWiring, EveryWidgetKeywordOfTheLayoutFilesIsRegistered)
{
    RegisterProgramLayoutElements();
    for (const char* keyword : {"graph", "htmlbox", "layerlist", "rulelist", "screenshotlist", "static", "tbox"})
        EXPECT_NE(FindLayoutElement(keyword), nullptr) << keyword;
}

// An "htmlbox" line makes a browser in the current group, which later lines name and place.
TEST(AppStartUpWiring, HTMLBoxLinesMakeBrowsers)
{
    RegisterProgramLayoutElements();
    vosktest::TempFolder folder("vosk-wiring-htmlbox");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReadConfig opens it.
    std::ofstream(std::filesystem::path(folder.Path()) / "page.txt") << "dialogdims 420,420\n"
                                                                         "group 1\n"
                                                                         "pos 10,20,400,380\n"
                                                                         "htmlbox\n"
                                                                         "com HTML\n"
                                                                         "pos 16,94,388,310\n"
                                                                         "endgroup\n";
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    IDialog dialog;
    dialog.ReadConfig(nullptr, accessor.Get(), CXString("page.txt"));
    // FindElement takes an id rather than text, so a scratch element turns "HTML" into the id that
    // the "com" line should have given the browser.
    IElement probe;
    probe.SetIdFromText("HTML");
    auto* browser = dynamic_cast<IBrowser*>(dialog.FindElement(probe.GetId()));
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(dialog.groups[1], nullptr);
    EXPECT_EQ(browser->GetParent(), dialog.groups[1]);
    // An element's "pos" is an offset from its group: with the group's left at 10, 16 in the file
    // gives 26. Adding the group's actual left keeps the check true wherever the dialog puts the
    // group.
    EXPECT_EQ(browser->left, 16.0f + dialog.groups[1]->left);
    EXPECT_EQ(browser->top, 94.0f + dialog.groups[1]->top);
    // The last two numbers of "pos" are a width and a height, not the right and bottom edges.
    EXPECT_EQ(browser->Width(), 388.0f);
    EXPECT_EQ(browser->Height(), 310.0f);
}

TEST(AppStartUpWiring, TheMapObjectClassesNativesAreRegistered)
{
    RegisterMapObjectNatives();
    EXPECT_EQ(MeshObjectNatives::CountRegistered(), MeshObjectNatives::kNativeCount);
    EXPECT_EQ(MapObjectNatives::CountRegistered(), MapObjectNatives::kNativeCount);
}

// A world made after start-up has its object list; its objects file is
// written from it and read back into it, the "mobs" records made stubs again.
TEST(AppStartUpWiring, AWorldHasItsObjectListAndItsObjectsFileGoesThroughIt)
{
    InstallMapObjectServices();
    // Undo steps can record map objects.
    EXPECT_NE(UndoItemKindHandler::Get(UndoItemRef::kMapObject), nullptr);
    vosktest::TempFolder folder("vosk-wiring");
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("route")));
    // These start at failing values, so a job that returns early for want of an object list still
    // fails the checks after the block.
    bool found = false, listed = false, saved = false;
    size_t reloaded = 0;
    KUID reloadedAsset;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("WiringWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            Objects* objects = Objects::Find(&world);
            found = objects != nullptr;
            if (!objects)
                return;
            // Compares addresses: the file code must work on the world's own list, not on a copy
            // with equal contents.
            listed = W2ObjectFiles::Get().GetObjectList(world) == &objects->GetList();
            auto* stub = new MapObjectStub(nullptr, KUID(700, 3, 0));
            stub->StorePosition(WorldCoordinate(0, 0, 10.0f, 20.0f, 1.0f, false));
            objects->AddObject(stub);
            saved = W2ObjectFiles::Get().SaveFile(world, *accessor, "mapfile", 8);
            // Removes the stub just saved, so that the one item counted after the load comes from
            // the file. Left in place, it could satisfy the count even if nothing was read.
            objects->DeleteByCategory(0);
            W2ObjectFiles::Get().LoadFile(world, *accessor, "mapfile", 8);
            reloaded = objects->GetList().CountItems();
            if (reloaded == 1)
                objects->GetList().ForEach([&](WorldListItem* item) {
                    // An item of another class leaves reloadedAsset as constructed, so the KUID
                    // check also covers the type that the load made.
                    if (auto* back = dynamic_cast<MapObjectStub*>(item))
                        reloadedAsset = back->GetAssetKUID();
                });
        }));
        EXPECT_TRUE(found);
        EXPECT_TRUE(listed);
        EXPECT_TRUE(saved);
        EXPECT_EQ(reloaded, 1u);
        EXPECT_EQ(reloadedAsset, KUID(700, 3, 0));
        // SaveFile was given the bare name "mapfile"; the ".obs" ending is added on the way to the
        // folder.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "mapfile.obs"));
    }
}

} // namespace
