// The save dialogs' services over a real world holding the sample route and
// session and the asset index they are installed in: the installed routes and
// the route's sessions are listed with their status, the world's specs and
// route info are read, and the route save dialog offers the sample route as
// a row the user may not write over.

#include "save/WorldSaveDialogServices.h"

#include "SampleRouteDatabase.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace worldsavedialogtests
{

// Writes down the window calls in the order they come and drops the capture callback, so no
// thumbnail ever arrives. Localise returns the key itself, so the dialog's texts are plain keys.
struct Host : SaveDialogHost
{
    std::vector<std::string> seen;
    void CaptureThumbnail(SaveDialogServices::CaptureCallback) override { seen.push_back("capture"); }
    void CancelPendingExit() override { seen.push_back("cancel exit"); }
    std::string Localise(const std::string& key) const override { return key; }
    void SetHidden(bool hidden) override { seen.push_back(hidden ? "hide" : "show"); }
    void TakeFocus() override { seen.push_back("focus"); }
    void CloseWindow() override { seen.push_back("close"); }
};

// True only if a single entry has both the KUID and the name; a match of one without the other
// does not count.
bool Lists(const std::vector<SaveDialogServices::Asset>& assets, const KUID& kuid, const std::string& name)
{
    return std::any_of(assets.begin(), assets.end(),
                       [&](const SaveDialogServices::Asset& a) { return a.kuid == kuid && a.name == name; });
}

// A world without an object list. That is enough here, because the test applies the route's spec
// and never loads its objects.
struct SampleWorld
{
    std::unique_ptr<W2WorldState> world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("saves"));
    template <typename F>
    void Run(F&& body)
    {
        // Fails the calling test if the job does not run, but returns only from Run. It is also
        // called from the destructor, where the check is still recorded.
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    // Lets go of the route and the session spec in a job while the world is still alive; the world
    // member is destroyed only after this body.
    ~SampleWorld()
    {
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            world->GetLoadSave()->SetSessionSpec(SpecReference());
        });
    }
};

TEST(WorldSaveDialogServices, TheInstalledRoutesAndTheRoutesSessionsAreListedAndTheWorldsSpecsRead)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    // Fixes the current user as 400. Both GetUserId and the read-only mark on the sample route's
    // row below depend on it.
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 9500, 0)));
    SampleWorld w;
    Host host;
    w.Run([&] {
        // Built before the specs are applied and used on both sides of that step, so the answers
        // below must follow the world and cannot be copies taken at construction.
        WorldSaveDialogServices services(*w.world, AssetIndex::Global(), host);
        EXPECT_FALSE(services.HasRouteAsset());
        EXPECT_FALSE(services.HasSessionAsset());
        EXPECT_TRUE(services.GetSessionKUID().IsNull());
        // With no route applied there is no route info, and null is the expected answer: callers
        // have to check before they read the name.
        EXPECT_EQ(services.GetRouteInfo(), nullptr);
        W2WorldStateLoadSave& files = *w.world->GetLoadSave();
        files.ApplyRouteSpec(W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        files.SetSessionSpec(W2AssetServices::Get().GetSpec(editortest::kSampleSession, &SpecTypeTestFor<ProfileSpec>));
        EXPECT_TRUE(services.HasRouteAsset());
        EXPECT_TRUE(services.HasSessionAsset());
        EXPECT_EQ(services.GetSessionKUID(), editortest::kSampleSession);
        EXPECT_EQ(services.GetUserId(), 400);
        ASSERT_NE(services.GetRouteInfo(), nullptr);
        EXPECT_EQ(services.GetRouteInfo()->name.View(), "Sample Route");
        // Applying a spec is not an edit, so a freshly applied route must not count as modified.
        EXPECT_FALSE(services.IsRouteModified());

        const std::vector<SaveDialogServices::Asset> routes = services.ListRoutes();
        EXPECT_TRUE(Lists(routes, editortest::kSampleRoute, "Sample Route"));
        EXPECT_FALSE(Lists(routes, editortest::kSampleGrass, "Sample Grass")) << "a ground texture is no route";
        EXPECT_FALSE(Lists(routes, editortest::kSampleSession, "Sample Session"));
        // Sessions are picked by the route they name, so the sample session turns up under the
        // sample route, while the route itself is not among the results.
        const std::vector<SaveDialogServices::Asset> sessions = services.ListSessions(editortest::kSampleRoute);
        EXPECT_TRUE(Lists(sessions, editortest::kSampleSession, "Sample Session"));
        EXPECT_FALSE(Lists(sessions, editortest::kSampleRoute, "Sample Route"));
        EXPECT_TRUE(services.ListSessions(KUID(400, 1, 0)).empty()) << "no session names another route";
        // A null route gives an empty list, not the list of all sessions.
        EXPECT_TRUE(services.ListSessions(KUID::Null()).empty());

        uint8_t status[2] = {7, 7};
        EXPECT_TRUE(services.GetAssetStatus(editortest::kSampleRoute, status));
        // A KUID that is not installed gives false, so the return value has to be checked before
        // the status is used.
        EXPECT_FALSE(services.GetAssetStatus(KUID(-1, 424242, 127), status));

        // No event is sent to the dialog before its lists are read: the route and session rows are
        // filled in by the constructor, so the specs must be applied before it.
        DlgSaveRoute dialog(services, nullptr);
        const SaveDialogControls::NameList& rows = dialog.Controls().List("LROU");
        const auto sample = std::find_if(rows.rows.begin(), rows.rows.end(),
                                         [](const SaveDialogControls::Row& r) { return r.kuid == editortest::kSampleRoute; });
        // An ASSERT, because the next check dereferences the iterator, which must not be done at
        // the end of the list.
        ASSERT_NE(sample, rows.rows.end());
        // The row is listed but marked as not writable: the user is 400 and the sample route
        // belongs to another author.
        EXPECT_FALSE(sample->writable) << "the sample route is not the user's";
        const SaveDialogControls::NameList& sessionRows = dialog.Controls().List("LSES");
        EXPECT_TRUE(std::any_of(sessionRows.rows.begin(), sessionRows.rows.end(),
                                [](const SaveDialogControls::Row& r) { return r.kuid == editortest::kSampleSession; }));
    });
}

} // namespace worldsavedialogtests
