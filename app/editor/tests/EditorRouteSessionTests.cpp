// The route editor made by its composition root over a real world holding the
// sample route (ground, layers, track and objects loaded by the world's own
// files) and the asset database: the tools offered on their tabs, objects
// placed and deleted, ground raised and painted, each edit undone newest first
// whatever its kind, a ground edit saved with the route, and a locked route's
// ground and objects left alone.

#include "EditorRouteSession.h"

#include "MapObject.h"
#include "spec/MeshObjectSpecMixin.h"
#include "Objects.h"
#include "assetapi/KOBAssetData.h"
#include "context/GSContext.h"
#include "properties/DlgProperties.h"
#include "properties/PropertyScriptCalls.h"
#include "properties/MapObjectSubject.h"
#include "properties/VertexSubject.h"
#include "router/GSRouter.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "BridgeOfHutsFixture.h"
#include "DriveWorldTrack.h"
#include "PlacedMeshObjects.h"
#include "EditorTestDatabase.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "resource/MeshResource.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "graph/LayerTable.h"
#include "layers/LayerPanel.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "browser/IBrowser.h"
#include "merge/DlgMergeRoute.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "kuid/KUIDGenerator.h"
#include "module/Planner.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "persistence/W2AssetServices.h"
#include "results/ResultsLog.h"
#include "save/SaveDialogs.h"
#include "save/WorldRouteSave.h"
#include "replace/DlgReplace.h"
#include "replace/WorldReplaceServices.h"
#include "search/EditorSearchPanelServices.h"
#include "search/SearchPickList.h"
#include "sections/GSECTION.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"
#include "cameras/MOCamera.h"
#include "trackside/MOTrackside.h"
#include "undo/UndoHistory.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>
#include <string>

namespace editorroutesessiontests
{

using namespace EditorToolIds;

using editortest::kGrass;
using editortest::kGravel;
using editortest::kHut;
using editortest::kSampleRoute;
using editortest::SampleInstalled;

// The vertex properties library as a test's stand-in: it keeps the soup it
// is given and lets the page set a value in it.
struct VertexLibrary : PropertyScriptCalls
{
    // Fixed at true, so in the tests below the page is missing just where the library source hands
    // back null instead of one of these objects.
    bool IsPropertyObject() const override { return true; }
    // The caller's container is replaced by a fresh one before the copy, so nothing it held
    // earlier stays in the answer. The held soup itself is copied, not handed over.
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        out.CopyFrom(held);
        return true;
    }
    // What was held is dropped rather than merged: a key absent from the new soup is gone
    // afterwards. A vertex opened with degree 0 and limit 3 therefore starts the page from exactly
    // those values, whatever an earlier call left here.
    bool SetProperties(const TagContainer& in) override
    {
        held = TagContainer::MakeNew();
        held.CopyFrom(in);
        return true;
    }
    // This and the other queries that answer false leave a page over this library able to take a
    // float but not to describe or read back a property. The tests using it judge the outcome by
    // the vertex or stretch after the dialog has closed.
    bool GetPropertyType(const std::string&, std::string&) override { return false; }
    bool GetPropertyName(const std::string&, std::string&) override { return false; }
    bool GetPropertyDescription(const std::string&, std::string&) override { return false; }
    bool GetPropertyValue(const std::string&, std::string&) override { return false; }
    bool GetPropertyElementList(const std::string&, std::vector<std::string>&) override { return false; }
    // The value goes into the soup under the page's own key, with no range check or rounding. The
    // key must be the one the subject reads back: "superelevation-degree" set to 4.5 ends as the
    // vertex's degree 4.5 once the dialog is accepted, and "track-condition" set to 0.35 as the
    // stretch's condition.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        held.SetFloat(Zel::PString(key.c_str()), value);
        return true;
    }
    // The whole-number, list and text setters refuse, so a test that passed an int where a float
    // is meant would get false here and change nothing.
    bool SetPropertyValue(const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&) override { return false; }
    bool LinkPropertyValue(const std::string&) override { return false; }
    bool PropertyBrowserRefresh(IBrowser&) override { return true; }
    void ReleasePropertyBrowser() override {}
    TagContainer held = TagContainer::MakeNew();
};

// Opens the sample route in a session that lives as long as one test, since gtest makes a new
// fixture object per test, and keeps the ground, the object list and a working point at hand. Work
// on the world goes through Run; the helpers marked for the world thread belong inside its body.
// Undo counts and contents are compared with what the test itself read first, because the route
// brings objects and track of its own.
class EditorRouteSessionTest : public ::testing::Test
{
protected:
    // A fatal failure recorded here, even one inside the Run body, makes gtest skip the test body,
    // so the tests can use the ground and the objects without testing them for null again.
    void SetUp() override
    {
        ASSERT_TRUE(SampleInstalled());
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8100, 0)));
        std::string error;
        ASSERT_TRUE(session.Open(kSampleRoute, KUID::Null(), error)) << error;
        // The lookups run in the world's own turn, after Open has succeeded; before that there is
        // no world to ask. The working point is taken from the route's data instead of a fixed
        // cell, so it lies on ground the route has.
        Run([&] {
            ground = GroundWorldMember::FindGround(*session.GetWorld());
            objects = Objects::Find(session.GetWorld());
            ASSERT_NE(ground, nullptr);
            ASSERT_NE(objects, nullptr);
            ASSERT_GT(ground->CountSections(), 0);
            GSECTION* first = ground->GetSectionByIndex(0);
            // A vertex in the middle of the route's first section.
            spot = WorldCoordinate(first->CellX(), first->CellY(), 300.0f, 300.0f, 0.0f, true);
        });
    }
    // Hands the body to the session and fails the test when the session does not run it. An ASSERT
    // inside the body returns from the body, and the one here from Run, so in both cases the
    // calling test goes on with its next statement. Tests that need a result afterwards check it
    // again outside, as the merge test does with the KUID it saved.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(session.Run(body));
    }
    // Dereferences without a test, so it is for use after Open has succeeded.
    Planner& Editor() { return *session.GetEditor(); }
    // World thread.
    float HeightAt(const WorldCoordinate& at)
    {
        GroundVertexAccessorRef v = ground->GetVertexAccessorAt(at);
        // NAN stands for a point without a ground vertex. Near and float-equal checks fail on NAN,
        // so a point off the ground cannot pass for an unchanged height.
        return v ? v->GetHeight() : NAN;
    }
    // Adds up the weights of the layers that carry the texture, since the same texture may sit in
    // more than one: two layers of 0.25 give 0.5. The result is 0 both where no layer has the
    // texture and where there is no vertex, so a test expecting 0 pairs it with a check that sees
    // the texture at the same point.
    float TextureWeightAt(const WorldCoordinate& at, const KUID& texture)
    {
        GroundVertexAccessorRef v = ground->GetVertexAccessorAt(at);
        float weight = 0.0f;
        for (int l = 0; v && l < v->GetLayerCount(); ++l)
            if (v->GetLayerTexture(l) == texture)
                weight += v->GetLayerWeight(l);
        return weight;
    }
    // Id to asset and layer.
    std::map<uint32_t, std::pair<KUID, uint8_t>> Contents()
    {
        // Ordered by id, so two snapshots compare with a plain ==. Items of the list that are not
        // map objects are skipped. Positions are not part of the snapshot: a moved object leaves
        // it equal, which is why the move test reads the position itself.
        std::map<uint32_t, std::pair<KUID, uint8_t>> seen;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* o = dynamic_cast<MapKindBase*>(item))
                seen[o->GetId()] = {o->GetAssetKUID(), o->GetLayer()};
        });
        return seen;
    }
    // Measured from the spot as it stands at the call. After MoveSpotClearOfTrack, or after a test
    // has put the spot on a vertex, the same offset names another place, so a coordinate needed
    // from before such a move has to be kept by the caller.
    WorldCoordinate Offset(float dx, float dy) const
    {
        return WorldCoordinate(spot.cellX, spot.cellY, spot.x + dx, spot.y + dy, 0.0f, true);
    }
    // World thread. Moves the spot, within the first section, to where the
    // route's track has no vertex within the reach (false when none is clear).
    bool MoveSpotClearOfTrack(float reach)
    {
        // Tries an 11 by 11 grid of points 50 m apart around the starting spot, from its
        // south-west corner. From (300, 300) the first try is (50, 50) and the last (550, 550), so
        // the spot usually moves even if it was clear to begin with.
        const WorldCel* cel = TrackWorldMembers::GetWorldCel(*session.GetWorld());
        const WorldCoordinate start = spot;
        for (float dy = -250.0f; dy <= 250.0f; dy += 50.0f)
            for (float dx = -250.0f; dx <= 250.0f; dx += 50.0f) {
                // The member itself is moved for the trial, so a success needs no further step; a
                // search without result has to put the start back, as is done after the loops.
                spot = WorldCoordinate(start.cellX, start.cellY, start.x + dx, start.y + dy, 0.0f, true);
                // A negative answer means no vertex within the reach. The tools join a press to
                // track that shows near it, so tests that count new vertices and stretches ask for
                // a reach wider than the track they lay.
                if (cel->FindNearestVertex(spot, reach, false) < 0)
                    return true;
            }
        spot = start;
        return false;
    }

    // World thread. The point on the ground (the pointer target a click there gives).
    WorldCoordinate OnGround(WorldCoordinate at)
    {
        // The coordinate came in by value, so the caller's stays as it was; x, y and the cell are
        // kept and the height alone is set.
        at.z = ground->GetHeightAt(at);
        return at;
    }
    // World thread. The world's camera at the eye, looking at the target on
    // an 800 x 600 screen, as the editor's window aims it: the tools' screen
    // picks see what it sees.
    void Aim(const WorldCoordinate& eye, const WorldCoordinate& target)
    {
        // The eye and the target must differ: the direction is divided by its own length.
        const WorldCoordinate::Vector d = target.Difference(eye);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const W2Vec3 forward{d.x / length, d.y / length, d.z / length};
        // The horizontal share of the direction, by which the next line divides. Looking straight
        // down it would be 0, so a caller has to keep the eye at least a little to the side of the
        // target, as LookDownOn does with its metre.
        const float side = std::hypot(forward.x, forward.y);
        // Level and at a right angle to the view. Looking north, forward is (0, 1, 0) and this
        // gives (1, 0, 0), east; the cross product for up then gives (0, 0, 1). A changed sign
        // here would mirror the picture and send the screen picks to the wrong side.
        const W2Vec3 right{forward.y / side, -forward.x / side, 0.0f};
        const W2Vec3 up{right.y * forward.z - right.z * forward.y, right.z * forward.x - right.x * forward.z,
                        right.x * forward.y - right.y * forward.x};
        W2WorldState& world = *session.GetWorld();
        world.SetFocusCoordinate(eye);
        // The third axis points backwards, from the target to the eye, because the camera looks
        // along its negative third axis; with right and up this makes a right-handed set.
        world.SetFocusDirection(W2Quaternion::FromAxes(right, up, W2Vec3{-forward.x, -forward.y, -forward.z}));
        world.SetScreenSize(800, 600);
        // The aspect repeats the 800 by 600 of the line above; both must change together or the
        // picks would be stretched against the screen size.
        world.SetCameraProjection(1.0f, 800.0f / 600.0f);
    }
    // World thread. The camera looking down on the point from the height
    // above its ground, a metre south of it.
    void LookDownOn(const WorldCoordinate& at, float height)
    {
        // The metre to the south keeps the view off the vertical, where Aim could not find its
        // right axis. It also fixes the picture: east is to the right and north is up, so points
        // offset in y lie above or below the target on the screen.
        const WorldCoordinate target = OnGround(at);
        WorldCoordinate eye = target;
        eye.y -= 1.0f;
        eye.z += height;
        // The step south can leave the cell when the target lies within a metre of its southern
        // edge, so the eye is brought back into the cell it then stands in.
        eye.NormaliseIfNeeded();
        Aim(eye, target);
    }

    EditorRouteSession session;
    // Belongs to the session's world, like the object list below; both are looked up once in SetUp
    // and are good while this session keeps that world open. A reopened route has its own, which
    // is why such tests look them up again.
    Ground* ground = nullptr;
    Objects* objects = nullptr;
    // The point the offsets are measured from. Tests move it freely; reading it in a later Run
    // body or against a reopened route gives the moved place.
    WorldCoordinate spot;
};

// Asks for a tool by tab and id and expects SelectTool and GetTool to agree. Many tools are asked
// for a second time on a tab that is not theirs, so a tool registered under the wrong tab fails in
// two rows, once as missing and once as offered.
TEST_F(EditorRouteSessionTest, EachToolIsOfferedOnItsTabOnly)
{
    struct Case
    {
        int32_t tab, id;
        bool offered;
    };
    // A new tool needs a row on its own tab and, to be of use, one on a foreign tab. Rows run in
    // order on the same editor, so a refused row follows whatever tool the row before it left
    // active.
    const Case cases[] = {
        {kTopologyTab, kRaiseGround, true}, {kTopologyTab, kLowerGround, true}, {kTopologyTab, kSetHeight, true},
        {kTopologyTab, kPaintWater, true},  {kTopologyTab, kClearWater, true},  {kTopologyTab, kFloodWater, true},
        {kTopologyTab, kAreaSelect, true},  {kPaintTab, kAreaSelect, false},
        {kPaintTab, kPaintDraw, true},      {kPaintTab, kPaintSet, true},       {kPaintTab, kSetHeight, false},
        {kObjectsTab, kObjectAdd, true},    {kObjectsTab, kObjectDelete, true}, {kObjectsTab, kObjectMove, true},
        {kPaintTab, kObjectAdd, false},
        {kObjectsTab, kPaintDraw, false},   {kTrackTab, kTrackAdd, true},   {kTrackTab, kTrackFlatten, true},
        {kSplineTab, kSplineAdd, true},     {kSplineTab, kTrackAdd, false}, {kTrackTab, kSplineAdd, false},
        {kTrackTab, kTrackSplit, true},     {kSplineTab, kTrackSplit, false}, {kTrackTab, kTrackVertexMove, true},
        {kTrackTab, kTrackVertexDelete, true}, {kObjectsTab, kTrackVertexDelete, false},
        {kTrackTab, kTrackVertexSeparate, true}, {kSplineTab, kTrackVertexSeparate, false},
        {kColourTab, kNoColourTool, true},  {kColourTab, kKeyframeAdd, true}, {kColourTab, kKeyframeMove, true},
        {kColourTab, kKeyframeDelete, true}, {kColourTab, kTrackAdd, false},  {kTrackTab, kKeyframeAdd, false},
        {kColourTab, kWorldOriginAdd, true}, {kObjectsTab, kWorldOriginAdd, false},
        {kTopologyTab, kSectionDelete, true}, {kPaintTab, kSectionDelete, false},
        {kTracksideTab, kTracksideAdd, true}, {kTracksideTab, kCameraAdd, true}, {kObjectsTab, kCameraAdd, false},
    };
    Run([&] {
        for (const Case& c : cases)
        {
            EXPECT_EQ(Editor().SelectTool(c.tab, c.id), c.offered) << c.tab << " " << c.id;
            EXPECT_EQ(session.GetTool(c.tab, c.id) != nullptr, c.offered) << c.tab << " " << c.id;
            // For a refused tool nothing is said about the mode or the active tool; the row proves
            // the refusal alone.
            if (c.offered)
            {
                EXPECT_EQ(Editor().GetMode(), c.tab);
                EXPECT_EQ(Editor().GetActiveToolID(-1), c.id);
            }
        }
    });
}

// Checks both ways an add can go: an asset that is no object leaves contents and steps as they
// were, and a hut adds exactly one object in exactly one step.
TEST_F(EditorRouteSessionTest, APlacedObjectStandsOnTheCurrentLayerAndUndoTakesItAway)
{
    Run([&] {
        const auto before = Contents();
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        // A ground texture is no object: nothing is placed, no step is kept.
        Editor().SetTabAsset(kObjectsTab, kGrass);
        // Steps are compared with this count and not with 0, so the test does not depend on an
        // empty history.
        const size_t steps = Editor().GetUndo().WorldStepCount();
        // The press is accepted although the asset cannot be placed. PressTool's answer therefore
        // does not tell whether something was edited, and the two checks that follow do.
        ASSERT_TRUE(Editor().PressTool(spot));
        EXPECT_EQ(Contents(), before);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps);

        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().PressTool(spot));
        // The id comes from the tool, since the contents alone would show that something was added
        // but not which object. The cast relies on this tab and id naming the add tool.
        const uint32_t id = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd))->GetLastPlaced();
        auto after = Contents();
        ASSERT_EQ(after.size(), before.size() + 1);
        ASSERT_EQ(after.count(id), 1u);
        EXPECT_EQ(after[id].first, kHut);
        EXPECT_EQ(after[id].second, Editor().GetActiveLayer());
        WorldCoordinate at = static_cast<MapKindBase*>(objects->GetList().GetItem(id))->GetPosition();
        // Brought to its cell's own range first, because the same place can be written against a
        // neighbouring cell; without this the cell and x could differ from the spot's while the
        // place is the same.
        at.Normalise();
        EXPECT_EQ(at.cellX, spot.cellX);
        EXPECT_NEAR(at.x, spot.x, 0.01f);
        EXPECT_NEAR(at.y, spot.y, 0.01f);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);

        EXPECT_TRUE(Editor().Undo());
        // Compares ids, assets and layers of the whole route, so it also shows that the undo
        // touched no other object.
        EXPECT_EQ(Contents(), before);
    });
}

