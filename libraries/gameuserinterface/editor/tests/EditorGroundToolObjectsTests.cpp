#include "MapObject.h"
#include "Objects.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "module/EditorUndo.h"
#include "module/WorldEditor.h"
#include "sections/GSECTION.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace editorgroundobjectstest {

class GroundOnly : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

MapObject* Place(Objects& objects, float x, float y, float offset)
{
    auto* object = new MapObject(nullptr, SpecReference());
    EXPECT_NE(objects.AddObject(object), kWorldNoId);
    object->SetHeightOffset(offset, true);
    object->SetPosition(WorldCoordinate(0, 0, x, y, 0.0f, true));
    return object;
}

// A raise stroke of the editor's height brush: the object under the brush
// stands on the raised ground at its offset, the one beyond its reach stays.
TEST(EditorGroundTools, ObjectsUnderARaiseStrokeStandOnTheRaisedGround)
{
    GroundOnly members;
    W2WorldMemberServices::Install(&members);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("EditorGroundObjects"));
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Ground* ground = GroundWorldMember::FindGround(*world);
        ASSERT_NE(ground, nullptr);
        const WorldCoordinate centre(0, 0, 200, 200, 0.0f, true);
        GSECTION* section = ground->FindSection(centre, true);
        ASSERT_NE(section, nullptr);
        section->LoadNow();
        Objects objects(world.get());
        MapObject* under = Place(objects, 205, 200, 2.0f);
        MapObject* beyond = Place(objects, 400, 200, 2.0f);
        const float before = under->GetPosition().z;

        WorldEditor editor(nullptr, nullptr);
        EditorUndo undo(*world, ground);
        GroundHeightTool raise(EditorToolWorld{editor, ground, &objects, undo}, EditorToolIds::kRaiseGround, 5.0f);
        raise.radius = 40.0f;
        editor.SetPointerTarget(centre);
        raise.Press();
        raise.Release();
        ASSERT_GT(raise.GetStrokeVertices(), 0);

        const float raised = ground->GetHeightAt(under->GetPosition());
        EXPECT_GT(raised, 1.0f);
        EXPECT_NEAR(under->GetPosition().z, raised + 2.0f, 1e-4f);
        EXPECT_GT(under->GetPosition().z, before + 1.0f);
        EXPECT_NEAR(beyond->GetPosition().z, 2.0f, 1e-4f);
    }));
    world.reset();
    W2WorldMemberServices::Install(nullptr);
}

} // namespace editorgroundobjectstest
