// The unlock dialog's clone over a real world and the asset database with the
// sample route and session installed: both become assets of the user's own,
// the world takes their specs and the session's clone names the route's.

#include "route/WorldUnlockRouteServices.h"

#include "SampleRouteDatabase.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "graph/LayerTable.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUIDGenerator.h"
#include "module/WorldEditor.h"
#include "persistence/SessionData.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace worldunlocktests
{

using editortest::kSampleRoute;
using editortest::kSampleSession;
using editortest::SampleInstalled;

// Stands in for the unlock dialog's window and notes each call as text in order, so a test can
// prove that nothing was shown, sounded or closed, and can quote the first call when a clone
// fails.
struct Window : UnlockRouteWindow
{
    std::vector<std::string> seen;
    void ShowResults(ResultsLog&) override { seen.push_back("results"); }
    void PlaySound(const std::string& event) override { seen.push_back("sound " + event); }
    void CloseWindow() override { seen.push_back("close"); }
};

// A headless world holding the sample route and session as an editor opens them.
struct SampleWorld
{
    std::unique_ptr<W2WorldState> world =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("unlock"));
    // Runs the body as a job posted to the world, where the tests do all their work on its specs.
    // The ASSERT returns from Run alone, not from the test that called it: a job that did not run
    // marks the test failed, but the lines after the call still execute.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    // Both specs are set before the session data is told its route, so the world starts with a
    // session that names the route given here.
    void Open(const KUID& route)
    {
        Run([&] {
            W2WorldStateLoadSave& files = *world->GetLoadSave();
            files.ApplyRouteSpec(W2AssetServices::Get().GetSpec(route, &SpecTypeTestFor<MapSpec>));
            files.SetSessionSpec(W2AssetServices::Get().GetSpec(kSampleSession, &SpecTypeTestFor<ProfileSpec>));
            files.GetSessionData(true)->mapKUID = route;
        });
    }
    // A destructor's body runs before the members are destroyed, so the world still exists while
    // its route and session are let go, again inside a job.
    ~SampleWorld()
    {
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            world->GetLoadSave()->SetSessionSpec(SpecReference());
        });
    }
};

TEST(WorldUnlockRouteServices, CloningTheSampleRouteAndSessionMakesTheUsersOwnAssetsTheWorldThenHolds)
{
    ASSERT_TRUE(SampleInstalled());
    // New KUIDs are to carry user 400, which the sample assets do not, so the checks on userId
    // below can tell a clone from its source.
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 7000, 0)));
    SampleWorld w;
    w.Open(kSampleRoute);
    Window window;
    LayerTable layers;
    WorldEditor editor(nullptr, nullptr);
    editor.SetLayerTable(&layers);
    // Starts locked, so that the later check on IsLocked shows the clone itself released the
    // editor.
    editor.SetRouteLocked(true);
    // The services and the dialog live only inside the job; what they report is copied out here to
    // be checked after it.
    KUID route, session, sessionRoute;
    bool cloned = false;
    w.Run([&] {
        WorldUnlockRouteServices services(*w.world, window);
        EXPECT_EQ(services.GetRouteKUID(), kSampleRoute);
        EXPECT_EQ(services.GetSessionKUID(), kSampleSession);
        EXPECT_EQ(services.GetUserId(), 400);
        DlgUnlockRoute dialog(editor, services);
        EXPECT_FALSE(dialog.IsUnlockEnabled()) << "the sample route is not the user's own";
        cloned = dialog.CloneRouteAndSession();
        route = services.GetRouteKUID();
        session = services.GetSessionKUID();
        sessionRoute = services.GetSessionRouteKUID();
    });
    // Stops here when the clone failed, since the KUIDs checked below would then mean nothing; the
    // message is the window's first recorded call, if there was one.
    ASSERT_TRUE(cloned) << (window.seen.empty() ? "" : window.seen.front());
    EXPECT_FALSE(editor.IsLocked(false));
    EXPECT_EQ(route.userId, 400);
    EXPECT_EQ(session.userId, 400);
    EXPECT_NE(route, session);
    EXPECT_EQ(sessionRoute, route);
    // Read by KUID from the asset database instead of through the world, so this checks what was
    // committed and not just what the world holds.
    const TagContainer routeConfig = KOBGetAssetConfig(route);
    ASSERT_TRUE(routeConfig.IsAssigned());
    EXPECT_EQ(std::string(routeConfig.GetString(Zel::PString("kind")).TextOrEmpty()), "map");
    const TagContainer sessionConfig = KOBGetAssetConfig(session);
    ASSERT_TRUE(sessionConfig.IsAssigned());
    // A missing tag reads as the null KUID, which cannot equal the route clone, so an absent link
    // fails as surely as a wrong one.
    EXPECT_EQ(sessionConfig.GetAsKUID(Zel::PString("map-kuid"), KUID::Null()), route)
        << "the committed session clone names the route clone";
    EXPECT_EQ(KOBGetAssetConfig(kSampleSession).GetAsKUID(Zel::PString("map-kuid"), KUID::Null()), kSampleRoute)
        << "the sample session is untouched";
    // A successful clone shows no results, plays no sound and leaves closing the window to others.
    EXPECT_TRUE(window.seen.empty());
}

// Calls the services directly, without the dialog, so each refusal is seen on its own.
TEST(WorldUnlockRouteServices, ARouteWithoutAnAssetIsNotClonedAndTheWorldKeepsItsSpecs)
{
    ASSERT_TRUE(SampleInstalled());
    SampleWorld w;
    w.Open(kSampleRoute);
    Window window;
    LayerTable layers;
    WorldEditor editor(nullptr, nullptr);
    editor.SetLayerTable(&layers);
    editor.SetRouteLocked(true);
    w.Run([&] {
        WorldUnlockRouteServices services(*w.world, window);
        ResultsLog log;
        EXPECT_TRUE(services.CloneAsset(KUID(-1, 123456, 0), log).IsNull());
        EXPECT_EQ(services.OpenForEdit(KUID(-1, 123456, 0), log), nullptr);
        EXPECT_FALSE(services.CommitEdits(kSampleRoute, log)) << "nothing of it is open for editing";
        // One unknown KUID and one asset of the wrong kind are refused in turn; the getter
        // afterwards shows that neither attempt displaced the route spec already set.
        EXPECT_FALSE(services.SetRouteSpec(KUID(-1, 123456, 0)));
        EXPECT_FALSE(services.SetRouteSpec(kSampleSession)) << "a session is no route";
        EXPECT_EQ(services.GetRouteKUID(), kSampleRoute);
        EXPECT_FALSE(services.SetSessionSpec(kSampleRoute)) << "a route is no session";
        EXPECT_EQ(services.GetSessionKUID(), kSampleSession);
    });
    // None of the refused calls touched the editor's lock.
    EXPECT_TRUE(editor.IsLocked(false));
}

} // namespace worldunlocktests