// Two huts stand 6 m apart, so that the deletion has a nearer and a farther candidate within
// reach.
TEST_F(EditorRouteSessionTest, TheDeleteToolTakesTheNearestObjectAndUndoBringsItBack)
{
    Run([&] {
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        ASSERT_TRUE(Editor().PressTool(spot));
        ASSERT_TRUE(Editor().PressTool(Offset(6.0f, 0.0f)));
        auto* add = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd));
        const uint32_t far = add->GetLastPlaced();
        const auto before = Contents();

        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectDelete));
        auto* del = static_cast<ObjectDeleteTool*>(session.GetTool(kObjectsTab, kObjectDelete));
        // The press is about 1.4 m from the second hut and about 5.1 m from the first, so the
        // second must go although both are close.
        ASSERT_TRUE(Editor().PressTool(Offset(5.0f, 1.0f)));
        EXPECT_EQ(del->GetLastDeleted(), far);
        auto after = Contents();
        EXPECT_EQ(after.size(), before.size() - 1);
        EXPECT_EQ(after.count(far), 0u);

        // Nothing within the radius: nothing goes.
        ASSERT_TRUE(Editor().PressTool(Offset(200.0f, 200.0f)));
        // The tool's last result is set back to the no-id value by a press that finds nothing; it
        // does not keep the id from the press before.
        EXPECT_EQ(del->GetLastDeleted(), kWorldNoId);
        EXPECT_EQ(Contents().size(), after.size());

        // The empty press left no step, so this one undo reaches the deletion. The hut comes back
        // under its old id, which is what lets later steps in the history still refer to it.
        EXPECT_TRUE(Editor().Undo());
        after = Contents();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.count(far), 1u);
        EXPECT_EQ(after[far].first, kHut);
    });
}

// Follows one hut through a press, two drags and a release, then through undo and redo, with the
// count of steps read before the move.
TEST_F(EditorRouteSessionTest, AMovedObjectFollowsThePointerInOneStepThatUndoesAndRedoes)
{
    Run([&] {
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        ASSERT_TRUE(Editor().PressTool(spot));
        const uint32_t hut = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd))->GetLastPlaced();
        ASSERT_NE(hut, kWorldNoId);
        // Looks the hut up by id at each call and holds no pointer, since an undo or redo may put
        // another object in its place under the same id.
        const auto where = [&] {
            WorldCoordinate at = static_cast<MapKindBase*>(objects->GetList().GetItem(hut))->GetPosition();
            at.Normalise();
            return std::pair{at.x, at.y};
        };
        const size_t steps = Editor().GetUndo().WorldStepCount();

        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectMove));
        auto* move = static_cast<ObjectMoveTool*>(session.GetTool(kObjectsTab, kObjectMove));
        // Grabbed a metre off its centre and dragged 20 m east, 5 m north.
        Editor().PressTool(Offset(1.0f, 0.0f));
        EXPECT_EQ(move->GetMoving(), hut);
        Editor().DragTool(Offset(11.0f, 2.0f));
        Editor().DragTool(Offset(21.0f, 5.0f));
        Editor().ReleaseTool();
        // The pointer went from (1, 0) to (21, 5), so the hut moves by (20, 5). It keeps the metre
        // it was grabbed off its centre; had it jumped to the pointer, x would be 21 here.
        EXPECT_NEAR(where().first, spot.x + 20.0f, 1e-3f);
        EXPECT_NEAR(where().second, spot.y + 5.0f, 1e-3f);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1) << "the drags make one step";

        // A press without a drag moves nothing and records nothing.
        Editor().PressTool(Offset(20.0f, 5.0f));
        // The press was on the hut where it now stands, so something was taken; it is the missing
        // drag that keeps the step count as it was.
        Editor().ReleaseTool();
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);
        // Nothing near: nothing is taken.
        Editor().PressTool(Offset(300.0f, 300.0f));
        EXPECT_EQ(move->GetMoving(), kWorldNoId);
        Editor().ReleaseTool();

        // Undoes the move, not the placing: the presses that moved nothing left no steps between,
        // so the hut must still exist after it.
        ASSERT_TRUE(Editor().Undo());
        ASSERT_NE(objects->GetList().GetItem(hut), nullptr);
        EXPECT_NEAR(where().first, spot.x, 1e-3f);
        EXPECT_NEAR(where().second, spot.y, 1e-3f);
        ASSERT_TRUE(Editor().Redo());
        EXPECT_NEAR(where().first, spot.x + 20.0f, 1e-3f);
    });
}

// Covers the life of a ground edit: made as one stroke, saved to a new route, read back by a
// second session, then undone in the first.
TEST_F(EditorRouteSessionTest, AGroundStrokeIsOneStepThatSavesWithTheRouteAndUndoes)
{
    // Declared outside the Run bodies because the heights and the new KUID are read by the later
    // parts of the test.
    float was = 0, centre = 0, dragged = 0, wasDragged = 0;
    KUID saved;
    Run([&] {
        was = HeightAt(spot);
        wasDragged = HeightAt(Offset(30.0f, 0.0f));
        ASSERT_FALSE(std::isnan(was));
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kRaiseGround));
        auto* raise = static_cast<GroundBrushTool*>(session.GetTool(kTopologyTab, kRaiseGround));
        // With a radius of 20 the press at the spot and the drag 30 m away do not reach each
        // other's centre. Each centre is raised once, by the full metre; a larger radius would add
        // the two up and break both expectations below.
        raise->radius = 20.0f;
        ASSERT_TRUE(Editor().PressTool(spot));
        // The stroke is open between press and release. The step count is read after the release,
        // when press and drag have become one.
        EXPECT_TRUE(raise->IsStroking());
        ASSERT_TRUE(Editor().DragTool(Offset(30.0f, 0.0f)));
        ASSERT_TRUE(Editor().ReleaseTool());
        EXPECT_FALSE(raise->IsStroking());
        centre = HeightAt(spot);
        dragged = HeightAt(Offset(30.0f, 0.0f));
        EXPECT_NEAR(centre, was + 1.0f, 1e-3f) << "weight 1 at the press";
        EXPECT_NEAR(dragged, wasDragged + 1.0f, 1e-3f) << "and at the drag";
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 1u) << "press, drag and release make one step";
        EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());

        ResultsLog log;
        // Saved while the ground is raised; the undo further down changes the open world and not
        // what was written. A null KUID means that the save failed.
        saved = session.GetRouteSave()->SaveRouteAsNew("Raised Route", log);
        ASSERT_FALSE(saved.IsNull());
    });

    {
        // A second session beside the first, in a block of its own so that it is gone before the
        // first world is edited again.
        EditorRouteSession reopened;
        std::string error;
        ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
        // Starts as NAN, so a reopened route without ground at the spot fails the comparison
        // instead of passing on a leftover value.
        float there = NAN;
        ASSERT_TRUE(reopened.Run([&] {
            Ground* g = GroundWorldMember::FindGround(*reopened.GetWorld());
            GroundVertexAccessorRef v = g->GetVertexAccessorAt(spot);
            there = v ? v->GetHeight() : NAN;
        }));
        EXPECT_NEAR(there, centre, 1e-3f) << "the saved route holds the raised ground";
    }

    Run([&] {
        EXPECT_TRUE(Editor().Undo());
        EXPECT_FLOAT_EQ(HeightAt(spot), was);
        EXPECT_FLOAT_EQ(HeightAt(Offset(30.0f, 0.0f)), wasDragged);
        // A second undo finds nothing: the stroke was one step, and neither the save nor the
        // second session added another.
        EXPECT_FALSE(Editor().Undo());
    });
}

// Makes three edits that undo by different means, on ground height, objects and ground texture,
// and takes them back through the same Undo. After each undo the two other kinds are looked at
// again, to show that just the newest edit went.
TEST_F(EditorRouteSessionTest, UndoTakesBackGroundAndObjectEditsNewestFirst)
{
    Run([&] {
        const float was = HeightAt(spot);
        const auto before = Contents();
        // The spot must start without gravel, or the weight after the paint's undo would say
        // nothing.
        ASSERT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);

        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kLowerGround));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        // Placed 50 m off the spot, while the lowering and the paint are both at the spot. The
        // object's height is not checked here; that it follows the ground has a test of its own.
        Editor().PressTool(Offset(50.0f, 0.0f));
        Editor().SetTabAsset(kPaintTab, kGravel);
        ASSERT_TRUE(Editor().SelectTool(kPaintTab, kPaintDraw));
        Editor().PressTool(spot);
        Editor().ReleaseTool();

        EXPECT_NEAR(HeightAt(spot), was - 1.0f, 1e-3f);
        EXPECT_EQ(Contents().size(), before.size() + 1);
        EXPECT_GT(TextureWeightAt(spot, kGravel), 0.4f);

        // Had ground steps and object steps been undone kind by kind, the lowering could go here
        // before the object. The height still being a metre down after two undos rules that out.
        ASSERT_TRUE(Editor().Undo()); // the paint
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
        EXPECT_EQ(Contents().size(), before.size() + 1);
        EXPECT_NEAR(HeightAt(spot), was - 1.0f, 1e-3f);
        ASSERT_TRUE(Editor().Undo()); // the object
        EXPECT_EQ(Contents(), before);
        EXPECT_NEAR(HeightAt(spot), was - 1.0f, 1e-3f);
        ASSERT_TRUE(Editor().Undo()); // the lowering
        EXPECT_FLOAT_EQ(HeightAt(spot), was);
        EXPECT_FALSE(Editor().Undo());
    });
}

// A raise stroke under the route's track lifts the placed object and the
// track's vertex with the ground; its undo and redo put both on the ground
// as it is again, and the stretches there drop their old geometry.
TEST_F(EditorRouteSessionTest, AnUndoneGroundRaisePutsThePlacedObjectAndTheTrackBackOnTheRestoredGround)
{
    // Finds a vertex that has track and lies within a centimetre of its ground. One standing
    // higher, on a bridge for example, could not show that track goes back onto restored ground.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        TrackVertex* vertex = nullptr;
        // Ids can have gaps, so the lookup may give null for one below the limit. The loop stops
        // at the first match.
        for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit() && !vertex; ++id)
            if (TrackVertex* v = cel.GetTrackVertex(id); v && v->CountLinks() > 0 &&
                                                           std::isfinite(ground->GetHeightAt(v->GetPosition())) &&
                                                           std::fabs(v->GetPosition().z - ground->GetHeightAt(v->GetPosition())) < 0.01f)
                vertex = v;
        ASSERT_NE(vertex, nullptr) << "a vertex of the route's track on its ground";
        const uint32_t vertexId = vertex->GetId();
        // A slot of -1 is empty. The vertex has at least one link, and its stretch is taken from
        // slot 0 or, when that is empty, from slot 1.
        TrackStretch* stretch = cel.GetTrackStretch(uint32_t(vertex->GetSlot(0) != -1 ? vertex->GetSlot(0)
                                                                                      : vertex->GetSlot(1)));
        ASSERT_NE(stretch, nullptr);
        // The spot now is the vertex, so the hut's offset and the brush centre below are measured
        // from the track.
        spot = vertex->GetPosition();
        const float vertexWas = spot.z;

        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        // About 11 m from the vertex, well inside the brush radius of 60 set further down, so one
        // stroke lifts both.
        ASSERT_TRUE(Editor().PressTool(Offset(8.0f, 8.0f)));
        Editor().ReleaseTool();
        const uint32_t hutId = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd))->GetLastPlaced();
        const auto hut = [&] { return static_cast<MapKindBase*>(objects->GetList().GetItem(hutId)); };
        ASSERT_NE(hut(), nullptr);
        const float hutWas = hut()->GetPosition().z;

        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kRaiseGround));
        static_cast<GroundBrushTool*>(session.GetTool(kTopologyTab, kRaiseGround))->radius = 60.0f;
        // Built before the stroke on purpose: a stretch that had no geometry would also answer
        // that it is not built afterwards, and the check would prove nothing. The same call is
        // repeated before the undo for the same reason.
        stretch->EnsureGeometry();
        ASSERT_TRUE(stretch->IsGeometryBuilt());
        ASSERT_TRUE(Editor().PressTool(spot));
        ASSERT_TRUE(Editor().ReleaseTool());
        const float groundRaised = ground->GetHeightAt(vertex->GetPosition());
        // Half a metre is asked for and not the brush's full metre, since the vertex may lie
        // between ground vertices, where the height depends on several of them. The exact raised
        // height is then used for the comparison with the track.
        ASSERT_GT(groundRaised, vertexWas + 0.5f);
        EXPECT_NEAR(vertex->GetPosition().z, groundRaised, 1e-3f) << "the vertex follows the raised ground";
        EXPECT_FALSE(stretch->IsGeometryBuilt()) << "the stretch over it refits";
        EXPECT_GT(hut()->GetPosition().z, hutWas + 0.5f) << "the object stands on the raised ground";
        const float hutRaised = hut()->GetPosition().z;

        stretch->EnsureGeometry();
        ASSERT_TRUE(Editor().Undo());
        // The undo moves the existing vertex and does not replace it, so the pointer taken at the
        // start still serves for the checks that follow.
        ASSERT_EQ(cel.GetTrackVertex(vertexId), vertex);
        EXPECT_NEAR(ground->GetHeightAt(vertex->GetPosition()), vertexWas, 1e-3f);
        EXPECT_NEAR(vertex->GetPosition().z, vertexWas, 1e-3f) << "the vertex is back on the restored ground";
        EXPECT_FALSE(stretch->IsGeometryBuilt()) << "undone, the stretch refits again";
        EXPECT_NEAR(hut()->GetPosition().z, hutWas, 1e-3f) << "and so is the object";

        // Both heights are compared with those read after the stroke, so the redo must reach the
        // same result and not merely lift them again.
        ASSERT_TRUE(Editor().Redo());
        EXPECT_NEAR(vertex->GetPosition().z, groundRaised, 1e-3f) << "redone";
        EXPECT_NEAR(hut()->GetPosition().z, hutRaised, 1e-3f);
    });
}

// Chooses the texture through the panel's services instead of setting tab, tool and asset by hand.
// The stroke that follows has no SelectTool of its own and works just because the choice did all
// three.
TEST_F(EditorRouteSessionTest, AGroundTextureChosenInTheSearchPanelIsPaintedByTheNextStroke)
{
    Run([&] {
        EditorSearchPanelServices* search = session.GetSearchPanelServices();
        ASSERT_NE(search, nullptr);
        ASSERT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
        // The same object is passed twice: it serves as the panel's services and as the second
        // party that the choice needs.
        ASSERT_TRUE(ChooseSearchPanelAsset(kGravel, *search, *search));
        EXPECT_EQ(Editor().GetMode(), kPaintTab);
        EXPECT_EQ(Editor().GetActiveToolID(-1), kPaintDraw);
        EXPECT_EQ(search->GetCurrentTabAsset(), kGravel);
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        EXPECT_GT(TextureWeightAt(spot, kGravel), 0.4f);
        // No camera: no bookmark is set, and asking for one says why.
        EXPECT_FALSE(search->IsBookmarkSet(0));
        search->Bookmark(0, SearchPanelServices::BookmarkOp::Set);
        // Tested before back() is used, which must not be called on an empty list.
        ASSERT_FALSE(session.GetMessages().empty());
        EXPECT_NE(session.GetMessages().back().find("bookmark 0"), std::string::npos);
    });
}

// The set tool differs from the paint tool by having no fall-off: inside the radius the texture
// has weight 1 and the others 0. The test looks at the centre, at 20 m and at the edge of a 30 m
// brush.
TEST_F(EditorRouteSessionTest, SettingATextureLeavesItAloneAtFullWeightUnderTheBrushAndUndoes)
{
    Run([&] {
        const WorldCoordinate edge = Offset(30.0f, 0.0f); // at the brush's radius: untouched
        // The edge's own weight is kept for comparison, so the test does not assume that the route
        // is all grass there.
        const float grassAtEdge = TextureWeightAt(edge, kGrass);
        ASSERT_TRUE(Editor().SelectTool(kPaintTab, kPaintSet));
        // Without a texture on the tab nothing is set and no step is kept.
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        // Counts from 0 because this is the session's first use of a ground tool; the press
        // without a texture must leave it there.
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 0u);
        Editor().SetTabAsset(kPaintTab, kGravel);
        auto* set = static_cast<GroundBrushTool*>(session.GetTool(kPaintTab, kPaintSet));
        set->radius = 30.0f;
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        // Both points are expected at full weight. A brush that faded out would still pass at the
        // centre but not at 20 m of 30.
        for (const WorldCoordinate& at : {spot, Offset(20.0f, 0.0f)})
        {
            EXPECT_FLOAT_EQ(TextureWeightAt(at, kGravel), 1.0f);
            EXPECT_FLOAT_EQ(TextureWeightAt(at, kGrass), 0.0f);
        }
        EXPECT_FLOAT_EQ(TextureWeightAt(edge, kGrass), grassAtEdge);
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 1u);
        ASSERT_TRUE(Editor().Undo());
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
    });
}

