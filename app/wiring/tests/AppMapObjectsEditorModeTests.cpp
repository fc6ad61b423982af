// A world's editor module coming and going switches its objects' mesh
// worlds between editing and driving, and the planner-only objects among
// them are shown anew in the new mode.

#include "AppMapObjects.h"

#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "objects/MapKindSpec.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes one world through a sequence of interface modules and, after each swap, checks the editor
// flag of the mesh world its object is embedded in and whether that object's spatial node is
// shown. RoleModule carries nothing but a role. The services are installed before the world is
// made, and the checks run in a job posted to that world. A swap that changes the mode hides the
// node at once, and the next UpdateSpatialVisibility shows it again.
class RoleModule : public W2InterfaceModuleHooks
{
public:
    explicit RoleModule(Role role) : m_role(role) {}
    Role GetRole() const override { return m_role; }

private:
    Role m_role;
};

TagContainer SceneryConfig()
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString("kind \"scenery\"\nholvar-build 3.5\n"
                             "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n"));
    c.LoadFromStream(in, false);
    return c;
}

TEST(AppStartUpWiring, TheEditorModuleComingAndGoingSwitchesTheObjectsBetweenEditingAndDriving)
{
    InstallMapObjectServices();
    AssetIndex::Global().StartEmptySettings();
    MapObjectAssetSpec spec{KUID(800, 99, 0), nullptr, SceneryConfig()};
    spec.Init();
    W2WorldState world(nullptr, nullptr, nullptr, CXString("EditorModeWorld"));
    MeshObjectWorld meshes;
    bool ran = false;
    // ran is set on the last line of the job and checked outside it, because a failed ASSERT in
    // the lambda returns from the lambda alone.
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(objects, nullptr);
        auto* plannerOnly = new MapObjectStub(nullptr, spec.GetKUID());
        plannerOnly->StorePosition(WorldCoordinate(0, 0, 100.0f, 400.0f, 0.0f));
        plannerOnly->SetFlagBit(MapKindSpec::kBitPlannerOnly, true);
        objects->AddObject(plannerOnly);
        ASSERT_TRUE(plannerOnly->EmbedMeshObject(SpecReference(&spec), meshes, *world.GetSpatialManager()));
        MeshObjectSpatialNode* node = plannerOnly->GetSpatialNode();
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->IsEditorOnly());
        // The focus shares the object's x of 100, stands 100 short of it in y (300 against 400)
        // and 50 above it; the turn is 90 degrees about the x axis.
        world.SetFocusCoordinate(WorldCoordinate(0, 0, 100.0f, 300.0f, 50.0f, true));
        world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, 3.14159265f / 2));
        world.UpdateViewTarget();
        world.UpdateSpatialVisibility(0.02f);
        ASSERT_TRUE(node->IsShown()) << "driving, shown with nothing made";
        EXPECT_FALSE(meshes.editor);

        struct Step
        {
            const char* what;
            W2InterfaceModuleHooks::Role role;
            bool editing;
        };
        // Each row reverses the mode before it, starting from not editing. A row that repeated the
        // mode would fail the hidden check, since such a swap leaves the node shown.
        const Step steps[] = {
            {"the editor comes", W2InterfaceModuleHooks::Role::Editor, true},
            {"a driver takes its place", W2InterfaceModuleHooks::Role::Driver, false},
            {"the editor again", W2InterfaceModuleHooks::Role::Editor, true},
        };
        for (const Step& s : steps) {
            world.SetInterfaceModule(std::make_unique<RoleModule>(s.role));
            EXPECT_EQ(meshes.editor, s.editing) << s.what;
            EXPECT_FALSE(node->IsShown()) << s.what << ": hidden, to be shown anew in the new mode";
            world.UpdateSpatialVisibility(0.02f);
            EXPECT_TRUE(node->IsShown()) << s.what;
        }
        // A module of the same kind changes nothing.
        world.SetInterfaceModule(std::make_unique<RoleModule>(W2InterfaceModuleHooks::Role::Editor));
        EXPECT_TRUE(node->IsShown()) << "still editing";
        world.SetInterfaceModule(nullptr);
        EXPECT_FALSE(meshes.editor) << "no module: not edited";
        // meshes is declared after world and so destroyed before it; the objects are deleted here,
        // while the mesh world they were embedded in still exists.
        objects->DeleteByCategory(0);
        ran = true;
    }));
    EXPECT_TRUE(ran);
}

} // namespace
