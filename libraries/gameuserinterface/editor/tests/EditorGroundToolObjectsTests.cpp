#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "Objects.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "module/EditorUndo.h"
#include "module/WorldEditor.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamStaticBuffer.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editorgroundobjectstest {

class GroundOnly : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

// The test's member services while it runs; those in place before come back
// as it ends, even when it stops early (none left pointing at its own).
class MembersInstalled
{
public:
    explicit MembersInstalled(W2WorldMemberServices* members) : m_before(W2WorldMemberServices::Get())
    {
        W2WorldMemberServices::Install(members);
    }
    ~MembersInstalled() { W2WorldMemberServices::Install(m_before); }
    MembersInstalled(const MembersInstalled&) = delete;
    MembersInstalled& operator=(const MembersInstalled&) = delete;

private:
    W2WorldMemberServices* m_before;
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
    const MembersInstalled installed(&members);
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
}

// With a ground brush as the topology tab's asset the height tools stamp
// its image over the brush's square instead of the radial brush: the image
// (west half white, east half black) lies north up over the square, so the
// ground moves under the white half only, by the tool's amount (raise,
// lower) or all the way to the level; one stroke is one undo step. An asset
// whose image does not read leaves the radial brush; each asset's image is
// read once.
TEST(EditorGroundTools, HeightToolsStampTheTopologyTabsBrushImageOverTheBrushsSquare)
{
    GroundOnly members;
    const MembersInstalled installed(&members);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("EditorBrushImages"));
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Ground* ground = GroundWorldMember::FindGround(*world);
        ASSERT_NE(ground, nullptr);
        const WorldCoordinate centre(0, 0, 200, 200, 0.0f, true);
        GSECTION* section = ground->FindSection(centre, true);
        ASSERT_NE(section, nullptr);
        section->LoadNow();
        const KUID brush(900, 1, 0), unreadable(900, 2, 0);
        int reads = 0;
        const GroundBrushImageSource source = [&](const KUID& kuid, GroundHeightBitmap& out) {
            ++reads;
            if (!(kuid == brush) || !out.Resize(4, 4))
                return false;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    out.Set(x, y, GroundHeightBitmap::Grey(x < 2 ? 255 : 0));
            return true;
        };
        const WorldCoordinate west(0, 0, 180, 200, 0.0f, true), east(0, 0, 220, 200, 0.0f, true);
        const WorldCoordinate outside(0, 0, 200, 250, 0.0f, true);
        WorldEditor editor(nullptr, nullptr);
        EditorUndo undo(*world, ground);
        const EditorToolWorld on{editor, ground, nullptr, undo};
        editor.SetPointerTarget(centre);
        editor.SetTabAsset(EditorToolIds::kTopologyTab, brush);

        struct Case
        {
            const char* what;
            std::unique_ptr<GroundBrushTool> tool;
            float west; // after two dabs
        };
        auto level = std::make_unique<SetHeightTool>(on);
        level->sampleAtPress = false;
        level->height = 6.0f;
        std::vector<Case> cases;
        cases.push_back({"raise", std::make_unique<GroundHeightTool>(on, EditorToolIds::kRaiseGround, 2.0f), 4.0f});
        cases.push_back({"lower", std::make_unique<GroundHeightTool>(on, EditorToolIds::kLowerGround, -1.5f), -3.0f});
        cases.push_back({"level", std::move(level), 6.0f});
        for (Case& c : cases) {
            // (No SCOPED_TRACE on the world's thread: its trace stack would outlive the thread.)
            c.tool->radius = 40.0f;
            c.tool->SetBrushImageSource(source);
            reads = 0;
            c.tool->Press();
            c.tool->Drag();
            c.tool->Release();
            EXPECT_EQ(reads, 1) << c.what << ": read once for the stroke";
            EXPECT_GT(c.tool->GetStrokeVertices(), 0) << c.what;
            EXPECT_NEAR(ground->GetHeightAt(west), c.west, 1e-3f) << c.what << ": under white";
            EXPECT_NEAR(ground->GetHeightAt(east), 0.0f, 1e-3f) << c.what << ": under black";
            EXPECT_NEAR(ground->GetHeightAt(outside), 0.0f, 1e-3f) << c.what << ": outside the square";
            ASSERT_TRUE(undo.Undo()) << c.what << ": one step";
            EXPECT_NEAR(ground->GetHeightAt(west), 0.0f, 1e-3f) << c.what;
            EXPECT_FALSE(undo.CanUndo()) << c.what;
        }

        // An image that does not read: the radial brush raises both sides alike.
        editor.SetTabAsset(EditorToolIds::kTopologyTab, unreadable);
        GroundHeightTool raise(on, EditorToolIds::kRaiseGround, 2.0f);
        raise.radius = 40.0f;
        raise.SetBrushImageSource(source);
        raise.Press();
        raise.Release();
        EXPECT_GT(ground->GetHeightAt(east), 0.1f);
        EXPECT_NEAR(ground->GetHeightAt(east), ground->GetHeightAt(west), 1e-3f);
        EXPECT_NEAR(ground->GetHeightAt(outside), 0.0f, 1e-3f) << "beyond the radius";
    }));
    world.reset();
}

