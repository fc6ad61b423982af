/*
 * Tests the menu host's answers about assets, and its dialogs and commands, against installed
 * sample content. The suite installs that content once, and each test then gets a new world with a
 * host built on it. The later tests reach a host through AppGameplayMenus instead, which takes the
 * services that decide where commands go and which window system dialogs use. No test supplies a
 * real window system, so the dialog calls are checked for opening nothing.
 */
#include "AppGameplayMenuHost.h"
#include "AppGameplayMenus.h"
#include "SampleContentDatabase.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindSpecFactories.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace appgameplaymenuhosttests {

const KUID kSampleRoute(-1, 990011, 127);
const KUID kSampleSession(-1, 990012, 127);
const KUID kNotInstalled(424242, 17, 0);
const KUID kSampleMenu(-1, 990065, 127);

class AppGameplayMenuHostTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The result is only stored here. SetUp asserts it, so a failed install is reported by
        // each test that needs the content.
        s_ready = vosktest::SampleContentInstalled([](SpecsManager& m) {
            RegisterMapKindSpecFactories(m);
            RegisterSpecFactories(m);
        });
        // Runs after the install, so that spec lookups made earlier in the program do not carry
        // over into these tests.
        KOBInvalidateSpecResolution();
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test uses a null world or
        // host.
        ASSERT_TRUE(s_ready);
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("MenuHostWorld"));
        host = std::make_unique<AppGameplayMenuHost>(*world);
    }

    static bool s_ready;
    std::unique_ptr<W2WorldState> world;
    // Declared after the world because members are destroyed in reverse order: the host, built on
    // a reference to the world, goes first.
    std::unique_ptr<AppGameplayMenuHost> host;
};

bool AppGameplayMenuHostTest::s_ready = false;

TEST_F(AppGameplayMenuHostTest, AssetsAreToldApartByTheirSpecs)
{
    // One row holds the answers expected for one asset. No row expects a menu; the positive case
    // for IsMenu is in the test of the installed menu entries.
    struct Case
    {
        KUID kuid;
        bool route, session, saved, menu;
    };
    // The route's row expects true from IsRoute and false from the other three. The last two rows,
    // an asset that is not installed and a default KUID, must match no kind.
    const Case cases[] = {
        {kSampleRoute, true, false, false, false},
        {kSampleSession, false, true, false, false},
        {kNotInstalled, false, false, false, false},
        {KUID(), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kuid.ToString().TextOrEmpty());
        EXPECT_EQ(host->IsRoute(c.kuid), c.route);
        EXPECT_EQ(host->IsSession(c.kuid, true), c.session);
        EXPECT_EQ(host->IsSavedGame(c.kuid, true), c.saved);
        EXPECT_EQ(host->IsMenu(c.kuid), c.menu);
    }
}

TEST_F(AppGameplayMenuHostTest, TheDatabaseGivesNamesRecordsAndASessionsRestriction)
{
    bool builtIn = true;
    EXPECT_TRUE(host->GetAssetInfo(kSampleRoute, builtIn));
    EXPECT_FALSE(host->GetAssetInfo(kNotInstalled, builtIn));
    EXPECT_EQ(host->GetAssetName(kSampleRoute), "Sample Route");
    EXPECT_EQ(host->GetAssetName(kSampleSession), "Sample Session");

    std::string unmet;
    EXPECT_FALSE(host->GetUnmetPrerequisites(kSampleSession, unmet));
    EXPECT_FALSE(host->GetUnmetPrerequisites(kSampleRoute, unmet));
    KUIDSet unknown, notLocal, changed;
    // Not a saved game: nothing to read.
    EXPECT_FALSE(host->CheckSavedGameDependencies(kSampleSession, unknown, notLocal, changed));

    // The session's list holds the session and the route it runs on.
    std::unique_ptr<GSOSessionAssets> assets = host->BuildSessionAssets(kSampleSession);
    // Fatal, because the lines below dereference the list.
    ASSERT_NE(assets, nullptr);
    EXPECT_TRUE(assets->GetKUIDs().Contains(kSampleRoute));
    EXPECT_FALSE(assets->HasMissingAssets());
}

