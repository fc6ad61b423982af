// The asset menu's in-game commands queue one launch per asset on the
// installed launcher, in the mode each names; without a launcher they are refused.

#include "list/HolvarContentCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Main thread only, as the commands run.
std::vector<std::pair<int32_t, KUID>> g_launched;

void RecordLaunch(int32_t mode, const KUID& asset)
{
    g_launched.emplace_back(mode, asset);
}

class ContentLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override { g_launched.clear(); }
    void TearDown() override { HolvarContentCommands::SetLauncher(nullptr); }
};

TEST_F(ContentLaunchTest, EachInGameCommandQueuesALaunchPerAssetInItsMode)
{
    HolvarContentCommands::SetLauncher(&RecordLaunch);
    const KUID shed(400, 101, 0), barn(400, 102, 3);
    const struct
    {
        const char* command;
        int32_t mode;
    } cases[] = {{"context-view-asset-in-game", 0},
                 {"context-edit-asset-in-planner", 1},
                 {"context-open-asset-in-driver", 2}};
    for (const auto& c : cases) {
        g_launched.clear();
        EXPECT_TRUE(HolvarContentCommands::Run(CXString(c.command), {shed, barn}, {})) << c.command;
        EXPECT_EQ(g_launched, (std::vector<std::pair<int32_t, KUID>>{{c.mode, shed}, {c.mode, barn}})) << c.command;
    }
}

TEST_F(ContentLaunchTest, WithoutALauncherTheCommandsAreRefusedAndNothingLaunches)
{
    HolvarContentCommands::SetLauncher(nullptr);
    for (const char* command : {"context-view-asset-in-game", "context-edit-asset-in-planner"})
        EXPECT_FALSE(HolvarContentCommands::Run(CXString(command), {KUID(400, 101, 0)}, {})) << command;
    EXPECT_TRUE(g_launched.empty());
}

} // namespace