// Runs the replace dialog on objects and on textures, undoes both, and then tries the first dialog
// again on a locked route.
TEST_F(EditorRouteSessionTest, TheReplaceDialogReplacesObjectsAndTexturesOnTheRouteInOneStepEach)
{
    Run([&] {
        // Counts the route's objects of one asset through the contents, so huts and trees that the
        // route brought itself are included.
        const auto count = [&](const KUID& kuid) {
            size_t n = 0;
            for (const auto& [id, seen] : Contents())
                n += seen.first == kuid;
            return n;
        };
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        Editor().PressTool(spot);
        Editor().PressTool(Offset(30.0f, 0.0f));
        Editor().SetTabAsset(kPaintTab, kGravel);
        ASSERT_TRUE(Editor().SelectTool(kPaintTab, kPaintDraw));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        // The route may have huts of its own, so at least two are asked for and the later totals
        // are worked out from these counts.
        const size_t huts = count(kHut), trees = count(editortest::kTree);
        ASSERT_GE(huts, 2u);
        ASSERT_GT(TextureWeightAt(spot, kGravel), 0.4f);

        WorldReplaceServices* services = session.GetReplaceServices();
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(services->Describe(kHut).kind, ReplaceServices::Kind::MapObject);
        EXPECT_EQ(services->Describe(kGravel).kind, ReplaceServices::Kind::Texture);
        EXPECT_EQ(services->Describe(editortest::kTrack).kind, ReplaceServices::Kind::Spline);
        EXPECT_TRUE(services->Describe(editortest::kTrack).isTrack);

        // Every hut of the route becomes a tree, in one step.
        DlgReplace objects(*services);
        // The source is the asset that arrives, and the targets are the ones that go: huts become
        // trees. The dialog's name hides the fixture's object list from here on; the counting
        // lambda still reads the list, through Contents.
        objects.SetSource(editortest::kTree);
        objects.AddTarget(kHut);
        objects.SelectArea(0);
        const size_t steps = Editor().GetUndo().WorldStepCount();
        objects.Go();
        EXPECT_EQ(count(kHut), 0u);
        // The old trees plus one for each hut: the number of objects stays, which tells a
        // replacement from a deletion with some trees added.
        EXPECT_EQ(count(editortest::kTree), trees + huts);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);

        // The gravel becomes grass.
        DlgReplace textures(*services);
        textures.SetSource(kGrass);
        textures.AddTarget(kGravel);
        textures.SelectArea(0);
        textures.Go();
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);

        // The newest step is a ground step and the one after it an object step, so these two undos
        // also cross from one kind to the other.
        ASSERT_TRUE(Editor().Undo()); // the textures
        EXPECT_GT(TextureWeightAt(spot, kGravel), 0.4f);
        ASSERT_TRUE(Editor().Undo()); // the objects
        EXPECT_EQ(count(kHut), huts);
        EXPECT_EQ(count(editortest::kTree), trees);

        // On a locked route nothing is replaced.
        int unlockRequests = 0;
        Editor().SetUnlockRequest([&] { ++unlockRequests; });
        Editor().SetRouteLocked(true);
        // The same dialog still holds its source and target, and after the undos the huts are
        // there again, so it is the lock alone that stops this run.
        objects.Go();
        EXPECT_EQ(count(kHut), huts);
        EXPECT_EQ(unlockRequests, 1);
    });
}

// Replaces one track asset by another over the whole route and expects a single undo step, however
// many stretches were changed.
TEST_F(EditorRouteSessionTest, TheReplaceDialogLaysAnotherTrackAssetOnTheRoutesStretchesInOneUndoStep)
{
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        // Compares the first two parts of the KUID and leaves out the third, so stretches that
        // name another version of the same asset are counted too.
        const auto count = [&](const KUID& kuid) {
            size_t n = 0;
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* s = cel.GetTrackStretch(id))
                    n += s->GetTrackKUID().userId == kuid.userId && s->GetTrackKUID().contentId == kuid.contentId;
            return n;
        };
        // The route may already have stretches of the replacing asset; they are counted beforehand
        // and added to the expected total.
        const size_t tracks = count(editortest::kTrack), others = count(editortest::kDefaultTrack);
        ASSERT_GT(tracks, 0u);
        WorldReplaceServices* services = session.GetReplaceServices();
        ASSERT_NE(services, nullptr);
        ASSERT_EQ(services->Describe(editortest::kDefaultTrack).kind, ReplaceServices::Kind::Spline);

        DlgReplace splines(*services);
        splines.SetSource(editortest::kDefaultTrack);
        splines.AddTarget(editortest::kTrack);
        splines.SelectArea(0);
        const size_t steps = Editor().GetUndo().WorldStepCount();
        splines.Go();
        EXPECT_EQ(count(editortest::kTrack), 0u);
        // The stretches are the same in number, under the new asset. Together with the 0 above,
        // this shows that none was lost.
        EXPECT_EQ(count(editortest::kDefaultTrack), others + tracks);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);
        ASSERT_TRUE(Editor().Undo());
        EXPECT_EQ(count(editortest::kTrack), tracks) << "undone";
        EXPECT_EQ(count(editortest::kDefaultTrack), others);

        // A source that is no track or spline changes nothing.
        services->ReplaceSplines({editortest::kTrack}, kHut, 0);
        EXPECT_EQ(count(editortest::kTrack), tracks);
    });
}

// The replace window's track rules: a structure asset replaces nothing,
// track is not replaced by road, and a bridge and the track it carries keep
// their assets; the route's plain track still takes another track asset.
TEST_F(EditorRouteSessionTest, TheReplaceLeavesBridgesTheirTrackAndStretchesOfAnotherKindAlone)
{
    // Got outside the Run body, before any world work. A null KUID means the bridge asset could
    // not be set up, and the test stops there.
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        // The bridge is to stand on its own. Pressed near the route's track, its ends could join
        // that track and the counts below would change.
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f)) << "a spot clear of the route's track";
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, viaduct);
        auto& tool = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        tool.EndChain();
        ASSERT_TRUE(Editor().PressTool(spot));
        ASSERT_TRUE(Editor().PressTool(Offset(60.0f, 0.0f)));
        tool.EndChain();
        // The tool reports the bridge as its last stretch, not the track it carries; that one is
        // reached through the bridge's entries.
        const auto* bridge = dynamic_cast<const TrackBridge*>(cel.GetTrackStretch(tool.GetLastStretch()));
        ASSERT_NE(bridge, nullptr);
        ASSERT_EQ(bridge->GetTrackEntries().size(), 1u);
        ASSERT_EQ(cel.GetTrackStretch(uint32_t(bridge->GetTrackEntries()[0].stretch))->GetTrackKUID(),
                  editortest::kDefaultTrack);

        // A snapshot from stretch id to asset. Comparing two of them shows which stretches
        // changed, and comparing the whole maps shows that an undo brought back each one.
        const auto assets = [&] {
            std::map<uint32_t, KUID> seen;
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* s = cel.GetTrackStretch(id))
                    seen[id] = s->GetTrackKUID();
            return seen;
        };
        // Worked out once and used as the expected number for the last row; the rows before it
        // must therefore leave the route's track as it is.
        const size_t tracks = [&] {
            size_t n = 0;
            for (const auto& [id, kuid] : assets())
                n += kuid.userId == editortest::kTrack.userId && kuid.contentId == editortest::kTrack.contentId;
            return n;
        }();
        ASSERT_GT(tracks, 0u);
        WorldReplaceServices* services = session.GetReplaceServices();
        ASSERT_NE(services, nullptr);
        struct Case
        {
            const char* what;
            std::set<KUID> targets;
            KUID source;
            size_t changed;
        };
        // The third row names both the bridge's asset and the asset of the track it carries, so
        // neither is spared merely for not being asked for. The last row shows that the same call
        // does replace plain track, without which the zeros above could come from a call that does
        // nothing.
        const Case cases[] = {
            {"road for track", {editortest::kTrack}, editortest::kRoad, 0},
            {"a bridge asset", {editortest::kTrack}, viaduct, 0},
            {"track for a bridge and its track", {viaduct, editortest::kDefaultTrack}, editortest::kTrack, 0},
            {"track for track", {editortest::kTrack}, editortest::kDefaultTrack, tracks},
        };
        for (const Case& c : cases) {
            const auto before = assets();
            const size_t steps = Editor().GetUndo().WorldStepCount();
            // The services are used here without the dialog, so the test opens and closes the undo
            // step itself around the replacement.
            services->BeginUndoStep();
            services->ReplaceSplines(c.targets, c.source, DlgReplace::kAreaRoute);
            services->EndUndoStep();
            const auto after = assets();
            ASSERT_EQ(after.size(), before.size()) << c.what;
            size_t changed = 0;
            for (const auto& [id, kuid] : after) {
                // With equal sizes, and at() throwing for an id that was not there before, the two
                // maps must have the same ids.
                if (kuid == before.at(id))
                    continue;
                ++changed;
                EXPECT_EQ(kuid, c.source) << c.what;
            }
            EXPECT_EQ(changed, c.changed) << c.what;
            // A step that was opened and closed without a change must leave nothing behind;
            // otherwise the user would undo and see no effect.
            EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + (changed > 0 ? 1 : 0)) << c.what;
            if (changed > 0) {
                // Puts the route back, so that rows can be added after one that changes something.
                ASSERT_TRUE(Editor().Undo()) << c.what;
                EXPECT_EQ(assets(), before) << c.what << ": undone";
            }
        }
    });
}

// The delete-missing-assets command: a stretch whose asset is missing goes
// with the vertices it leaves without links, the route's installed track and
// a placed hut stay, the undo history is cleared (nothing can be undone
// around what went) and the route counts as modified.
TEST_F(EditorRouteSessionTest, DeletingMissingAssetsTakesTrackOfAMissingAssetAndClearsTheUndo)
{
    // Builds one stretch of an asset that is not installed, places a hut so that the history has a
    // step, and then runs the command.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f)) << "a spot clear of the route's track";
        const auto tracks = [&] {
            size_t n = 0;
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (const TrackStretch* s = cel.GetTrackStretch(id))
                    n += s->GetTrackKUID().contentId == editortest::kTrack.contentId;
            return n;
        };
        const size_t routeTracks = tracks();
        ASSERT_GT(routeTracks, 0u);
        // The stretch is made directly in the track's data, since the track tool refuses an asset
        // that it cannot find as track.
        const uint32_t a = cel.NewTrackVertex(spot), b = cel.NewTrackVertex(Offset(60.0f, 0.0f));
        const uint32_t lost = cel.Connect(a, b);
        ASSERT_NE(lost, kWorldNoId);
        cel.GetTrackStretch(lost)->SetTrackAsset(KUID(-7, 424242, 127));

        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        ASSERT_TRUE(Editor().PressTool(Offset(0.0f, 100.0f)));
        Editor().ReleaseTool();
        const uint32_t hut = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd))->GetLastPlaced();
        // Without a step at this point, the empty history after the command would prove nothing.
        // The modified flag is cleared next for the same reason: it must be the command that sets
        // it.
        ASSERT_TRUE(Editor().GetUndo().CanUndo());
        session.GetWorld()->GetUndoHistory()->SetRouteModified(false);

        // At least one and not exactly one, because the count also includes whatever else of the
        // route has a missing asset.
        EXPECT_GE(session.DeleteMissingAssets(), 1u);
        EXPECT_EQ(cel.GetTrackStretch(lost), nullptr) << "the track of a missing asset goes";
        EXPECT_EQ(cel.GetTrackVertex(a), nullptr) << "with its ends";
        EXPECT_EQ(cel.GetTrackVertex(b), nullptr);
        EXPECT_EQ(tracks(), routeTracks) << "the route's installed track stays";
        EXPECT_EQ(Contents().count(hut), 1u) << "and so does the hut";
        EXPECT_FALSE(Editor().GetUndo().CanUndo());
        EXPECT_FALSE(Editor().Undo());
        EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());
    });
}

// The track tool's chain: a click starts it, each next click lays a stretch of
// the track asset from the chain's last point, one undo step a stretch; the
// stretches are saved with the route.
TEST_F(EditorRouteSessionTest, TheTrackToolLaysAChainOfStretchesEachOneUndoStepSavedWithTheRoute)
{
    // The KUID and the two counts are kept outside the bodies: they are compared with a second
    // session at the end.
    KUID saved;
    uint32_t stretchesBefore = 0, verticesBefore = 0;
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f)) << "a spot clear of the route's track";
        stretchesBefore = cel.CountStretches();
        verticesBefore = cel.CountVertices();
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& tool = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        const size_t steps = Editor().GetUndo().WorldStepCount();

        ASSERT_TRUE(Editor().PressTool(spot));
        Editor().ReleaseTool();
        EXPECT_TRUE(tool.HasChain());
        // The first click of a chain just marks its start. A vertex left by a click without a
        // second one would be a loose point in the route, so nothing is counted until there is a
        // stretch.
        EXPECT_EQ(cel.CountStretches(), stretchesBefore) << "the first click lays nothing";
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps);

        ASSERT_TRUE(Editor().PressTool(Offset(60.0f, 0.0f)));
        Editor().ReleaseTool();
        TrackStretch* first = cel.GetTrackStretch(tool.GetLastStretch());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetTrackKUID(), editortest::kTrack);
        EXPECT_EQ(first->GetLayer(), Editor().GetActiveLayer());
        EXPECT_NEAR(first->GetLength(), 60.0f, 0.5f);
        EXPECT_EQ(cel.CountStretches(), stretchesBefore + 1);
        // Two vertices for the first stretch, one more for the second: the chain shares the point
        // between them. With separate ends the count further down would be 4 instead of 3.
        EXPECT_EQ(cel.CountVertices(), verticesBefore + 2);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);

        // The next point joins the chain's last vertex.
        ASSERT_TRUE(Editor().PressTool(Offset(120.0f, 20.0f)));
        Editor().ReleaseTool();
        TrackStretch* second = cel.GetTrackStretch(tool.GetLastStretch());
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        // Ids are compared and not positions, since two vertices at the same place would look
        // alike and still not be joined.
        EXPECT_EQ(second->GetStartVertexId(), first->GetEndVertexId());
        EXPECT_EQ(cel.CountStretches(), stretchesBefore + 2);
        EXPECT_EQ(cel.CountVertices(), verticesBefore + 3);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 2);
        EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());

        // A click back on the last point ends the chain: the next click lays nothing.
        ASSERT_TRUE(Editor().PressTool(Offset(120.0f, 20.0f)));
        EXPECT_FALSE(tool.HasChain());
        EXPECT_EQ(cel.CountStretches(), stretchesBefore + 2);

        ResultsLog log;
        // Saved while both stretches are there. The undos that follow empty the open world again,
        // so the reopened route below can have them from the save alone.
        saved = session.GetRouteSave()->SaveRouteAsNew("Laid Track Route", log);
        ASSERT_FALSE(saved.IsNull());

        EXPECT_TRUE(Editor().Undo());
        EXPECT_EQ(cel.CountStretches(), stretchesBefore + 1);
        EXPECT_EQ(cel.CountVertices(), verticesBefore + 2) << "the second stretch's own vertex goes with it";
        // The first stretch and its end must survive the undo of the second; the end goes back
        // from two links to one and can be built on again.
        ASSERT_NE(cel.GetTrackVertex(uint32_t(first->GetEndVertexId())), nullptr);
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(first->GetEndVertexId()))->CountLinks(), 1);
        EXPECT_TRUE(Editor().Undo());
        EXPECT_EQ(cel.CountStretches(), stretchesBefore);
        EXPECT_EQ(cel.CountVertices(), verticesBefore);
    });

    EditorRouteSession reopened;
    std::string error;
    ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
    ASSERT_TRUE(reopened.Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*reopened.GetWorld());
        EXPECT_EQ(cel.CountStretches(), stretchesBefore + 2);
        EXPECT_EQ(cel.CountVertices(), verticesBefore + 3);
        // The offset is taken from the spot as the first body left it, so the same place is looked
        // for in the other world. Half a metre is enough to find the saved point and too little to
        // find another of the chain.
        const int32_t end = cel.FindNearestVertex(Offset(120.0f, 20.0f), 0.5f, false);
        ASSERT_GE(end, 0) << "the chain's last point was saved";
        const TrackVertex* vertex = cel.GetTrackVertex(uint32_t(end));
        ASSERT_EQ(vertex->CountLinks(), 1);
        EXPECT_EQ(cel.GetTrackStretch(uint32_t(vertex->GetLink(0)))->GetTrackKUID(), editortest::kTrack);
    }));
}