TEST_F(AppGameplayMenuHostTest, ARoutesDependentSessionsAreOnlyLocalOnesThatCanGo)
{
    bool routeBuiltIn = false, sessionBuiltIn = false;
    ASSERT_TRUE(host->GetAssetInfo(kSampleRoute, routeBuiltIn));
    // Fatal, because the expectation below is derived from this flag; after a failed lookup it
    // could not be relied on.
    ASSERT_TRUE(host->GetAssetInfo(kSampleSession, sessionBuiltIn));
    const std::vector<KUID> dependents = host->FindDependentSessions(kSampleRoute);
    // The expected value follows the installation: if the session is built in, sessionBuiltIn is
    // true and the session must not be listed; if it is local, it must be.
    const bool listed = std::find(dependents.begin(), dependents.end(), kSampleSession) != dependents.end();
    // A built-in session is never deleted with its route.
    EXPECT_EQ(listed, !sessionBuiltIn);
    EXPECT_TRUE(host->FindDependentSessions(kNotInstalled).empty());
    // Nothing depends on the session.
    for (const KUID& dependent : host->FindDependentSessions(kSampleSession))
        ADD_FAILURE() << "depends on the session: " << dependent.ToString().TextOrEmpty();
}

TEST_F(AppGameplayMenuHostTest, WithoutWindowsNothingOpensAndNoCallbackRuns)
{
    bool ran = false;
    // A return of 0 means no dialog was opened. The three callbacks share one flag, so a single
    // check at the end covers them all.
    EXPECT_EQ(host->ShowWarning("text", 0, [&](bool) { ran = true; }), 0u);
    EXPECT_EQ(host->ShowAssetPrompt("text", KUIDSet{kSampleRoute}, KUID(), [&] { ran = true; }), 0u);
    EXPECT_EQ(host->ShowDownload(KUIDSet{kSampleRoute}, [&] { ran = true; }), 0u);
    // No call above returned this id. Closing it must do no harm and run no callback, which is why
    // the flag is checked afterwards.
    host->CloseDialog(1);
    EXPECT_FALSE(ran);
}

TEST_F(AppGameplayMenuHostTest, OnlyTheInstalledGameplayMenuAssetsAreEntries)
{
    // The whole list is compared, so the installed route and session would fail the test if they
    // were listed too.
    const std::vector<KUID> menus = AppGameplayMenus::FindInstalled();
    EXPECT_EQ(menus, std::vector<KUID>{kSampleMenu});
    AppGameplayMenus entries({});
    EXPECT_EQ(entries.GetName(kSampleMenu), "Sample Menu");
    EXPECT_TRUE(entries.GetHost().IsMenu(kSampleMenu));
    EXPECT_FALSE(entries.GetHost().IsMenu(kSampleSession));
    // No gameplay menu, no entry.
    for (const KUID& other : {kSampleSession, kSampleRoute, KUID()})
        EXPECT_EQ(entries.Create(other), nullptr);
}

TEST_F(AppGameplayMenuHostTest, CommandsGoWhereTheServicesSayAndDialogsNeedAWindowSystem)
{
    std::vector<GSOMenuCommand> posted;
    AppGameplayMenuHost::Services services;
    // Records the command before answering, and refuses only LoadRoute, so the test can tell that
    // PostCommand returns the service's own answer.
    services.post = [&](const GSOMenuCommand& command) {
        posted.push_back(command);
        return command.kind != GSOMenuCommand::Kind::LoadRoute;
    };
    // Here the service exists but yields null, unlike the fixture's host, which is given no
    // services.
    services.windows = [] { return static_cast<UIWindowSystem*>(nullptr); };
    AppGameplayMenus entries(std::move(services));
    const GSOMenuCommand drive{GSOMenuCommand::Kind::LoadSession, kSampleSession};
    const GSOMenuCommand route{GSOMenuCommand::Kind::LoadRoute, kSampleRoute};
    EXPECT_TRUE(entries.GetHost().PostCommand(drive));
    EXPECT_FALSE(entries.GetHost().PostCommand(route));
    // The refused route command is in the list as well, after the session command, in the order
    // posted.
    EXPECT_EQ(posted, (std::vector<GSOMenuCommand>{drive, route}));
    bool ran = false;
    EXPECT_EQ(entries.GetHost().ShowWarning("text", 0, [&](bool) { ran = true; }), 0u);
    EXPECT_FALSE(ran);
    // Without services nothing is posted.
    AppGameplayMenus bare({});
    EXPECT_FALSE(bare.GetHost().PostCommand(drive));
}

} // namespace appgameplaymenuhosttests
