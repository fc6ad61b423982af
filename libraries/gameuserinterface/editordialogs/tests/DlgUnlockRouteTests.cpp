/*
 * Drives the unlock dialog by child event codes against fake services, then checks the layer lock,
 * the order of service calls and the files on disk. The fake clones assets as real folders, so the
 * config file the dialog rewrote can be read back. Naming one step makes it fail, and the call
 * list shows how far the dialog got. The last tests cover the editor's route lock and the opener
 * that turns a lock query into a dialog. Suppression outlives a dialog, so the fixture clears it
 * around each dialog test.
 */
#include "route/DlgUnlockRoute.h"

#include "TestSupport.h"
#include "containers/TagContainer.h"
#include "graph/LayerTable.h"
#include "module/WorldEditor.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unlockroutetests
{

// Assets are folders under a temporary folder; clones copy their source.
struct Services : UnlockRouteServices
{
    vosktest::TempFolder temp{"unlockroute"};
    // route and session name the source assets and stay fixed during a test; routeSpec,
    // sessionSpec and sessionRoute are what the world holds and what the dialog may change.
    // Comparing the two groups shows whether a failed clone left the world alone.
    KUID route, session, routeSpec, sessionSpec, sessionRoute;
    int32_t userId = 400;
    int32_t nextContent = 5000;
    std::string failAt; // "clone-route", "open-session", "commit-session", "spec-session", ...
    std::vector<std::string> calls;
    std::map<std::string, std::unique_ptr<HolvarAssetAccessorFolder>> open;
    int32_t results = 0, closes = 0;
    std::vector<std::string> sounds;

    static std::string Name(const KUID& k) { return std::to_string(k.userId) + "_" + std::to_string(k.contentId); }
    std::string Folder(const KUID& k) const { return temp / Name(k); }
    void MakeAsset(const KUID& k, const std::string& config)
    {
        std::filesystem::create_directories(Folder(k));
        std::ofstream(Folder(k) + "/config.txt") << config;
    }
    // Whatever is neither the source route nor its clone counts as the session, the session's
    // clone included. This keeps call names and failAt names free of clone ids.
    std::string Which(const KUID& k) const { return k == route || k == routeClone ? "route" : "session"; }
    KUID routeClone;

    KUID GetRouteKUID() const override { return routeSpec; }
    KUID GetSessionKUID() const override { return sessionSpec; }
    int32_t GetUserId() const override { return userId; }
    KUID CloneAsset(const KUID& source, ResultsLog&) override
    {
        // Recorded before the failure check, so a step that fails still counts among the calls.
        calls.push_back("clone " + Which(source));
        if (failAt == "clone-" + Which(source))
            return KUID();
        const KUID k(userId, nextContent++, 0);
        std::filesystem::copy(Folder(source), Folder(k), std::filesystem::copy_options::recursive);
        if (source == route)
            routeClone = k;
        return k;
    }
    HolvarAssetAccessor* OpenForEdit(const KUID& kuid, ResultsLog&) override
    {
        calls.push_back("open " + Which(kuid));
        if (failAt == "open-" + Which(kuid))
            return nullptr;
        auto& slot = open[Name(kuid)];
        slot = std::make_unique<HolvarAssetAccessorFolder>(CXString(Folder(kuid).c_str()), CXString("test"));
        return slot.get();
    }
    bool CommitEdits(const KUID& kuid, ResultsLog&) override
    {
        calls.push_back("commit " + Which(kuid));
        return failAt != "commit-" + Which(kuid);
    }
    bool SetRouteSpec(const KUID& kuid) override
    {
        calls.push_back("route spec");
        // Refuses the clone but would still accept the source route, so putting the old route back
        // is never what fails.
        if (failAt == "spec-route" && kuid != route)
            return false;
        routeSpec = kuid;
        return true;
    }
    bool SetSessionSpec(const KUID& kuid) override
    {
        calls.push_back("session spec");
        if (failAt == "spec-session")
            return false;
        sessionSpec = kuid;
        return true;
    }
    KUID GetSessionRouteKUID() const override { return sessionRoute; }
    void SetSessionRouteKUID(const KUID& kuid) override { sessionRoute = kuid; }
    void ShowResults(ResultsLog& log) override
    {
        ++results;
        EXPECT_GT(log.GetErrorCount(), 0);
    }
    void PlaySound(const std::string& e) override { sounds.push_back(e); }
    void CloseWindow() override { ++closes; }
};

// A table with one route layer (kind 1, id 0) and one session layer (kind 2, id 128), locked from
// the start. The table is declared before the editor that holds its address, so it is destroyed
// after it.
struct Editor
{
    LayerTable layers;
    WorldEditor editor{nullptr, nullptr};
    Editor()
    {
        uint8_t id = 0;
        layers.AddLayer("route", 1, id);
        layers.AddLayer("session", 2, id);
        editor.SetLayerTable(&layers);
        editor.SetRouteLocked(true);
    }
};

// The don't-show-again flag is static and would outlive the test that sets it, leaving dialogs in
// later tests closed from construction. Clearing it before and after makes the tests independent
// of their order.
struct Reset : ::testing::Test
{
    void SetUp() override { DlgUnlockRoute::ResetSuppressed(); }
    void TearDown() override { DlgUnlockRoute::ResetSuppressed(); }
};

using DlgUnlockRouteTest = Reset;

TEST_F(DlgUnlockRouteTest, UnlockIsOfferedOnlyForTheUsersOwnRouteOrOneWithoutAKUID)
{
    struct Case
    {
        KUID route;
        bool enabled;
    };
    // With userId 400, the null KUID and 400:7 can be unlocked in place, while 123:7 and the one
    // with user -2 cannot, so a negative user id gets no exception.
    const Case cases[] = {{KUID(), true}, {KUID(400, 7, 0), true}, {KUID(123, 7, 0), false}, {KUID(-2, 7, 127), false}};
    for (const Case& c : cases)
    {
        Editor e;
        Services s;
        s.routeSpec = c.route;
        DlgUnlockRoute d(e.editor, s);
        EXPECT_TRUE(d.IsTextWrapped());
        EXPECT_EQ(d.IsUnlockEnabled(), c.enabled);
        d.OnChildEvent("UNLK", 1);
        // A disabled button does nothing, whatever the layout says.
        EXPECT_EQ(e.layers.IsKindLocked(1), !c.enabled);
        EXPECT_EQ(d.IsClosed(), c.enabled);
    }
}

TEST_F(DlgUnlockRouteTest, CancelKeepsTheLockAndDontShowAgainLastsTheRun)
{
    Editor e;
    Services s;
    {
        DlgUnlockRoute d(e.editor, s);
        d.SetDontShowAgain(true);
        d.OnChildEvent("CNCL", 1);
        EXPECT_TRUE(d.IsClosed());
    }
    EXPECT_TRUE(e.layers.IsKindLocked(1));
    EXPECT_TRUE(DlgUnlockRoute::IsSuppressed());
    // The flag was set on a dialog that is already destroyed, and that one was cancelled, not
    // unlocked. The new one closes while being constructed and gets no layout.
    DlgUnlockRoute again(e.editor, s);
    EXPECT_TRUE(again.IsClosed());
    EXPECT_FALSE(again.HasLayout());
    ASSERT_EQ(s.sounds.size(), 1u);
    EXPECT_EQ(s.sounds[0], "cancel");
    again.OnChildEvent("UNLK", 1);
    EXPECT_TRUE(e.layers.IsKindLocked(1));
    EXPECT_EQ(s.closes, 2);
}

TEST_F(DlgUnlockRouteTest, CloneMakesRouteAndSessionAssetsAndTheSessionNamesTheClonedRoute)
{
    Editor e;
    Services s;
    s.route = s.routeSpec = s.sessionRoute = KUID(123, 10, 0);
    s.session = s.sessionSpec = KUID(123, 11, 0);
    s.MakeAsset(s.route, "kind \"map\"\n");
    // The map-kuid text stands for KUID(123, 10, 0), the source route, and must change in the
    // clone. The username tag is there to show that the rewrite keeps the other tags.
    s.MakeAsset(s.session, "kind \"profile\"\nmap-kuid <kuid:123:10>\nusername \"Evening run\"\n");
    e.editor.SetActiveLayer(128);
    DlgUnlockRoute d(e.editor, s);
    d.OnChildEvent("CLON", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(s.results, 0);
    EXPECT_FALSE(e.layers.IsKindLocked(1));
    const KUID routeClone(400, 5000, 0), sessionClone(400, 5001, 0);
    EXPECT_EQ(s.routeSpec, routeClone);
    EXPECT_EQ(s.sessionRoute, routeClone);
    EXPECT_EQ(s.sessionSpec, sessionClone);
    // Both clones are committed before either spec is switched, so a failure in the first six
    // steps leaves the world's specs untouched. The route goes first because the session's config
    // needs the KUID of the route clone.
    const std::vector<std::string> order = {"clone route",   "open route",     "commit route", "clone session",
                                            "open session",  "commit session", "route spec",   "session spec"};
    EXPECT_EQ(s.calls, order);

    HolvarAssetAccessorFolder cloneFiles(CXString(s.Folder(sessionClone).c_str()), CXString("read"));
    TagContainer config;
    ASSERT_TRUE(config.LoadFromFile(&cloneFiles, CXString("config.txt")));
    EXPECT_EQ(config.GetAsKUID(Zel::PString("map-kuid"), KUID()), routeClone);
    EXPECT_EQ(std::string(config.GetString(Zel::PString("username")).TextOrEmpty()), "Evening run");
    // The source session is untouched.
    HolvarAssetAccessorFolder sourceFiles(CXString(s.Folder(s.session).c_str()), CXString("read"));
    TagContainer source;
    ASSERT_TRUE(source.LoadFromFile(&sourceFiles, CXString("config.txt")));
    EXPECT_EQ(source.GetAsKUID(Zel::PString("map-kuid"), KUID()), s.route);
}

TEST_F(DlgUnlockRouteTest, CloneWithoutASessionAssetStillPointsTheSessionAtTheClone)
{
    Editor e;
    Services s;
    s.route = s.routeSpec = s.sessionRoute = KUID(123, 10, 0);
    s.MakeAsset(s.route, "kind \"map\"\n");
    DlgUnlockRoute d(e.editor, s);
    d.OnChildEvent("CLON", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(s.sessionRoute, KUID(400, 5000, 0));
    EXPECT_TRUE(s.sessionSpec.IsNull());
    EXPECT_FALSE(e.layers.IsKindLocked(1));
}

TEST_F(DlgUnlockRouteTest, AFailedCloneStopsAtItsStepShowsTheLogAndStaysLocked)
{
    struct Case
    {
        const char* failAt;
        size_t calls; // how many steps ran
    };
    // Mostly the count is the failing call's place in the success order. A failing session spec is
    // call 8, and call 9 sets the route spec back to the source. Without a session config the
    // clone and open succeed, and the dialog stops at 5, before the commit.
    const Case cases[] = {{"clone-route", 1},    {"open-route", 2},     {"commit-route", 3},
                          {"clone-session", 4},  {"open-session", 5},   {"commit-session", 6},
                          {"spec-route", 7},     {"spec-session", 9},   {"no-session-config", 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failAt);
        Editor e;
        Services s;
        s.route = s.routeSpec = s.sessionRoute = KUID(123, 10, 0);
        s.session = s.sessionSpec = KUID(123, 11, 0);
        s.MakeAsset(s.route, "kind \"map\"\n");
        s.MakeAsset(s.session, "kind \"profile\"\n");
        if (std::string(c.failAt) == "no-session-config")
            std::filesystem::remove(s.Folder(s.session) + "/config.txt");
        s.failAt = c.failAt;
        DlgUnlockRoute d(e.editor, s);
        d.OnChildEvent("CLON", 1);
        EXPECT_EQ(s.calls.size(), c.calls);
        EXPECT_EQ(s.results, 1);
        EXPECT_FALSE(d.IsClosed());
        EXPECT_TRUE(e.layers.IsKindLocked(1));
        // The world keeps its own route and session.
        EXPECT_EQ(s.routeSpec, s.route);
        EXPECT_EQ(s.sessionRoute, s.route);
        EXPECT_EQ(s.sessionSpec, s.session);
    }
}

TEST(WorldEditorRouteLock, LockingMovesTheCurrentLayerOffTheRouteAndRefusesRouteLayers)
{
    LayerTable layers;
    uint8_t id = 0;
    layers.AddLayer("a", 1, id);
    layers.AddLayer("b", 1, id);
    layers.AddLayer("s", 2, id);
    WorldEditor editor(nullptr, nullptr);
    editor.SetLayerTable(&layers);
    int32_t requests = 0;
    editor.SetUnlockRequest([&] { ++requests; });
    editor.SetActiveLayer(1);
    EXPECT_EQ(editor.GetActiveLayer(), 1);
    editor.SetActiveLayer(40); // missing: the half's first id
    EXPECT_EQ(editor.GetActiveLayer(), 0);
    EXPECT_FALSE(editor.IsLocked(true));
    editor.SetRouteLocked(true);
    EXPECT_EQ(editor.GetActiveLayer(), 128);
    editor.SetActiveLayer(1);
    EXPECT_EQ(editor.GetActiveLayer(), 128);
    // The argument says whether to ask for an unlock. False just reads the lock; true also runs
    // the callback, but only while the route is locked, as the earlier call on the unlocked route
    // added no request.
    EXPECT_TRUE(editor.IsLocked(false));
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(editor.IsLocked(true));
    EXPECT_EQ(requests, 1);
    editor.SetRouteLocked(false);
    editor.SetActiveLayer(1);
    EXPECT_EQ(editor.GetActiveLayer(), 1);
}

} // namespace unlockroutetests

#include "route/UnlockRouteOpener.h"

namespace unlockroutetests
{

TEST_F(DlgUnlockRouteTest, TheEditorOpensOneUnlockDialogAtATime)
{
    Editor e;
    Services s;
    {
        UnlockRouteOpener opener(e.editor, s);
        // The opener has hooked the unlock request, so a lock query with true opens the dialog as
        // a side effect and still returns the current state.
        EXPECT_TRUE(e.editor.IsLocked(true));
        ASSERT_NE(opener.GetOpen(), nullptr);
        EXPECT_TRUE(e.editor.IsLocked(true));
        EXPECT_EQ(opener.GetOpenings(), 1) << "a second request while one is open opens none";
        opener.GetOpen()->OnChildEvent("CNCL", 1);
        EXPECT_EQ(opener.GetOpen(), nullptr);
        EXPECT_TRUE(e.editor.IsLocked(true));
        EXPECT_EQ(opener.GetOpenings(), 2);
        opener.GetOpen()->OnChildEvent("UNLK", 1);
        EXPECT_FALSE(e.editor.IsLocked(true));
        EXPECT_EQ(opener.GetOpenings(), 2);
    }
    // The opener is destroyed by now. A request callback still pointing at it would be run by the
    // next query.
    e.editor.SetRouteLocked(true);
    EXPECT_TRUE(e.editor.IsLocked(true)) << "no opener: nothing opens, nothing breaks";
}

} // namespace unlockroutetests