TagContainer BoatConfig()
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString("kind \"scenery\"\nholvar-build 3.5\nfloating 0.5\n"));
    c.LoadFromStream(in, false);
    return c;
}

// The level tool stands the objects on the levelled ground; painted water
// lifts the floating objects under it, and clearing it sets them down.
TEST(EditorGroundTools, LevelledGroundAndPaintedWaterCarryTheirObjects)
{
    MapObjectAssetSpec boat{KUID(800, 78, 0), nullptr, BoatConfig()};
    boat.Init();
    GroundOnly members;
    const MembersInstalled installed(&members);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("EditorWaterObjects"));
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Ground* ground = GroundWorldMember::FindGround(*world);
        ASSERT_NE(ground, nullptr);
        const WorldCoordinate centre(0, 0, 200, 200, 0.0f, true);
        GSECTION* section = ground->FindSection(centre, true);
        ASSERT_NE(section, nullptr);
        section->LoadNow();
        Objects objects(world.get());
        MapObject* hut = Place(objects, 205, 200, 1.0f);
        auto* floating = new MapObject(nullptr, SpecReference(&boat));
        ASSERT_NE(objects.AddObject(floating), kWorldNoId);
        floating->SetPosition(WorldCoordinate(0, 0, 195, 200, 0.0f, true));
        EXPECT_NEAR(floating->GetPosition().z, 0.5f, 1e-4f);

        WorldEditor editor(nullptr, nullptr);
        EditorUndo undo(*world, ground);
        editor.SetPointerTarget(centre);
        SetHeightTool level(EditorToolWorld{editor, ground, &objects, undo});
        level.sampleAtPress = false;
        level.height = 4.0f;
        level.strength = 100.0f;
        level.radius = 40.0f;
        level.Press();
        level.Release();
        ASSERT_GT(level.GetStrokeVertices(), 0);
        const float levelled = ground->GetHeightAt(hut->GetPosition());
        EXPECT_GT(levelled, 1.0f);
        EXPECT_NEAR(hut->GetPosition().z, levelled + 1.0f, 1e-4f);

        WaterBrushTool paint(EditorToolWorld{editor, ground, &objects, undo}, false);
        paint.levelFromGround = false;
        paint.level = 20.0f;
        paint.radius = 40.0f;
        paint.Press();
        paint.Release();
        ASSERT_GT(paint.GetStrokeVertices(), 0);
        EXPECT_NEAR(floating->GetPosition().z, 20.5f, 1e-4f) << "afloat on the painted water";
        EXPECT_NEAR(hut->GetPosition().z, levelled + 1.0f, 1e-4f) << "the hut does not float";

        WaterBrushTool clear(EditorToolWorld{editor, ground, &objects, undo}, true);
        clear.radius = 40.0f;
        clear.Press();
        clear.Release();
        EXPECT_NEAR(floating->GetPosition().z, ground->GetHeightAt(floating->GetPosition()) + 0.5f, 1e-4f)
            << "back on the ground";
        objects.GetList().RemoveAll();
    }));
    world.reset();
}

} // namespace editorgroundobjectstest