// What the track and spline tools refuse, and what the spline tool lays.
TEST_F(EditorRouteSessionTest, TheTrackAndSplineToolsLayOnlyTheirOwnKindOnAnOpenLayer)
{
    // Each row says which asset is pressed with which tool, whether the layer is locked meanwhile,
    // and whether a stretch is to come of it.
    struct Case
    {
        const char* what;
        int32_t tab, tool;
        KUID asset;
        bool lockLayer;
        bool lays;
    };
    const Case cases[] = {
        {"track on the track tab", kTrackTab, kTrackAdd, editortest::kTrack, false, true},
        {"a road on the spline tab", kSplineTab, kSplineAdd, editortest::kRoad, false, true},
        {"a road on the track tab", kTrackTab, kTrackAdd, editortest::kRoad, false, false},
        {"track on the spline tab", kSplineTab, kSplineAdd, editortest::kTrack, false, false},
        {"an object", kTrackTab, kTrackAdd, kHut, false, false},
        {"no asset", kTrackTab, kTrackAdd, KUID::Null(), false, false},
        {"a locked layer", kTrackTab, kTrackAdd, editortest::kTrack, true, false},
        {"a bridge carrying track on the spline tab", kSplineTab, kSplineAdd, editortest::BridgeOfHuts(), false,
         false},
    };
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(100.0f));
        LayerTable& layers = *Editor().GetLayerTable();
        // The layer a new stretch would go on; the lock has to be put on this one to have an
        // effect.
        const uint8_t layer = Editor().GetActiveLayer();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const uint32_t before = cel.CountStretches();
            const size_t steps = Editor().GetUndo().WorldStepCount();
            ASSERT_TRUE(Editor().SelectTool(c.tab, c.tool));
            Editor().SetTabAsset(c.tab, c.asset);
            auto& tool = *static_cast<SplineAddTool*>(session.GetTool(c.tab, c.tool));
            // Rows share the two tools. A chain left open by a refused row would turn this row's
            // first press into a second point.
            tool.EndChain();
            if (c.lockLayer)
                layers.SetLocked(layer, true);
            // Both presses are accepted in the refused rows too. The refusal shows in the stretch
            // and step counts.
            ASSERT_TRUE(Editor().PressTool(spot));
            ASSERT_TRUE(Editor().PressTool(Offset(0.0f, 40.0f)));
            // Unlocked again before the checks, so that neither the undo nor the next row meets a
            // locked layer.
            if (c.lockLayer)
                layers.SetLocked(layer, false);
            EXPECT_EQ(cel.CountStretches(), before + (c.lays ? 1u : 0u));
            EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + (c.lays ? 1u : 0u));
            if (!c.lays)
                continue;
            const TrackStretch* laid = cel.GetTrackStretch(tool.GetLastStretch());
            ASSERT_NE(laid, nullptr);
            EXPECT_EQ(laid->GetTrackKUID(), c.asset);
            // Takes the stretch away again. Rows press the same two places, and a stretch left
            // there would give the next one something to join.
            ASSERT_TRUE(Editor().Undo());
            EXPECT_EQ(cel.CountStretches(), before);
        }
    });
}

// A chain started at the end of another chain continues it: the new
// stretch takes the end vertex, and undo gives the vertex back its one link.
TEST_F(EditorRouteSessionTest, AChainStartedAtTheEndOfAnotherJoinsIt)
{
    // Lays one stretch, ends the chain, and starts a second chain beside the first one's end. The
    // join is read from ids and link counts, not from positions.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(150.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& tool = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        ASSERT_TRUE(Editor().PressTool(spot));
        ASSERT_TRUE(Editor().PressTool(Offset(50.0f, 0.0f)));
        const TrackStretch* first = cel.GetTrackStretch(tool.GetLastStretch());
        ASSERT_NE(first, nullptr);
        const int32_t end = first->GetEndVertexId();
        tool.EndChain();
        const uint32_t vertices = cel.CountVertices();

        // Pressed beside the end where it shows near it.
        LookDownOn(Offset(50.0f, 0.0f), 100.0f);
        // About 2.2 m from the end in plan, yet seen from 100 m up it lies next to it on the
        // screen, and that is what decides. The press is put on the ground, since that is the
        // point a real pointer gives.
        ASSERT_TRUE(Editor().PressTool(OnGround(Offset(52.0f, 1.0f))));
        ASSERT_TRUE(Editor().PressTool(Offset(90.0f, 30.0f)));
        const TrackStretch* laid = cel.GetTrackStretch(tool.GetLastStretch());
        ASSERT_NE(laid, nullptr);
        EXPECT_NE(laid, first);
        // The new stretch begins at the old end, which then has two links, and one vertex is added
        // for its far end. Without the join there would be two new vertices and the old end would
        // keep one link.
        EXPECT_EQ(laid->GetStartVertexId(), end);
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(end))->CountLinks(), 2);
        EXPECT_EQ(cel.CountVertices(), vertices + 1);
        ASSERT_TRUE(Editor().Undo());
        ASSERT_NE(cel.GetTrackVertex(uint32_t(end)), nullptr);
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(end))->CountLinks(), 1);
        // The undo takes the new far end and leaves the shared vertex, which belongs to the first
        // stretch as well.
        EXPECT_EQ(cel.CountVertices(), vertices);

        // A road does not join track: its chain starts a vertex of its own there.
        ASSERT_TRUE(Editor().SelectTool(kSplineTab, kSplineAdd));
        Editor().SetTabAsset(kSplineTab, editortest::kRoad);
        // The same press, with the camera unmoved, that joined track to track above; the
        // difference lies in the kind of asset alone.
        ASSERT_TRUE(Editor().PressTool(OnGround(Offset(52.0f, 1.0f))));
        ASSERT_TRUE(Editor().PressTool(Offset(52.0f, 60.0f)));
        const TrackStretch* road =
            cel.GetTrackStretch(static_cast<SplineAddTool*>(session.GetTool(kSplineTab, kSplineAdd))->GetLastStretch());
        ASSERT_NE(road, nullptr);
        EXPECT_NE(road->GetStartVertexId(), end);
        EXPECT_EQ(cel.GetTrackVertex(uint32_t(end))->CountLinks(), 1);
    });
}

// The track tools take what shows under the pointer: seen from far off, a
// click whose ground point lies metres past a vertex or a stretch takes it,
// and seen from close overhead one a few metres beside it takes nothing.
TEST_F(EditorRouteSessionTest, TheTrackToolsTakeTheVertexAndTheStretchThatShowUnderThePointer)
{
    // Lays two stretches in a line and presses near them from two views. The expected result
    // follows from the angle between the pointer and the track, not from the metres between them.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        for (const float x : {0.0f, 60.0f, 120.0f})
            ASSERT_TRUE(Editor().PressTool(Offset(x, 0.0f)));
        laying.EndChain();
        const TrackStretch* second = cel.GetTrackStretch(laying.GetLastStretch());
        ASSERT_NE(second, nullptr);
        // The last stretch runs from 60 to 120, so its start is the joint at 60 that the rows for
        // vertices press at.
        const int32_t middle = second->GetStartVertexId();

        struct Case
        {
            const char* name;
            bool far;       // seen from 400 m off, 30 m up; else from 30 m overhead
            float x, y;     // the pointer's ground point, from the spot
            bool taken;
        };
        // On level ground, from 400 m off and 30 m up, a point 9 m behind the vertex appears about
        // 0.1 degrees above it. From 30 m overhead, 7 m to the side is about 13 degrees. So the
        // greater distance is taken and the smaller one is not.
        const Case vertexCases[] = {
            {"far off, 9 m past the point", true, 60.0f, 9.0f, true},
            {"overhead, 7 m beside the point", false, 60.0f, 7.0f, false},
            {"overhead, on the point", false, 60.0f, 0.5f, true},
        };
        auto& deleting = *static_cast<TrackVertexDeleteTool*>(session.GetTool(kTrackTab, kTrackVertexDelete));
        // Aims at the track itself, at y 0, and not at the point pressed. The press then lies off
        // the centre of the picture by just the offset of the row.
        const auto aim = [&](const Case& c) {
            const WorldCoordinate target = OnGround(Offset(c.x, 0.0f));
            if (!c.far)
                return LookDownOn(target, 30.0f);
            WorldCoordinate eye = OnGround(Offset(c.x, -400.0f));
            // Starts from the higher of the two grounds, so that the eye is 30 m above both even
            // where the land rises to the south.
            eye.z = std::max(eye.z, target.z) + 30.0f;
            Aim(eye, target);
        };
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackVertexDelete));
        for (const Case& c : vertexCases) {
            SCOPED_TRACE(c.name);
            aim(c);
            ASSERT_TRUE(Editor().PressTool(OnGround(Offset(c.x, c.y))));
            Editor().ReleaseTool();
            // Written as an equality of two truths: a row that takes nothing also passes if
            // another vertex was deleted, and the next line checks that the middle one is still
            // there.
            EXPECT_EQ(deleting.GetLastDeleted() == middle, c.taken);
            EXPECT_EQ(cel.GetTrackVertex(uint32_t(middle)) == nullptr, c.taken);
            // A negative id means that nothing was deleted. An undo in that case would take back
            // the track laid at the start.
            if (deleting.GetLastDeleted() >= 0) {
                ASSERT_TRUE(Editor().Undo());
            }
            ASSERT_NE(cel.GetTrackVertex(uint32_t(middle)), nullptr);
        }

        // Pressed at 30, the middle of the first stretch, so that no vertex is near and a refusal
        // can't be put down to one. From afar, 20 m past the track is about 0.2 degrees on level
        // ground; overhead, 5 m is about 9.
        const Case splitCases[] = {
            {"far off, 20 m past the track", true, 30.0f, 20.0f, true},
            {"overhead, 5 m beside the track", false, 30.0f, 5.0f, false},
            {"overhead, on the track", false, 30.0f, 0.5f, true},
        };
        auto& splitting = *static_cast<TrackSplitTool*>(session.GetTool(kTrackTab, kTrackSplit));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackSplit));
        for (const Case& c : splitCases) {
            SCOPED_TRACE(c.name);
            aim(c);
            const uint32_t stretches = cel.CountStretches();
            ASSERT_TRUE(Editor().PressTool(OnGround(Offset(c.x, c.y))));
            Editor().ReleaseTool();
            // After a press that split nothing the lookup gives null, so the one pointer answers
            // both whether a split was made and where.
            const TrackVertex* made = cel.GetTrackVertex(splitting.GetLastSplitVertex());
            EXPECT_EQ(made != nullptr, c.taken);
            // A split turns one stretch into two, so the count goes up by one.
            EXPECT_EQ(cel.CountStretches(), stretches + (c.taken ? 1u : 0u));
            if (!made)
                continue;
            // Measured against the point on the track and not against the press, which in the
            // first row was 20 m away from it.
            const WorldCoordinate::Vector off = made->GetPosition().Difference(Offset(c.x, 0.0f));
            EXPECT_LT(std::hypot(off.x, off.y), 1.0f) << "split where the track shows under the pointer";
            ASSERT_TRUE(Editor().Undo());
            EXPECT_EQ(cel.CountStretches(), stretches);
        }
    });
}

// A vertex the move tool lets go stands the track over the ground it crossed
// on the ground again: a point of other track there, left above the ground,
// comes down to it; one elsewhere stays. A pulled-off end does the same.
TEST_F(EditorRouteSessionTest, ALetGoVertexStandsTheTrackOverTheGroundItCrossedOnTheGround)
{
    // Lifts two points of other track 5 m off the ground, one on the way of the moved vertex and
    // one far from it, and looks at which of them comes down.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        // Ends the chain before and after, so that one group of points does not run on into the
        // next. It uses EXPECT because the lambda returns a value, and gtest's ASSERT needs a
        // function that returns nothing.
        const auto lay = [&](std::initializer_list<std::pair<float, float>> points) {
            laying.EndChain();
            for (const auto& [x, y] : points)
                EXPECT_TRUE(Editor().PressTool(Offset(x, y)));
            laying.EndChain();
            return cel.GetTrackStretch(laying.GetLastStretch());
        };
        const TrackStretch* chain = lay({{0.0f, 0.0f}, {60.0f, 0.0f}, {120.0f, 0.0f}});
        ASSERT_NE(chain, nullptr);
        // The last stretch runs from 60 to 120, so its start is the joint at 60, which has two
        // links.
        const int32_t middle = chain->GetStartVertexId();
        // Other track: one point between where the middle goes from and to, one far off.
        const TrackStretch* other = lay({{70.0f, 10.0f}, {-100.0f, 150.0f}});
        ASSERT_NE(other, nullptr);
        TrackVertex* inside = cel.GetTrackVertex(uint32_t(other->GetStartVertexId()));
        TrackVertex* outside = cel.GetTrackVertex(uint32_t(other->GetEndVertexId()));
        ASSERT_NE(inside, nullptr);
        ASSERT_NE(outside, nullptr);
        // The height is set from the ground below and not added to the present one, so lifting
        // again for the second case gives 5 m again.
        const auto lift = [&](TrackVertex& v) {
            WorldCoordinate up = v.GetPosition();
            up.z = ground->GetHeightAt(up) + 5.0f;
            v.SetPosition(up);
        };
        const auto aboveGround = [&](const TrackVertex& v) {
            return v.GetPosition().z - ground->GetHeightAt(v.GetPosition());
        };

        struct Case
        {
            const char* name;
            int32_t tool;
        };
        // The second tool pulls one stretch's end off the joint where the first moves the joint
        // with all its track. What happens to other track on the way is expected to be the same.
        for (const Case c : {Case{"moved", kTrackVertexMove}, Case{"pulled off", kTrackVertexSeparate}}) {
            SCOPED_TRACE(c.name);
            if (c.tool == kTrackVertexSeparate) {
                // A joint to pull an end off: a third stretch at the middle.
                Editor().SelectTool(kTrackTab, kTrackAdd);
                laying.EndChain();
                LookDownOn(Offset(60.0f, 0.0f), 100.0f);
                ASSERT_TRUE(Editor().PressTool(OnGround(Offset(60.0f, 0.0f))));
                ASSERT_TRUE(Editor().PressTool(Offset(60.0f, -60.0f)));
                laying.EndChain();
                // Two links from the chain and one from the stretch just added. The check makes
                // sure that the new stretch joined the middle instead of starting a vertex beside
                // it.
                ASSERT_EQ(cel.GetTrackVertex(uint32_t(middle))->CountLinks(), 3);
            }
            lift(*inside);
            lift(*outside);
            ASSERT_TRUE(Editor().SelectTool(kTrackTab, c.tool));
            LookDownOn(Offset(60.0f, 0.0f), 100.0f);
            ASSERT_TRUE(Editor().PressTool(OnGround(Offset(60.0f, -1.0f))));
            // The pointer moves by (20, 20) and takes the vertex from (60, 0) to about (80, 20).
            // The point at (70, 10) lies half-way along, and the one at (-100, 150) far outside.
            ASSERT_TRUE(Editor().DragTool(OnGround(Offset(80.0f, 19.0f))));
            // Read while the vertex is still held: the other track is set down when the move ends,
            // not on the way.
            EXPECT_NEAR(aboveGround(*inside), 5.0f, 0.01f) << "nothing before the vertex is let go";
            ASSERT_TRUE(Editor().ReleaseTool());
            EXPECT_NEAR(aboveGround(*inside), 0.0f, 0.01f) << "other track where the vertex went";
            EXPECT_NEAR(aboveGround(*outside), 5.0f, 0.01f) << "other track elsewhere";
            // One undo is made per case, so the middle is back at 60 before the next tool presses
            // there. The two other points are lifted afresh at the top of the loop.
            ASSERT_TRUE(Editor().Undo());
        }
    });
}

// Makes a raise, a hut and a paint stroke, undoes the three, redoes them one by one, and then
// shows that a new edit drops what could still be redone.
TEST_F(EditorRouteSessionTest, RedoMakesTheUndoneEditsAgainNewestFirstUntilANewEdit)
{
    Run([&] {
        const float was = HeightAt(spot);
        const auto before = Contents();
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kRaiseGround));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        Editor().PressTool(Offset(50.0f, 0.0f));
        const auto placed = Contents();
        Editor().SetTabAsset(kPaintTab, kGravel);
        ASSERT_TRUE(Editor().SelectTool(kPaintTab, kPaintDraw));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        const float painted = TextureWeightAt(spot, kGravel);
        ASSERT_GT(painted, 0.4f);
        EXPECT_FALSE(Editor().Redo()) << "nothing undone yet";

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Editor().Undo());
        ASSERT_FLOAT_EQ(HeightAt(spot), was);
        ASSERT_EQ(Contents(), before);

        // Redo takes the step undone last, so the edits return in the order in which they were
        // made: raise, hut, paint. After each one the later ones are still missing.
        ASSERT_TRUE(Editor().Redo()); // the raise
        EXPECT_NEAR(HeightAt(spot), was + 1.0f, 1e-3f);
        EXPECT_EQ(Contents(), before);
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
        ASSERT_TRUE(Editor().Redo()); // the hut
        EXPECT_EQ(Contents().size(), placed.size());
        ASSERT_TRUE(Editor().Redo()); // the paint
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), painted);
        EXPECT_FALSE(Editor().Redo());

        // Redone steps undo again, and a new edit ends the redo.
        ASSERT_TRUE(Editor().Undo());
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kLowerGround));
        // Made 100 m away in both directions, so the height at the spot still shows the raise
        // alone.
        Editor().PressTool(Offset(100.0f, 100.0f));
        Editor().ReleaseTool();
        EXPECT_FALSE(Editor().Redo());
        EXPECT_FLOAT_EQ(TextureWeightAt(spot, kGravel), 0.0f);
        // The steps left are the raise, the hut and the new lowering; the paint is no longer among
        // them. Three undos therefore reach the start, and the fourth one at the end finds
        // nothing.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Editor().Undo());
        EXPECT_FLOAT_EQ(HeightAt(spot), was);
        EXPECT_EQ(Contents(), before);
        EXPECT_FALSE(Editor().Undo());
    });
}

// Locks the route and tries a ground stroke, the deletion of a route object and a placement. The
// first two must change nothing; the third goes on a session layer instead.
TEST_F(EditorRouteSessionTest, OnALockedRouteTheGroundAndTheRoutesObjectsStayAndNewObjectsGoOnTheSession)
{
    Run([&] {
        int unlockRequests = 0;
        Editor().SetUnlockRequest([&] { ++unlockRequests; });
        Editor().SetRouteLocked(true);
        const float was = HeightAt(spot);
        const auto before = Contents();
        // Without an object in the route, the deletion below would have nothing to refuse.
        ASSERT_FALSE(before.empty());

        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kRaiseGround));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        EXPECT_FLOAT_EQ(HeightAt(spot), was);
        // One request for a whole press and release, not one for each call. The count is checked
        // at once, before the delete tool is used.
        EXPECT_EQ(unlockRequests, 1) << "the stroke asks to unlock";
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 0u);

        // A route object under the pointer is not deleted.
        WorldCoordinate routeObject;
        // Objects on session layers are passed over, as the lock would not hold them. The loop
        // keeps the position of the last match.
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* o = dynamic_cast<MapKindBase*>(item); o && GetLayerKind(o->GetLayer()) == 1)
                routeObject = o->GetPosition();
        });
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectDelete));
        Editor().PressTool(routeObject);
        EXPECT_EQ(Contents(), before);

        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        Editor().PressTool(spot);
        const uint32_t id = static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd))->GetLastPlaced();
        auto after = Contents();
        ASSERT_EQ(after.count(id), 1u);
        // The active layer was the route's, and the lock moved it to 128, the first id of the
        // session's layers. The hut shows that the add tool follows the layer as it is at the
        // press.
        EXPECT_EQ(after[id].second, 128) << "the current layer moved to the session's first";
    });
}

// Each later stroke builds on the one before, so the heights below are sums: 5 m of levelling
// first, then 2 m of water above that.
TEST_F(EditorRouteSessionTest, LevelAndWaterStrokesEditTheGroundInAStepEachThatUndoes)
{
    Run([&] {
        const float was = HeightAt(spot);
        float water = 0.0f;
        ASSERT_FALSE(ground->GetWaterHeightAt(spot, water)) << "the spot starts dry";

        // Levelled to 5 m above where it was: weight 1 at the centre.
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kSetHeight));
        auto* level = static_cast<SetHeightTool*>(session.GetTool(kTopologyTab, kSetHeight));
        // Off, the tool levels to the height given below; on, it takes the height from the ground
        // at the press and overwrites that field.
        level->sampleAtPress = false;
        level->height = was + 5.0f;
        level->radius = 20.0f;
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        EXPECT_NEAR(HeightAt(spot), was + 5.0f, 1e-3f);
        // The weight falls off in a line from the centre: 10 m of a 20 m radius gives 0.5, and 0.5
        // of 5 m is 2.5 m.
        EXPECT_NEAR(HeightAt(Offset(10.0f, 0.0f)), was + 2.5f, 1e-3f) << "half-way at half the radius";
        // Sampling: a stroke from the raised spot pulls a neighbour up to it.
        level->sampleAtPress = true;
        Editor().PressTool(spot);
        Editor().DragTool(Offset(10.0f, 0.0f));
        Editor().ReleaseTool();
        // Shows that the sampled height replaced the one set by hand. The neighbour then rises
        // from 2.5 to the full 5 m, because the drag puts the brush's centre on it.
        EXPECT_FLOAT_EQ(level->height, HeightAt(spot));
        EXPECT_NEAR(HeightAt(Offset(10.0f, 0.0f)), was + 5.0f, 1e-3f);

        // Water 2 m over the ground at the press, then cleared.
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kPaintWater));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        ASSERT_TRUE(ground->GetWaterHeightAt(spot, water));
        // The ground here is 5 m above where it was and the water stands 2 m over it, so 7 m in
        // all.
        EXPECT_NEAR(water, was + 7.0f, 1e-3f);
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kClearWater));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        EXPECT_FALSE(ground->GetWaterHeightAt(spot, water));
        // Two levellings, one painting and one clearing, a step each.
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 4u);

        ASSERT_TRUE(Editor().Undo()); // the clearing
        ASSERT_TRUE(ground->GetWaterHeightAt(spot, water));
        EXPECT_NEAR(water, was + 7.0f, 1e-3f);
        ASSERT_TRUE(Editor().Undo()); // the painting
        EXPECT_FALSE(ground->GetWaterHeightAt(spot, water));
        // This and the next undo take back the sampled levelling and the first one; both points
        // are then compared with the untouched height.
        ASSERT_TRUE(Editor().Undo());
        ASSERT_TRUE(Editor().Undo());
        EXPECT_FLOAT_EQ(HeightAt(spot), was);
        EXPECT_FLOAT_EQ(HeightAt(Offset(10.0f, 0.0f)), was);
    });
}

// Looks for water in the route's own ground, floods it by a known step, and first presses on dry
// ground to show that this does nothing.
TEST_F(EditorRouteSessionTest, TheFloodToolRaisesTheRoutesPondInOneStep)
{
    Run([&] {
        // The pond: the first water cell of the route's ground.
        WorldCoordinate pond;
        // Receives the pond's height from the search below and is the base for the expected height
        // afterwards.
        float level = 0.0f;
        bool found = false;
        for (int32_t i = 0; !found && i < ground->CountSections(); ++i)
        {
            GSECTION* s = ground->GetSectionByIndex(uint32_t(i));
            // Loaded before it is asked for water, since a section can be in the list without
            // having its data in memory yet.
            s->LoadNow();
            for (int iy = 0; !found && iy < GSECTION::kWaterSide; ++iy)
                for (int ix = 0; !found && ix < GSECTION::kWaterSide; ++ix)
                    if (s->GetWaterHeight(ix, iy, level))
                    {
                        // The middle of the water cell: cells are 20 m wide, so index 3 gives 3 *
                        // 20 + 10 = 70 m. A point on a cell's edge could be read as the
                        // neighbour's.
                        pond = WorldCoordinate(s->CellX(), s->CellY(), ix * 20.0f + 10.0f, iy * 20.0f + 10.0f, 0.0f, true);
                        found = true;
                    }
        }
        ASSERT_TRUE(found) << "the sample route has a pond";
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kFloodWater));
        auto* flood = static_cast<FloodWaterTool*>(session.GetTool(kTopologyTab, kFloodWater));
        flood->step = 0.5f;
        // Dry ground floods nothing.
        float water = 0.0f;
        ASSERT_FALSE(ground->GetWaterHeightAt(spot, water));
        Editor().PressTool(spot);
        EXPECT_EQ(flood->GetFloodedSections(), 0);
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 0u);

        Editor().PressTool(pond);
        // The flood may run into neighbouring sections, so at least one is asked for, and it still
        // counts as one step.
        EXPECT_GE(flood->GetFloodedSections(), 1);
        ASSERT_TRUE(ground->GetWaterHeightAt(pond, water));
        EXPECT_FLOAT_EQ(water, level + 0.5f);
        EXPECT_EQ(Editor().GetUndo().GroundStepCount(), 1u);
        ASSERT_TRUE(Editor().Undo());
        ASSERT_TRUE(ground->GetWaterHeightAt(pond, water));
        EXPECT_FLOAT_EQ(water, level);
    });
}

// Places a hut, has a save refused, then saves under a new name, and opens the result in a second
// session to count its objects.
TEST_F(EditorRouteSessionTest, TheSaveDialogsAnswerIsCarriedOutOnTheEditedWorld)
{
    Run([&] {
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        Editor().PressTool(spot);
    });
    // Counted after the hut was placed, from inside a Run body of its own; the saved route must
    // hold this same number.
    const size_t objectsNow = [&] {
        size_t n = 0;
        Run([&] { n = Contents().size(); });
        return n;
    }();
    Run([&] {
        // The sample is another author's: saving over it is refused and the world keeps it.
        DlgSaveRoute* dialog = session.OpenSaveRoute();
        ASSERT_NE(dialog, nullptr);
        // While a dialog is open, a second request gets null. After OnEnter the next request gets
        // a dialog again, so the refused save did close the first one.
        EXPECT_EQ(session.OpenSaveRoute(), nullptr) << "one save dialog at a time";
        dialog->OnEnter();
        EXPECT_TRUE(session.GetLastSavedRoute().IsNull());
        // After the refusal the world is still the sample route, under its old KUID; a world
        // already renamed would write the next save to the wrong place.
        EXPECT_EQ(session.GetWorld()->GetLoadSave()->GetRouteKUID(), kSampleRoute);
        EXPECT_FALSE(session.GetMessages().empty()) << "the refusal is shown";

        // As a new route under the typed name.
        dialog = session.OpenSaveRoute();
        ASSERT_NE(dialog, nullptr);
        dialog->OnChildEvent("SNEW", 1);
        dialog->TypeName("LROU", "Saved From The Dialog");
        ASSERT_TRUE(dialog->IsComplete());
        dialog->OnEnter();
        EXPECT_FALSE(session.GetLastSavedRoute().IsNull());
        // Saving as a new route also moves the open world to the new KUID, so a later plain save
        // goes there and not to the sample.
        EXPECT_EQ(session.GetWorld()->GetLoadSave()->GetRouteKUID(), session.GetLastSavedRoute());
    });
    // Copied out in the world's own turn. The null check that follows stops the test if the save
    // in the body before did not get through.
    const KUID saved = [&] {
        KUID k;
        Run([&] { k = session.GetLastSavedRoute(); });
        return k;
    }();
    ASSERT_FALSE(saved.IsNull());
    EXPECT_EQ(std::string(KOBGetAssetName(saved).View()), "Saved From The Dialog");
    EditorRouteSession reopened;
    std::string error;
    ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
    size_t there = 0;
    ASSERT_TRUE(reopened.Run([&] { there = Objects::Find(reopened.GetWorld())->GetList().CountItems(); }));
    EXPECT_EQ(there, objectsNow) << "the placed hut was saved with the route";
}

// Per ground section of a world: its cell and the height of its vertex (300, 300).
std::map<std::pair<int16_t, int16_t>, float> Sections(Ground& g)
{
    // Keyed by cell, so the sections of two routes can be matched after a shift. An index without
    // a section is skipped, and a section without the vertex is kept with NAN, which fails a
    // height comparison later.
    std::map<std::pair<int16_t, int16_t>, float> seen;
    for (int32_t i = 0; i < g.CountSections(); ++i)
        if (GSECTION* s = g.GetSectionByIndex(uint32_t(i)))
        {
            GroundVertexAccessorRef v = s->GetVertexAccessor(300.0f, 300.0f);
            seen[{s->CellX(), s->CellY()}] = v ? v->GetHeight() : NAN;
        }
    return seen;
}

// Goes through the ids and counts those in use. A world without track gives 0.
size_t CountStretches(W2WorldState& world)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    size_t n = 0;
    for (uint32_t id = 0; cel && id < cel->GetTrackStretchIdLimit(); ++id)
        n += cel->GetTrackStretch(id) != nullptr;
    return n;
}

// Makes the source from the open route itself: raised, saved, and undone. The two routes then have
// the same cells and differ in height at the spot, so it can be told whose ground arrived where.
TEST_F(EditorRouteSessionTest, AMergedRoutesGroundArrivesAtItsCellsAndIsSavedWithTheRoute)
{
    // The source: the sample with its ground raised at the spot, saved as a route of its own.
    KUID source;
    Run([&] {
        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kRaiseGround));
        Editor().PressTool(spot);
        Editor().ReleaseTool();
        ResultsLog log;
        source = session.GetRouteSave()->SaveRouteAsNew("Merge Source", log);
        // The open route goes back to its old height, while the saved source keeps the raised one.
        ASSERT_TRUE(Editor().Undo());
    });
    ASSERT_FALSE(source.IsNull());

    std::map<std::pair<int16_t, int16_t>, float> mine, theirs;
    size_t myStretches = 0;
    Run([&] {
        // The open route's cells, heights and stretches before the merge; the totals after it are
        // worked out from these.
        mine = Sections(*ground);
        myStretches = CountStretches(*session.GetWorld());
    });
    {
        // The source is read by a session of its own and closed again before the merge opens it.
        EditorRouteSession other;
        std::string error;
        ASSERT_TRUE(other.Open(source, KUID::Null(), error)) << error;
        ASSERT_TRUE(other.Run([&] { theirs = Sections(*GroundWorldMember::FindGround(*other.GetWorld())); }));
    }
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_FALSE(mine.empty());

    std::string error;
    // Opened from the test's own thread, as CloseMerge is called later; what is done with the
    // dialog in between goes through Run.
    DlgMergeRoute* dialog = session.OpenMerge(source, error);
    ASSERT_NE(dialog, nullptr) << error;
    EXPECT_EQ(session.OpenMerge(source, error), nullptr) << "one merge at a time";
    int16_t ox = 0, oy = 0;
    Run([&] {
        dialog->RenderFrame();
        EXPECT_TRUE(dialog->IsOverlapping()) << "centred on the same route";
        // Moves the source one step at a time until it is clear of the open route. Drawing a frame
        // brings the overlap up to date, and the limit of 40 ends the loop if the routes should
        // not come apart.
        for (int i = 0; i < 40 && dialog->IsOverlapping(); ++i)
        {
            dialog->OnChildEvent("MOVD", 1);
            dialog->RenderFrame();
        }
        // Both routes name their layers alike: the user renames the source's.
        EXPECT_FALSE(dialog->AreListsValid());
        for (const auto* list : {&dialog->GetPlan().GetRouteEntries(), &dialog->GetPlan().GetSessionEntries()})
        {
            std::set<std::string> names;
            // Names must differ within a list. The first entry of a name keeps it and the next one
            // gets the ending. The loop runs over a copy of the entries, because renaming may
            // change the list being read.
            for (const MergeLayerPlan::Entry& e : std::vector<MergeLayerPlan::Entry>(*list))
            {
                if (!names.insert(e.name).second)
                {
                    EXPECT_TRUE(dialog->Rename(e.id, e.name + " merged"));
                }
            }
        }
        ASSERT_TRUE(dialog->IsMergeAllowed()) << dialog->GetListError();
        // Read before the merge is accepted. A source cell arrives at its own cell plus this
        // offset: with (0, -4), cell (2, 3) is found at (2, -1).
        ox = dialog->GetOffsetX();
        oy = dialog->GetOffsetY();
        // Cleared, so that the flag checked after the merge comes from the merge and not from the
        // stroke at the start.
        session.GetWorld()->GetUndoHistory()->SetRouteModified(false);
        dialog->OnChildEvent("VW_L", 1);
        EXPECT_TRUE(dialog->HasMerged());

        const auto merged = Sections(*ground);
        // Twice as many sections, as both routes have the same number and none overlap any more.
        EXPECT_EQ(merged.size(), mine.size() * 2);
        for (const auto& [cell, height] : theirs)
        {
            const auto it = merged.find({int16_t(cell.first + ox), int16_t(cell.second + oy)});
            ASSERT_NE(it, merged.end()) << cell.first << "," << cell.second;
            EXPECT_FLOAT_EQ(it->second, height) << cell.first << "," << cell.second;
        }
        // The open route's sections are looked up at their old cells, without the offset: it is
        // the source that moves.
        for (const auto& [cell, height] : mine)
            EXPECT_FLOAT_EQ(merged.at(cell), height) << "the open route's ground stays";
        EXPECT_EQ(CountStretches(*session.GetWorld()), myStretches * 2);
        EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());
    });
    // Closed before the save, so the route is written without a merge still open on it.
    session.CloseMerge();

    KUID saved;
    Run([&] {
        ResultsLog log;
        saved = session.GetRouteSave()->SaveRouteAsNew("Merged Route", log);
    });
    ASSERT_FALSE(saved.IsNull());
    EditorRouteSession reopened;
    ASSERT_TRUE(reopened.Open(saved, KUID::Null(), error)) << error;
    std::map<std::pair<int16_t, int16_t>, float> again;
    ASSERT_TRUE(reopened.Run([&] { again = Sections(*GroundWorldMember::FindGround(*reopened.GetWorld())); }));
    EXPECT_EQ(again.size(), mine.size() * 2);
    const auto& [firstCell, firstHeight] = *theirs.begin();
    // Tested with count first, since the square brackets in the next line would add a missing cell
    // with height 0.
    ASSERT_EQ(again.count({int16_t(firstCell.first + ox), int16_t(firstCell.second + oy)}), 1u);
    EXPECT_FLOAT_EQ((again[{int16_t(firstCell.first + ox), int16_t(firstCell.second + oy)}]), firstHeight);
}

// Runs a series of renamings on two huts that a script router knows by name, and compares the
// object, its script name and the router after each one.
TEST_F(EditorRouteSessionTest, ThePropertiesDialogRefusesANameTheScriptRouterKnowsAndRenamesTheNodeOfAFreeOne)
{
    // Two huts whose own names are their script names, routed by a router of the test's.
    GSRuntime::GSContext context;
    // The session asks this source for the router. The source refers to a local of this test,
    // while the session belongs to the fixture and lives longer, so it is taken out again at the
    // end.
    session.SetScriptRouterSource([&](W2WorldState&) { return context.router; });
    MapObject* huts[2] = {nullptr, nullptr};
    Run([&] {
        ASSERT_TRUE(MoveSpotClearOfTrack(80.0f));
        const SpecReference spec = W2AssetServices::Get().GetSpec(kHut, nullptr);
        ASSERT_TRUE(spec);
        const char* names[2] = {"Signal Box", "Water Tower"};
        for (int i = 0; i < 2; ++i) {
            // Full objects (the add tool makes stubs of the simple hut, which keep no name).
            huts[i] = new MapObject(MapKindWorld::Find(session.GetWorld()), spec);
            huts[i]->SetLayer(Editor().GetActiveLayer(), 0);
            huts[i]->StorePosition(Offset(60.0f * float(i), 0.0f));
            huts[i]->PlaceFromOwnPosition();
            // A valid id means that the list has the hut; from then on the test uses its pointers
            // but does not delete them.
            ASSERT_NE(objects->AddObject(huts[i]), kWorldNoId);
            huts[i]->SetName(names[i]);
            huts[i]->SetScriptName(names[i]);
            // Added after both names are set, as the router finds a node by its name.
            ASSERT_TRUE(context.router->AddNode(huts[i]));
        }
    });
    // Repeated outside, because a failed ASSERT in the body above leaves the body and not the
    // test.
    ASSERT_TRUE(huts[0] && huts[1]);

    // Each row opens the dialog of one hut, types a name and accepts.
    struct Case
    {
        int hut;
        const char* typed;
        bool accepted;
        const char* nameAfter;
    };
    // The rows build on each other. Hut 1 gives up "Water Tower" in the second row, so hut 0 can
    // take it in the third; "Engine Shed" is then held by hut 1 and refused in the fourth.
    // Changing their order changes the expected answers.
    const Case cases[] = {
        {1, "Signal Box", false, "Water Tower"}, // the other hut's
        {1, "Engine Shed", true, "Engine Shed"},
        {0, "Water Tower", true, "Water Tower"}, // free again
        {0, "Engine Shed", false, "Water Tower"},
        {0, "Water Tower", true, "Water Tower"}, // its own
    };
    for (const Case& c : cases) {
        const size_t messages = session.GetMessages().size();
        Run([&] {
            std::string error;
            DlgProperties* dialog = session.OpenProperties(huts[c.hut]->GetPosition(), 5.0f, error);
            ASSERT_NE(dialog, nullptr) << error;
            // Both huts are within reach of the route's objects, so this makes sure that the
            // dialog opened on the hut of this row before anything is typed.
            ASSERT_EQ(dialog->GetNameText(), huts[c.hut]->GetName()) << "the dialog edits the hut";
            dialog->SetNameText(c.typed);
            dialog->OnChildEvent("VW_L", 1);
            // A refused name leaves the dialog open with the hut unchanged; an accepted one closes
            // it.
            EXPECT_EQ(dialog->IsClosed(), c.accepted) << c.typed;
            EXPECT_EQ(huts[c.hut]->GetName(), c.nameAfter) << c.typed;
            EXPECT_EQ(huts[c.hut]->GetScriptName(), c.nameAfter) << c.typed;
            // The router must lead from the name to this very hut, in refused rows too: a refusal
            // must not have moved the node.
            EXPECT_EQ(context.router->FindNodeByName(c.nameAfter), huts[c.hut]) << c.typed;
        });
        const std::vector<std::string> shown = session.GetMessages();
        if (c.accepted) {
            EXPECT_EQ(shown.size(), messages) << c.typed;
        } else {
            // Exactly one more message, so that a warning from an earlier refused row is not taken
            // for this one's.
            ASSERT_EQ(shown.size(), messages + 1) << c.typed;
            EXPECT_EQ(shown.back(), "$plnr_warn_dup_object_name");
        }
    }
    Run([&] {
        EXPECT_EQ(context.router->FindNodeByName("Signal Box"), nullptr) << "the renamed hut's old name is free";
        EXPECT_EQ(context.router->FindNodeByName("Engine Shed"), huts[1]);
        // The huts leave the router before it goes.
        for (MapObject* hut : huts)
            context.router->RemoveNode(hut);
    });
    session.SetScriptRouterSource(nullptr);
}

// Three rows on the same vertex: a changed page, an unchanged one, and a world without the
// library. The step count tells the first from the others.
TEST_F(EditorRouteSessionTest, AVertexsPropertiesAreItsLibrarysPageWhoseChangeIsOneUndoStep)
{
    // Each row: whether the world has the library, whether the page changes the degree.
    struct Case
    {
        bool library;
        bool changed;
        float degreeAfter;
        size_t steps;
    };
    const Case cases[] = {{true, true, 4.5f, 1}, {true, false, 0.0f, 0}, {false, false, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library ? "library" : "no library") + (c.changed ? ", changed" : ""));
        KUID asked;
        // Notes which library was asked for and hands out a new one for each request. It refers to
        // locals of this loop pass, so each pass sets a new source and the last is removed after
        // the loop.
        session.SetLibraryScriptSource([&](W2WorldState&, const KUID& kuid) -> std::unique_ptr<PropertyScriptCalls> {
            asked = kuid;
            return c.library ? std::make_unique<VertexLibrary>() : nullptr;
        });
        Run([&] {
            WorldCel* cel = TrackWorldMembers::GetWorldCel(*session.GetWorld());
            ASSERT_NE(cel, nullptr);
            TrackVertex* vertex = nullptr;
            uint32_t id = 0;
            // The id is counted up once more after the vertex is found, which is why 1 is taken
            // off below: found at id 0, the loop ends with id 1.
            for (; !vertex && id < cel->GetTrackVertexIdLimit(); ++id)
                vertex = cel->GetTrackVertex(id);
            ASSERT_NE(vertex, nullptr) << "the sample route has track";
            const uint32_t vertexId = id - 1;
            // Known values at the start of each row. The limit of 3 is not touched by the page and
            // must still be there after accepting.
            vertex->SetSuperelevation(0.0f, 3.0f);
            const size_t steps = Editor().GetUndo().WorldStepCount();
            std::string error;
            // Picked on the screen: the camera looks down on the vertex.
            LookDownOn(vertex->GetPosition(), 30.0f);
            DlgProperties* dialog = session.OpenVertexProperties(vertex->GetPosition(), error);
            ASSERT_NE(dialog, nullptr) << error;
            EXPECT_EQ(asked, VertexSubject::kVertexLibrary);
            EXPECT_EQ(dialog->GetNameText(), "");
            EXPECT_EQ(dialog->IsPageDisabled(), !c.library);
            IBrowser element;
            std::unique_ptr<PropertyObjectScript> page = dialog->GetSubject().MakePageScript(element);
            // A page exists exactly when there is a library; without one the dialog still opens
            // and can be accepted.
            ASSERT_EQ(page != nullptr, c.library);
            if (c.changed) {
                ASSERT_TRUE(page->SetPropertyValue("superelevation-degree", 4.5f));
                // Tells the dialog that the page has changed something. It is sent after the value
                // was set, so the dialog finds the new value when it asks.
                dialog->OnChildEvent("HTML", DlgProperties::kPageEvent);
            }
            // The page is given up before the button, so no page is left working on the subject
            // when the dialog closes.
            page.reset();
            dialog->OnChildEvent("VW_L", 1);
            EXPECT_TRUE(dialog->IsClosed());
            EXPECT_FLOAT_EQ(vertex->GetSuperelevationDegree(), c.degreeAfter);
            EXPECT_FLOAT_EQ(vertex->GetSuperelevationLimit(), 3.0f);
            // An accepted dialog without a change to the vertex leaves no step, unlike the
            // stretch's dialog in the later test.
            ASSERT_EQ(Editor().GetUndo().WorldStepCount(), steps + c.steps);
            if (c.steps) {
                ASSERT_TRUE(Editor().Undo());
                // Fetched again by id, since the undo may have put another object in the vertex's
                // place.
                vertex = cel->GetTrackVertex(vertexId);
                ASSERT_NE(vertex, nullptr);
                EXPECT_FLOAT_EQ(vertex->GetSuperelevationDegree(), 0.0f) << "undo gives the vertex its banking back";
            }
        });
    }
    session.SetLibraryScriptSource(nullptr);

    // Far from any track there is nothing to open.
    Run([&] {
        WorldCoordinate far = spot;
        far.TranslateXYZ(5000.0f, 5000.0f, 0.0f);
        far.Normalise();
        std::string error;
        EXPECT_EQ(session.OpenVertexProperties(far, error), nullptr);
        EXPECT_EQ(error, "no track vertex lies there");
    });
}

// A chain's end let go where another chain's end shows under it on the
// screen joins it: from afar ends metres apart meet, from close overhead
// ends a metre and a half apart (nearer than a ground radius of 2 m) stay apart.
TEST_F(EditorRouteSessionTest, ADroppedEndJoinsTheEndThatShowsUnderItOnTheScreen)
{
    // Lays two chains that face each other across a gap, and lets the end of the first go without
    // moving it. Whether they join depends on the view.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        auto& moving = *static_cast<TrackVertexMoveTool*>(session.GetTool(kTrackTab, kTrackVertexMove));
        struct Case
        {
            const char* name;
            float gap;    // metres between the two ends
            bool far;     // seen from 400 m off, 30 m up; else from the height overhead
            float height; // overhead
            bool joined;
        };
        // Seen from the eye, the gaps are about 0.4, 16 and 1 degrees wide. The 3 m gap joins and
        // the 1.5 m gap does not, which a radius on the ground could not give.
        const Case cases[] = {
            {"far off, 3 m apart", 3.0f, true, 0.0f, true},
            {"5 m overhead, 1.5 m apart", 1.5f, false, 5.0f, false},
            {"30 m overhead, 0.5 m apart", 0.5f, false, 30.0f, true},
        };
        float base = -120.0f;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The rows work at -40, 40 and 120 along x, and their track reaches 30 m to both
            // sides. It covers -70 to -10, 10 to 70 and 90 to 150, so no row meets the track of
            // another.
            base += 80.0f;
            // Two chains along x, each point laid seen from 3 m above it (so no
            // point joins another while laying).
            ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
            int32_t ends[2] = {-1, -1};
            const float chains[2][2] = {{base - 30.0f, base}, {base + c.gap, base + 30.0f}};
            for (int chain = 0; chain < 2; ++chain) {
                for (const float x : chains[chain]) {
                    // From 3 m up even the gap of half a metre is wide on the screen, so the
                    // second chain's start stays a vertex of its own.
                    LookDownOn(Offset(x, 0.0f), 3.0f);
                    ASSERT_TRUE(Editor().PressTool(OnGround(Offset(x, 0.0f))));
                }
                laying.EndChain();
                const TrackStretch* laid = cel.GetTrackStretch(laying.GetLastStretch());
                ASSERT_NE(laid, nullptr);
                // The two ends that face the gap: where the first chain stops and where the second
                // begins.
                ends[chain] = chain == 0 ? laid->GetEndVertexId() : laid->GetStartVertexId();
                ASSERT_EQ(cel.GetTrackVertex(uint32_t(ends[chain]))->CountLinks(), 1);
            }
            // The first chain's end pressed and let go where it stands.
            const WorldCoordinate end = OnGround(Offset(base, 0.0f));
            if (c.far) {
                WorldCoordinate eye = OnGround(Offset(base, -400.0f));
                eye.z = std::max(eye.z, end.z) + 30.0f;
                Aim(eye, end);
            } else {
                LookDownOn(end, c.height);
            }
            ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackVertexMove));
            ASSERT_TRUE(Editor().PressTool(end));
            // Near the gap two ends are within reach of the press. The rest of the row holds only
            // if the first chain's end was the one taken.
            ASSERT_EQ(moving.GetMoving(), ends[0]) << "the end pressed";
            // Let go without a drag, so it is the release that looks for something to join.
            Editor().ReleaseTool();
            EXPECT_EQ(moving.GetLastJoined() >= 0, c.joined);
            // Unjoined, both vertices exist; joined, one of the two ids is gone. Which one remains
            // is left open.
            EXPECT_EQ(cel.GetTrackVertex(uint32_t(ends[0])) && cel.GetTrackVertex(uint32_t(ends[1])), !c.joined)
                << "a join leaves one point";
        }
    });
}

// The properties of track open on what shows at the point on the screen, as
// the tools pick: from afar a point metres off the track opens it, from
// overhead one a few metres beside it opens nothing.
TEST_F(EditorRouteSessionTest, ThePropertiesOfTheTrackThatShowsAtThePointAreOpened)
{
    // Works as the test for the track tools does, with the same views, but through the session's
    // two calls for opening properties.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        for (const float x : {0.0f, 60.0f, 120.0f})
            ASSERT_TRUE(Editor().PressTool(Offset(x, 0.0f)));
        laying.EndChain();
        TrackStretch* second = cel.GetTrackStretch(laying.GetLastStretch());
        ASSERT_NE(second, nullptr);
        // A name of its own, so that the dialog's text shows it opened on this stretch and not on
        // its neighbour or the route's track.
        second->SetName("Laid");
        struct Case
        {
            const char* name;
            bool vertex; // a vertex's properties, else a stretch's
            bool far;    // seen from 400 m off, 30 m up; else from 30 m overhead
            float x, y;  // the point, from the spot
            bool opened;
        };
        // The rows for the stretch press at 90, the middle of the named stretch from 60 to 120;
        // those for the vertex press at its start.
        const Case cases[] = {
            {"far off, 9 m past the point", true, true, 60.0f, 9.0f, true},
            {"overhead, 7 m beside the point", true, false, 60.0f, 7.0f, false},
            {"overhead, on the point", true, false, 60.0f, 0.5f, true},
            {"far off, 20 m past the track", false, true, 90.0f, 20.0f, true},
            {"overhead, 5 m beside the track", false, false, 90.0f, 5.0f, false},
            {"overhead, on the track", false, false, 90.0f, 0.5f, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const WorldCoordinate target = OnGround(Offset(c.x, 0.0f));
            if (c.far) {
                WorldCoordinate eye = OnGround(Offset(c.x, -400.0f));
                eye.z = std::max(eye.z, target.z) + 30.0f;
                Aim(eye, target);
            } else {
                LookDownOn(target, 30.0f);
            }
            std::string error;
            const WorldCoordinate at = OnGround(Offset(c.x, c.y));
            DlgProperties* dialog =
                c.vertex ? session.OpenVertexProperties(at, error) : session.OpenStretchProperties(at, error);
            ASSERT_EQ(dialog != nullptr, c.opened) << error;
            if (!dialog) {
                // The text is part of the rule: it says what kind of thing was looked for, and it
                // comes with the null dialog.
                EXPECT_EQ(error, c.vertex ? "no track vertex lies there" : "no track stretch lies there");
                continue;
            }
            EXPECT_EQ(dialog->GetSubject().GetKind(),
                      c.vertex ? PropertiesSubject::kVertex : PropertiesSubject::kStretch);
            if (!c.vertex) {
                EXPECT_EQ(dialog->GetNameText(), "Laid");
            }
            // Cancelled, so the stretch keeps its name and the next row can open a dialog of its
            // own.
            dialog->OnChildEvent("VW_R", 1);
        }
    });
}

// The first stretch of the route longer than 30 m whose track is rail (or road).
TrackStretch* LongStretch(WorldCel& cel, bool road)
{
    // More than 30 m long, so its middle is over 15 m from either end and a pick there is not
    // drawn to a vertex. A stretch whose asset gives no marks is skipped. Without a match the
    // answer is null, which the callers assert on.
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        TrackStretch* stretch = cel.GetTrackStretch(id);
        TrackSpecMarks marks;
        if (stretch && stretch->GetLength() > 30.0f && stretch->GetTrackSpecMarks(marks) && marks.isRoad == road)
            return stretch;
    }
    return nullptr;
}

// The counterpart of the vertex test, with a road added: a road has no condition, so its dialog
// opens without a page and without asking for the library.
TEST_F(EditorRouteSessionTest, ARailStretchsPropertiesAreTheTrackLibrarysPageWhoseConditionIsOneUndoStep)
{
    // Each row: rail or road, whether the world has the library, whether the
    // page changes the condition; whether the library is asked for, the page
    // shown, the condition after and the undo steps.
    struct Case
    {
        const char* name;
        bool road, library, changed;
        bool asked, page;
        float conditionAfter;
        size_t steps;
    };
    // All rows expect one step, the unchanged ones too: accepting a stretch's dialog is a step in
    // itself, whereas a vertex without a change leaves none.
    const Case cases[] = {
        {"rail, changed", false, true, true, true, true, 0.35f, 1},
        {"rail, unchanged", false, true, false, true, true, 0.6f, 1},
        {"rail without the library", false, false, false, true, false, 0.6f, 1},
        {"road", true, true, true, false, false, 0.6f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the default KUID and is new for each row, so a row in which no library is
        // asked for can be told by its staying that way.
        KUID asked;
        session.SetLibraryScriptSource([&](W2WorldState&, const KUID& kuid) -> std::unique_ptr<PropertyScriptCalls> {
            asked = kuid;
            return c.library ? std::make_unique<VertexLibrary>() : nullptr;
        });
        Run([&] {
            WorldCel* cel = TrackWorldMembers::GetWorldCel(*session.GetWorld());
            ASSERT_NE(cel, nullptr);
            TrackStretch* stretch = LongStretch(*cel, c.road);
            ASSERT_NE(stretch, nullptr) << "the sample route has long rail and road stretches";
            const uint32_t stretchId = stretch->GetId();
            // Set straight on the stretch, outside the undo steps, so that each row starts from
            // 0.6 whatever the row before it did.
            stretch->SetTrackCondition(0.6f);
            const size_t steps = Editor().GetUndo().WorldStepCount();
            std::string error;
            const WorldCoordinate middle = stretch->PointAtDistanceFromStart(stretch->GetLength() * 0.5f);
            LookDownOn(middle, 30.0f);
            DlgProperties* dialog = session.OpenStretchProperties(middle, error);
            ASSERT_NE(dialog, nullptr) << error;
            EXPECT_EQ(dialog->GetSubject().GetKind(), PropertiesSubject::kStretch);
            EXPECT_EQ(asked, c.asked ? StretchSubject::kTrackLibrary : KUID()) << "only track with a condition asks";
            EXPECT_EQ(dialog->GetNameText(), stretch->GetName());
            EXPECT_EQ(dialog->IsPageDisabled(), !c.page);
            IBrowser element;
            std::unique_ptr<PropertyObjectScript> page = dialog->GetSubject().MakePageScript(element);
            ASSERT_EQ(page != nullptr, c.page);
            // The road's row is marked as changed but has no page, so nothing can be set there and
            // its condition must stay at 0.6.
            if (page && c.changed) {
                ASSERT_TRUE(page->SetPropertyValue("track-condition", 0.35f));
                dialog->OnChildEvent("HTML", DlgProperties::kPageEvent);
            }
            page.reset();
            dialog->OnChildEvent("VW_L", 1);
            EXPECT_TRUE(dialog->IsClosed());
            EXPECT_FLOAT_EQ(stretch->GetTrackCondition(), c.conditionAfter);
            ASSERT_EQ(Editor().GetUndo().WorldStepCount(), steps + c.steps);
            // Undone just where the condition changed, since elsewhere the value would be 0.6
            // before and after.
            if (c.changed && c.page) {
                ASSERT_TRUE(Editor().Undo());
                stretch = cel->GetTrackStretch(stretchId);
                ASSERT_NE(stretch, nullptr);
                EXPECT_FLOAT_EQ(stretch->GetTrackCondition(), 0.6f) << "undo gives the stretch its condition back";
            }
        });
    }
    session.SetLibraryScriptSource(nullptr);
}

// One call that finds out by itself what lies at the point: a vertex, a stretch, an object or
// nothing. The library source is needed because vertices and rail ask for one.
TEST_F(EditorRouteSessionTest, ThePropertiesOfWhatLiesNearestThePointAreOpened)
{
    session.SetLibraryScriptSource([](W2WorldState&, const KUID&) { return std::make_unique<VertexLibrary>(); });
    Run([&] {
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_NE(cel, nullptr);
        TrackStretch* stretch = LongStretch(*cel, false);
        ASSERT_NE(stretch, nullptr);
        TrackVertex* end = stretch->GetStartVertex();
        ASSERT_NE(end, nullptr);
        MapKindBase* object = nullptr;
        // Takes the first object of the list; the later ones are passed over once it is set.
        Objects::Find(session.GetWorld())->GetList().ForEach([&](WorldListItem* item) {
            if (!object)
                object = dynamic_cast<MapKindBase*>(item);
        });
        ASSERT_NE(object, nullptr) << "the sample route has placed objects";
        // Objects are picked by their meshes, as the editor's picture embeds them.
        drive::PlacedMeshObjects meshes(*session.GetWorld(), true);
        // One step at the object's place, made before any pick, so that its meshes are there to be
        // hit.
        meshes.Step(0.0f, object->GetPosition(), object->GetPosition());
        WorldCoordinate far = spot;
        far.TranslateXYZ(5000.0f, 5000.0f, 0.0f);
        far.Normalise();
        // Each row: the point, the kind of subject opened (kRule: none).
        struct Case
        {
            const char* name;
            WorldCoordinate at;
            PropertiesSubject::Kind kind;
        };
        // The first point is also the end of the stretch, and the vertex is expected there: a
        // vertex goes before the track that meets in it. In the middle of a long stretch no vertex
        // is near.
        const Case cases[] = {
            {"a vertex", end->GetPosition(), PropertiesSubject::kVertex},
            {"the middle of a long stretch", stretch->PointAtDistanceFromStart(stretch->GetLength() * 0.5f),
             PropertiesSubject::kStretch},
            {"a placed object", object->GetPosition(), PropertiesSubject::kMapObject},
            {"bare ground", far, PropertiesSubject::kRule},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string error;
            // The track is picked on the screen: the camera looks down on the point.
            LookDownOn(c.at, 30.0f);
            DlgProperties* dialog = session.OpenPropertiesNearest(c.at, error);
            // Used as the mark for nothing, because none of the things at these points opens a
            // dialog of that kind.
            if (c.kind == PropertiesSubject::kRule) {
                EXPECT_EQ(dialog, nullptr);
                EXPECT_EQ(error, "nothing stands there");
                continue;
            }
            ASSERT_NE(dialog, nullptr) << error;
            EXPECT_EQ(dialog->GetSubject().GetKind(), c.kind);
            dialog->OnChildEvent("VW_R", 1);
            EXPECT_TRUE(dialog->IsClosed());
        }
    });
    session.SetLibraryScriptSource(nullptr);
}

// A placed object is opened where its meshes show under the pointer, seen
// from the world camera's eye: a hut seen from the side opens although the
// ground the ray meets lies far behind it, while ground beside it, within
// metres of it in plan, opens nothing, and a hidden layer's hut is not seen.
TEST_F(EditorRouteSessionTest, ThePlacedObjectWhoseMeshesShowAtThePointFromTheEyeIsOpened)
{
    // Clears the surroundings, stands one hut at the spot, and looks at it from several eyes. The
    // point given to the session is where the line of sight meets the ground, as it would be for a
    // real pointer.
    Run([&] {
        ASSERT_TRUE(MoveSpotClearOfTrack(80.0f));
        W2WorldState& world = *session.GetWorld();
        // Nothing else of the route stands near the spot.
        const WorldCoordinate centre = OnGround(spot);
        // Collected first and removed afterwards, so that the list is not changed while it is
        // being gone through.
        std::vector<WorldListItem*> near;
        objects->GetList().ForEach([&](WorldListItem* item) {
            auto* o = dynamic_cast<MapKindBase*>(item);
            const WorldCoordinate::Vector d = o ? o->GetPosition().Difference(centre) : WorldCoordinate::Vector{};
            if (o && std::hypot(d.x, d.y) < 150.0f)
                near.push_back(item);
        });
        for (WorldListItem* item : near)
            objects->GetList().Remove(item);
        const SpecReference spec = W2AssetServices::Get().GetSpec(kHut, nullptr);
        ASSERT_TRUE(spec);
        auto* hut = new MapObject(MapKindWorld::Find(&world), spec);
        hut->SetLayer(session.GetEditor()->GetActiveLayer(), 0);
        hut->StorePosition(centre);
        hut->PlaceFromOwnPosition();
        ASSERT_NE(objects->AddObject(hut), kWorldNoId);
        hut->SetName("Lamp Room");
        drive::PlacedMeshObjects meshes(world, true);
        // Run after the hut is in the list, so that its mesh is made; it must come before the
        // picks below.
        meshes.Step(0.0f, centre, centre);
        const MeshObjectSpecMixin* box = MeshObjectSpecMixin::Of(spec);
        ASSERT_NE(box, nullptr);
        // The hut's own measures are used for the eyes and aims, so the rows fit the asset
        // whatever its size. The check for more than a metre rules out a mesh that has not been
        // measured.
        const float height = box->GetMaxExtent3()[2];
        const float width = box->GetMaxExtent3()[0] - box->GetMinExtent3()[0];
        ASSERT_GT(height, 1.0f) << "the hut's mesh was measured";

        // From the eye through the aim: the first ground point the ray meets
        // (the pointer target), stepping 0.1 m.
        auto target = [&](const WorldCoordinate& eye, const WorldCoordinate& aim) {
            // Walks along the line of sight until it is at or under the ground. Each point is
            // worked out from the eye and not from the one before, so cell changes on the way do
            // not add up. After 1000 m it gives the last point reached.
            const WorldCoordinate::Vector d = aim.Difference(eye);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            WorldCoordinate at = eye;
            for (float t = 0.0f; t < 1000.0f; t += 0.1f) {
                at = eye;
                at.TranslateXYZ(d.x / length * t, d.y / length * t, d.z / length * t);
                at.NormaliseIfNeeded();
                if (at.z <= ground->GetHeightAt(at))
                    break;
            }
            return at;
        };
        auto offset = [&](float dx, float dy, float dz) {
            WorldCoordinate at = centre;
            at.TranslateXYZ(dx, dy, dz);
            at.NormaliseIfNeeded();
            return at;
        };
        struct Case
        {
            const char* name;
            WorldCoordinate eye, aim;
            bool hidden;
            bool opened;
            float beyond; // at least this far in plan from the hut to the target
        };
        // In the first row the line falls from 0.6 to 0.45 of the height over 40 m. On level
        // ground it comes down after 160 m, so 120 m behind the hut, far more than the 25 m asked
        // for. The last row has the same line with the layer hidden.
        const Case cases[] = {
            {"its wall from the side, the ground far behind", offset(0.0f, -40.0f, height * 0.6f),
             offset(0.0f, 0.0f, height * 0.45f), false, true, 25.0f},
            {"its roof from above", offset(0.0f, -1.0f, 30.0f), offset(0.0f, 0.0f, 0.0f), false, true, 0.0f},
            {"the ground beside it from above", offset(width / 2.0f + 4.0f, -1.0f, 30.0f),
             offset(width / 2.0f + 4.0f, 0.0f, 0.0f), false, false, 0.0f},
            {"its wall on a hidden layer", offset(0.0f, -40.0f, height * 0.6f), offset(0.0f, 0.0f, height * 0.45f),
             true, false, 25.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Set in each row and not just for the hidden one, so a row does not depend on what
            // the row before it left.
            session.GetEditor()->GetLayerTable()->SetVisible(hut->GetLayer(), !c.hidden);
            Aim(c.eye, c.aim);
            const WorldCoordinate at = target(c.eye, c.aim);
            const WorldCoordinate::Vector plan = at.Difference(centre);
            // Makes sure that the ground point really is far from the hut; on rising ground behind
            // it, the row could otherwise pass by nearness in plan.
            ASSERT_GE(std::hypot(plan.x, plan.y), c.beyond) << "the ray meets the ground that far past the hut";
            std::string error;
            DlgProperties* dialog = session.OpenPropertiesNearest(at, error);
            if (!c.opened) {
                EXPECT_EQ(dialog, nullptr);
                EXPECT_EQ(error, "nothing stands there");
                continue;
            }
            ASSERT_NE(dialog, nullptr) << error;
            EXPECT_EQ(dialog->GetSubject().GetKind(), PropertiesSubject::kMapObject);
            // The name shows that it is this hut, and not an object of the route that was left
            // standing farther away.
            EXPECT_EQ(dialog->GetNameText(), "Lamp Room");
            dialog->OnChildEvent("VW_R", 1);
        }
        session.GetEditor()->GetLayerTable()->SetVisible(hut->GetLayer(), true);
    });
}

// A bridge the route holds when its world's track meshes are made (as a
// drive's are at its start) has its deck's meshes loaded then, through the
// services its cell builds with, not left to the background mesh loader
// (held here): the first show builds the bridge's mesh and the mesh of the
// track it carries.
TEST_F(EditorRouteSessionTest, ABridgeOfTheRouteBuildsItsDeckAtTheFirstShowOfTheWorldsTrackMeshes)
{
    // Got before the loader is held back, so that setting up the asset does not run under the
    // suspension.
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    // Holds the loader from here to the end of the test and lets it go in the destructor, so that
    // loading goes on again for later tests even when an ASSERT leaves this one early.
    struct HeldLoader
    {
        HeldLoader() { MeshResource::SetLoadingSuspended(true); }
        ~HeldLoader() { MeshResource::SetLoadingSuspended(false); }
    } held;
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        WorldCoordinate a = spot, b = spot;
        // Both ends stand at the same height, 4 m above the ground at the spot, which gives a
        // level deck clear of the ground there.
        a.z = HeightAt(spot) + 4.0f;
        b.z = a.z;
        b.x += 60.0f;
        // Moving b by 60 m may take it over the edge of its cell.
        b.Normalise();
        const uint32_t va = cel.NewTrackVertex(a), vb = cel.NewTrackVertex(b);
        const uint32_t id = cel.NewTrackBridge(0);
        auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
        ASSERT_NE(bridge, nullptr);
        bridge->SetTrackAsset(viaduct);
        ASSERT_EQ(cel.GetTrackVertex(va)->AddLink(int32_t(id)), 0);
        ASSERT_EQ(cel.GetTrackVertex(vb)->AddLink(int32_t(id)), 0);
        // The bridge's tracks as the specs name them.
        const TrackSpecLookup* lookup = cel.GetTrackSpecLookup();
        TrackMeshSpecServices specs;
        // The entries are made with the specs that know what track a bridge carries. The cell's
        // own lookup is put back right after, since this one is a local and ends with the body.
        cel.SetTrackSpecLookup(&specs);
        EXPECT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr));
        cel.SetTrackSpecLookup(lookup);
        ASSERT_EQ(bridge->GetTrackEntries().size(), 1u);
        // Made when the bridge already stands in the world, which is the case under test: track
        // that is there from the start.
        drive::DriveWorldTrack track(*session.GetWorld());
        ASSERT_TRUE(track.Attached());
        track.ShowFrom(spot);
        EXPECT_NE(bridge->GetMesh(), nullptr) << "the deck";
        const TrackStretch* carried = cel.GetTrackStretch(uint32_t(bridge->GetTrackEntries()[0].stretch));
        ASSERT_NE(carried, nullptr);
        EXPECT_NE(carried->GetMesh(), nullptr) << "the carried track";
    });
}

// The track tool lays a bridge asset as a bridge with the track its spec
// carries, in one undo step: the first show builds both meshes, undo takes
// the bridge, its track and their vertices away, redo brings them back. The
// chain's next bridge shares the carried track's vertex at the joint.
TEST_F(EditorRouteSessionTest, TheTrackToolLaysABridgeWithTheTrackItCarriesInOneUndoStep)
{
    const KUID viaduct = editortest::BridgeOfHuts();
    ASSERT_FALSE(viaduct.IsNull()) << "the bridge did not install";
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f)) << "a spot clear of the route's track";
        // Counted before the tool is used; the numbers after laying, undo and redo are all
        // compared with these.
        const uint32_t stretches = cel.CountStretches(), vertices = cel.CountVertices();
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, viaduct);
        auto& tool = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        tool.EndChain();
        const size_t steps = Editor().GetUndo().WorldStepCount();
        ASSERT_TRUE(Editor().PressTool(spot));
        ASSERT_TRUE(Editor().PressTool(Offset(60.0f, 0.0f)));
        const uint32_t bridgeId = tool.GetLastStretch();
        // Goes from a bridge's id to the stretch it carries, and gives null if the id is no bridge
        // or the bridge does not carry exactly one track. Working from the id, it can be used
        // again after a redo.
        const auto carriedOf = [&](uint32_t id) -> TrackStretch* {
            const auto* bridge = dynamic_cast<const TrackBridge*>(cel.GetTrackStretch(id));
            if (!bridge || bridge->GetTrackEntries().size() != 1)
                return nullptr;
            return cel.GetTrackStretch(uint32_t(bridge->GetTrackEntries()[0].stretch));
        };
        auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridgeId));
        ASSERT_NE(bridge, nullptr) << "a bridge, not a plain stretch";
        EXPECT_EQ(bridge->GetTrackKUID(), viaduct);
        EXPECT_EQ(bridge->GetLayer(), Editor().GetActiveLayer());
        TrackStretch* carried = carriedOf(bridgeId);
        ASSERT_NE(carried, nullptr) << "the track it carries";
        EXPECT_EQ(carried->GetTrackKUID(), KUID(523, 1124, 0));
        EXPECT_NEAR(carried->GetLength(), 60.0f, 1.0f);
        // Two stretches, the bridge and its track, and four vertices, as each of the two has ends
        // of its own.
        EXPECT_EQ(cel.CountStretches(), stretches + 2);
        EXPECT_EQ(cel.CountVertices(), vertices + 4);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);
        {
            // In a block, so that this view of the track is gone before the undo takes the
            // stretches it shows.
            drive::DriveWorldTrack track(*session.GetWorld());
            ASSERT_TRUE(track.Attached());
            track.ShowFrom(spot);
            EXPECT_NE(bridge->GetMesh(), nullptr) << "the deck";
            EXPECT_NE(carried->GetMesh(), nullptr) << "the carried track";
        }

        ASSERT_TRUE(Editor().Undo());
        EXPECT_EQ(cel.GetTrackStretch(bridgeId), nullptr);
        EXPECT_EQ(cel.CountStretches(), stretches);
        EXPECT_EQ(cel.CountVertices(), vertices);
        ASSERT_TRUE(Editor().Redo());
        ASSERT_NE(carriedOf(bridgeId), nullptr) << "redo brings the bridge back with its track";
        EXPECT_EQ(cel.CountStretches(), stretches + 2);
        EXPECT_EQ(cel.CountVertices(), vertices + 4);

        // The chain goes on from the bridge's end, pressed where it shows.
        tool.EndChain();
        LookDownOn(Offset(60.0f, 0.0f), 100.0f);
        ASSERT_TRUE(Editor().PressTool(OnGround(Offset(60.0f, 0.0f))));
        ASSERT_TRUE(Editor().PressTool(Offset(120.0f, 0.0f)));
        const uint32_t nextId = tool.GetLastStretch();
        ASSERT_NE(nextId, bridgeId);
        const TrackStretch* next = carriedOf(nextId);
        ASSERT_NE(next, nullptr);
        const TrackStretch* first = carriedOf(bridgeId);
        ASSERT_NE(first, nullptr);
        // Two joints have to be made at once: bridge to bridge and carried track to carried track.
        // Checking just the first would miss a gap in the rails on a closed deck.
        EXPECT_EQ(cel.GetTrackStretch(nextId)->GetStartVertexId(), cel.GetTrackStretch(bridgeId)->GetEndVertexId());
        EXPECT_EQ(next->GetStartVertexId(), first->GetEndVertexId()) << "the carried tracks join";
        // Two more vertices and not four: the far ends of the new bridge and of its track. Their
        // near ends are those of the first bridge.
        EXPECT_EQ(cel.CountVertices(), vertices + 6);
    });
}

} // namespace editorroutesessiontests

namespace editorroutesessiontests
{

// The trackside tool makes a track mark as the list makes marks: layered as
// it is made, so it takes the current layer even on a stretch of a layer
// above it, and not named automatically; Ctrl+Z takes it away again.
TEST_F(EditorRouteSessionTest, TheTracksideToolMakesATrackMarkOnTheCurrentLayerEvenOnAHigherLayersTrack)
{
    // Lays a stretch of track, moves it to an upper layer, and places the mark with a lower layer
    // active.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        for (const float x : {0.0f, 60.0f})
            ASSERT_TRUE(Editor().PressTool(Offset(x, 0.0f)));
        laying.EndChain();
        TrackStretch* stretch = cel.GetTrackStretch(laying.GetLastStretch());
        ASSERT_NE(stretch, nullptr);

        // Two new route layers: the track on the upper, the editor on the lower.
        LayerTable& layers = *TrackWorldMembers::GetLayerTable(*session.GetWorld());
        uint8_t lower = 0, upper = 0;
        ASSERT_TRUE(layers.AddLayer("marks below", 1, lower));
        ASSERT_TRUE(layers.AddLayer("track above", 1, upper));
        // Later layers have higher ids. The test rests on this order, so it is asserted and not
        // assumed.
        ASSERT_LT(lower, upper);
        stretch->SetLayer(upper);
        // Changed after the track has been laid; the check that follows shows that the editor did
        // take the layer.
        Editor().SetActiveLayer(lower);
        ASSERT_EQ(Editor().GetActiveLayer(), lower);

        const size_t before = Contents().size();
        ASSERT_TRUE(Editor().SelectTool(kTracksideTab, kTracksideAdd));
        Editor().SetTabAsset(kTracksideTab, editortest::kTrackMark);
        LookDownOn(Offset(30.0f, 0.0f), 30.0f);
        ASSERT_TRUE(Editor().PressTool(OnGround(Offset(30.0f, 0.5f))));
        Editor().ReleaseTool();
        const uint32_t id = static_cast<TracksideAddTool*>(session.GetTool(kTracksideTab, kTracksideAdd))->GetLastPlaced();
        auto* mark = dynamic_cast<MOTrackside*>(objects->GetList().GetItem(id));
        ASSERT_NE(mark, nullptr) << "a mark on the track";
        EXPECT_TRUE(mark->IsTrackMark());
        // Attached to the new stretch, so the mark's layer below could have come from the track;
        // that it is the lower one shows that it did not.
        EXPECT_EQ(mark->GetAttachedStretch(), stretch);
        EXPECT_EQ(mark->GetLayer(), lower) << "the current layer, below its track's";
        EXPECT_TRUE(mark->GetName().empty()) << "not named automatically";
        EXPECT_EQ(Contents().size(), before + 1);

        ASSERT_TRUE(Editor().Undo());
        EXPECT_EQ(objects->GetList().GetItem(id), nullptr);
        EXPECT_EQ(Contents().size(), before);
    });
}

// A track mark of a later layer on an earlier layer's track: the layer panel
// confirms a move of the track's layer first and refuses a move of the mark's
// layer before the track's; a route lock then reaches the track's cached
// layer state, worked out again as locked.
TEST_F(EditorRouteSessionTest, ALayerMoveThatOrdersAMarkBeforeItsTrackIsRefusedAndTheRouteLockReachesTheTrack)
{
    // Builds the layers in the order of the sample's own, track, marks, and puts a mark of the
    // last one on track of the middle one.
    Run([&] {
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*session.GetWorld());
        ASSERT_TRUE(MoveSpotClearOfTrack(200.0f));
        ASSERT_TRUE(Editor().SelectTool(kTrackTab, kTrackAdd));
        Editor().SetTabAsset(kTrackTab, editortest::kTrack);
        auto& laying = *static_cast<SplineAddTool*>(session.GetTool(kTrackTab, kTrackAdd));
        for (const float x : {0.0f, 60.0f})
            ASSERT_TRUE(Editor().PressTool(Offset(x, 0.0f)));
        laying.EndChain();
        TrackStretch* stretch = cel.GetTrackStretch(laying.GetLastStretch());
        ASSERT_NE(stretch, nullptr);

        LayerTable& layers = *TrackWorldMembers::GetLayerTable(*session.GetWorld());
        // The route starts with a single layer, so index 0 in the rows below is that layer, and
        // the two new ones follow it.
        ASSERT_EQ(layers.CountLayers(1), 1);
        uint8_t track = 0, marks = 0;
        ASSERT_TRUE(layers.AddLayer("track", 1, track));
        ASSERT_TRUE(layers.AddLayer("marks", 1, marks));
        ASSERT_LT(track, marks);
        stretch->SetLayer(track);
        Editor().SetActiveLayer(marks);
        ASSERT_TRUE(Editor().SelectTool(kTracksideTab, kTracksideAdd));
        Editor().SetTabAsset(kTracksideTab, editortest::kTrackMark);
        LookDownOn(Offset(30.0f, 0.0f), 30.0f);
        ASSERT_TRUE(Editor().PressTool(OnGround(Offset(30.0f, 0.5f))));
        Editor().ReleaseTool();
        const uint32_t id = static_cast<TracksideAddTool*>(session.GetTool(kTracksideTab, kTracksideAdd))->GetLastPlaced();
        auto* mark = dynamic_cast<MOTrackside*>(objects->GetList().GetItem(id));
        ASSERT_NE(mark, nullptr);
        ASSERT_EQ(mark->GetAttachedStretch(), stretch);
        ASSERT_EQ(mark->GetLayer(), marks);

        LayerPanel& panel = *session.GetLayerPanel();
        EXPECT_TRUE(panel.NeedsMoveWarning(track, 0)) << "the track's layer carries a later layer's mark";
        EXPECT_FALSE(panel.NeedsMoveWarning(marks, 0)) << "the mark's layer has no track";
        EXPECT_TRUE(panel.NeedsMoveWarning(0, marks)) << "the sample route's track carries its own trackside objects";
        struct Case
        {
            const char* what;
            uint8_t from, to;
            bool valid;
        };
        // From the order 0, track, marks: moving marks to 0 gives marks, 0, track, with the mark
        // before its track, and is refused. The third row also ends as 0, marks, track, but it
        // passes because that case is asked about by the warning above.
        const Case cases[] = {
            {"the marks before the track", marks, 0, false},
            {"the marks just before the track", marks, track, false},
            {"the track after the marks (the warning's case)", track, marks, true},
            {"the track first", track, 0, true},
            {"the first layer last", 0, marks, true},
        };
        for (const Case& c : cases) {
            const size_t shown = session.GetMessages().size();
            EXPECT_EQ(panel.ValidateMove(c.from, c.to), c.valid) << c.what;
            // A refusal shows exactly one message and an allowed move none, so the check can be
            // used without troubling the user.
            EXPECT_EQ(session.GetMessages().size(), shown + (c.valid ? 0 : 1)) << c.what;
            if (!c.valid && session.GetMessages().size() > shown) {
                EXPECT_NE(session.GetMessages().back().find("$grps_layers_move_error_tside"), std::string::npos) << c.what;
            }
        }
        EXPECT_EQ(layers.GetLayerName(track), "track") << "validating moves nothing";
        EXPECT_EQ(stretch->GetLayer(), track);
        EXPECT_EQ(mark->GetLayer(), marks);

        // The route lock is a change of the whole route kind.
        ASSERT_EQ(stretch->GetLayerState(), TrackStretch::kLayerStateComputed);
        Editor().SetRouteLocked(true);
        // Must come before GetLayerState, which works the state out again and so would hide that
        // it had been dropped.
        EXPECT_FALSE(stretch->HasLayerState()) << "dropped for the route's kind";
        EXPECT_EQ(stretch->GetLayerState(), TrackStretch::kLayerStateComputed | TrackStretch::kLayerStateLocked);
        Editor().SetRouteLocked(false);
        EXPECT_EQ(stretch->GetLayerState(), TrackStretch::kLayerStateComputed);
    });
}

// The camera tool stands a camera over the press, first looking 20 m north,
// then at wherever the pointer is dragged; the camera is one undo step. On a
// hidden current layer nothing is placed.
TEST_F(EditorRouteSessionTest, TheCameraToolStandsACameraOverThePressAimedByTheDragInOneStep)
{
    // Follows one camera from press to release and undo, then tries the same press on a hidden
    // layer.
    Run([&] {
        ASSERT_TRUE(Editor().SelectTool(kTracksideTab, kCameraAdd));
        auto& tool = *static_cast<CameraAddTool*>(session.GetTool(kTracksideTab, kCameraAdd));
        const auto before = Contents();
        const size_t steps = Editor().GetUndo().WorldStepCount();
        // Put on the ground, because the camera's height is measured from the height of the press.
        const WorldCoordinate press = OnGround(spot);
        ASSERT_TRUE(Editor().PressTool(press));
        auto* camera = dynamic_cast<MOCamera*>(objects->GetList().GetItem(tool.GetLastPlaced()));
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(camera->HasFlagBit(MOCamera::kBitPlacedCamera));
        EXPECT_EQ(camera->GetLayer(), Editor().GetActiveLayer());
        WorldCoordinate at = camera->GetPosition();
        at.Normalise();
        EXPECT_EQ(at.cellX, spot.cellX);
        EXPECT_NEAR(at.x, spot.x, 0.01f);
        EXPECT_NEAR(at.y, spot.y, 0.01f);
        EXPECT_NEAR(at.z, press.z + tool.height, 0.01f);
        // Read before any drag: a press and release alone must already give the camera a
        // direction.
        const WorldCoordinate::Vector first = camera->GetLookAt().Difference(press);
        EXPECT_NEAR(first.x, 0.0f, 0.01f);
        EXPECT_NEAR(first.y, CameraAddTool::kFirstLook, 0.01f) << "north of it";

        const WorldCoordinate aimed = OnGround(Offset(40.0f, -10.0f));
        ASSERT_TRUE(Editor().DragTool(aimed));
        ASSERT_TRUE(Editor().ReleaseTool());
        // Compared in plan; the height of the point looked at is left open.
        const WorldCoordinate::Vector off = camera->GetLookAt().Difference(aimed);
        EXPECT_LT(std::hypot(off.x, off.y), 0.01f) << "looking where the pointer was dragged";
        // The placing and the aiming are one step, so the undo below takes the camera away and
        // does not just turn it back.
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps + 1);
        EXPECT_EQ(Contents().size(), before.size() + 1);

        ASSERT_TRUE(Editor().Undo());
        EXPECT_EQ(Contents(), before);

        // A hidden layer takes no camera.
        LayerTable& layers = *TrackWorldMembers::GetLayerTable(*session.GetWorld());
        uint8_t hidden = 0;
        ASSERT_TRUE(layers.AddLayer("hidden cameras", 1, hidden));
        ASSERT_TRUE(layers.SetVisible(hidden, false));
        Editor().SetActiveLayer(hidden);
        // The press is accepted, and the last placed id is cleared, so the camera of the first
        // part is not reported again.
        ASSERT_TRUE(Editor().PressTool(press));
        Editor().ReleaseTool();
        EXPECT_EQ(tool.GetLastPlaced(), kWorldNoId);
        EXPECT_EQ(Contents(), before);
        EXPECT_EQ(Editor().GetUndo().WorldStepCount(), steps);
    });
}

// The section tool removes the ground section under the press with every
// object standing in its cell, and no other; the undo cannot bring the
// ground back, so it is cleared, and the route is modified. The ground's
// last section stays.
TEST_F(EditorRouteSessionTest, TheSectionToolRemovesTheSectionWithTheObjectsOfItsCell)
{
    // Prepares two neighbouring sections with a hut on each, tries the tool on the locked route,
    // then removes one section, and in the end all but the last.
    Run([&] {
        GSECTION* doomed = ground->FindSection(spot, true);
        ASSERT_NE(doomed, nullptr);
        // Another section beside it, with a hut of its own.
        WorldCoordinate beside(int16_t(spot.cellX + 1), spot.cellY, 300.0f, 300.0f, 0.0f, true);
        // The neighbour to the east may not be part of the route. It is added when missing, so
        // there is ground next door that must stay.
        if (!ground->FindSection(beside, true)) {
            ASSERT_NE(ground->AddSection(PackedCellKey(beside.cellX, beside.cellY), GSECTION::kTagClassic), nullptr);
        }
        Editor().SetTabAsset(kObjectsTab, kHut);
        ASSERT_TRUE(Editor().SelectTool(kObjectsTab, kObjectAdd));
        auto& add = *static_cast<ObjectAddTool*>(session.GetTool(kObjectsTab, kObjectAdd));
        ASSERT_TRUE(Editor().PressTool(spot));
        const uint32_t inside = add.GetLastPlaced();
        ASSERT_TRUE(Editor().PressTool(beside));
        const uint32_t outside = add.GetLastPlaced();
        ASSERT_NE(inside, kWorldNoId);
        ASSERT_NE(outside, kWorldNoId);

        // Sorts all objects of the route by whether they stand in the doomed cell, so the check
        // covers the route's own objects as well as the two huts.
        std::set<uint32_t> inCell, elsewhere;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* o = dynamic_cast<MapKindBase*>(item)) {
                WorldCoordinate at = o->GetPosition();
                // Needed before the cells are compared: a position may be written against a
                // neighbouring cell.
                at.Normalise();
                (at.cellX == spot.cellX && at.cellY == spot.cellY ? inCell : elsewhere).insert(o->GetId());
            }
        });
        ASSERT_EQ(inCell.count(inside), 1u);
        ASSERT_EQ(elsewhere.count(outside), 1u);
        const int32_t sections = ground->CountSections();
        session.GetWorld()->GetUndoHistory()->SetRouteModified(false);

        ASSERT_TRUE(Editor().SelectTool(kTopologyTab, kSectionDelete));
        auto& tool = *static_cast<SectionDeleteTool*>(session.GetTool(kTopologyTab, kSectionDelete));
        // A locked route keeps its ground and objects and asks to unlock.
        int unlockRequests = 0;
        Editor().SetUnlockRequest([&] { ++unlockRequests; });
        Editor().SetRouteLocked(true);
        ASSERT_TRUE(Editor().PressTool(spot));
        Editor().ReleaseTool();
        EXPECT_EQ(unlockRequests, 1);
        EXPECT_FALSE(tool.RemovedSection());
        EXPECT_EQ(ground->FindSection(spot, true), doomed);
        EXPECT_EQ(Contents().count(inside), 1u);
        // The refused press must not have cleared the history; the two huts placed above can still
        // be undone.
        EXPECT_TRUE(Editor().GetUndo().CanUndo());
        Editor().SetRouteLocked(false);

        ASSERT_TRUE(Editor().PressTool(spot));
        Editor().ReleaseTool();
        EXPECT_TRUE(tool.RemovedSection());
        // The tool's own count must agree with the objects sorted into the cell before.
        EXPECT_EQ(tool.GetLastDeletedObjects(), uint32_t(inCell.size()));
        EXPECT_EQ(ground->FindSection(spot, true), nullptr);
        EXPECT_EQ(ground->CountSections(), sections - 1);
        const auto after = Contents();
        for (const uint32_t id : inCell)
            EXPECT_EQ(after.count(id), 0u) << id;
        for (const uint32_t id : elsewhere)
            EXPECT_EQ(after.count(id), 1u) << id;
        // Undoing the huts now would mean working on ground that no longer exists, so the whole
        // history goes, not just the newest step.
        EXPECT_FALSE(Editor().GetUndo().CanUndo());
        EXPECT_TRUE(session.GetWorld()->GetUndoHistory()->IsRouteModified());

        // Off the ground nothing happens; the last section stays.
        ASSERT_TRUE(Editor().PressTool(spot));
        // The section has gone, so the press meets no ground, and the answer from the press before
        // it is not kept.
        EXPECT_FALSE(tool.RemovedSection());
        // Removes one section per pass. The check after the press matters for the loop itself:
        // without a removal the count would stay above 1 and it would not end.
        while (ground->CountSections() > 1) {
            GSECTION* last = nullptr;
            // An index may have no section, so the search goes on to the first that has; with more
            // than one section left it is sure to find one.
            for (uint32_t i = 0; !last; ++i)
                last = ground->GetSectionByIndex(i);
            ASSERT_TRUE(Editor().PressTool(WorldCoordinate(last->CellX(), last->CellY(), 10.0f, 10.0f, 0.0f, true)));
            ASSERT_TRUE(tool.RemovedSection());
        }
        GSECTION* only = nullptr;
        for (uint32_t i = 0; !only; ++i)
            only = ground->GetSectionByIndex(i);
        ASSERT_TRUE(Editor().PressTool(WorldCoordinate(only->CellX(), only->CellY(), 10.0f, 10.0f, 0.0f, true)));
        // The press was on the ground, inside the section's cell, so it is the rule for the last
        // section that stops the tool here.
        EXPECT_FALSE(tool.RemovedSection());
        EXPECT_EQ(ground->CountSections(), 1);
    });
}

} // namespace editorroutesessiontests
