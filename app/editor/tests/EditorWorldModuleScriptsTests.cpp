#include "EditorRouteSession.h"

#include "AppWorldScripts.h"
#include "EditorTestDatabase.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "module/Planner.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace editorworldmodulescripts {

using editortest::kSampleRoute;
using editortest::SampleInstalled;

// A script of the edited world: which module it sees, and the editor's tabs
// it enables and disables.
const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"editorprobe.gs", R"(
include "world.gs"
game class EditorProbe isclass GameObject {
  public int Module() { return World.GetCurrentModule(); }
  public bool Enable(int bits, bool enabled) { return World.SetWorldEditModeEnabled(bits, enabled); }
  public void Cancel() { World.CancelCurrentEditingMode(); }
};
)"},
});

class EditorWorldModuleScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        s_scripts = new vosktest::ScriptLibraries("editor-modules", kSources, worldscripttest::Installed(),
                                                  worldscripttest::CompileOrder({"editorprobe"}));
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(SampleInstalled());
        m_probe.cls = vosktest::ScriptLibraries::Find("editorprobe.gsl", "EditorProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }
    bool Enable(uint32_t bits, bool on)
    {
        bool result = false;
        EXPECT_TRUE(m_probe.Run("$bool@EditorProbe::Enable(int,bool)", &result, int(bits), int(on)));
        return result;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* EditorWorldModuleScripts::s_scripts = nullptr;

// The route editor's Planner is its world's interface module and editor
// module: the world's scripts see the editor running (module 1), their
// edit-mode requests set the Planner's tabs, and cancelling the editing
// mode leaves it on tab 0. Once the session ends the world knows no editor.
TEST_F(EditorWorldModuleScripts, TheRouteEditorsScriptsSeeItsPlannerAsTheWorldsEditorModule)
{
    struct Case
    {
        uint32_t bits;
        bool on;
        bool reported;
        uint32_t mask; // the Planner's permitted tabs afterwards
    };
    // A script's bit n is tab n + 1; 10 = 8 + 2, the bits of modes 2 and 4.
    const Case cases[] = {
        {0xFFFu, false, true, 0x001u},
        {10u, true, true, 0x015u},
        {2u, false, true, 0x011u},
        {0x1000u, true, false, 0x011u},
    };
    auto session = std::make_unique<EditorRouteSession>();
    std::string error;
    ASSERT_TRUE(session->Open(kSampleRoute, KUID::Null(), error)) << error;
    W2WorldState* world = session->GetWorld();
    Planner* planner = session->GetEditor();
    ASSERT_NE(planner, nullptr);
    int32_t module = -1;
    std::vector<bool> reported;
    std::vector<uint32_t> masks;
    int32_t modeBefore = -1, modeAfter = -1;
    ASSERT_TRUE(session->Run([&] {
        EXPECT_EQ(world->GetInterfaceModule(), planner);
        EXPECT_EQ(world->GetEditorModule(), planner);
        EXPECT_EQ(world->GetDriverModule(), nullptr);
        if (!m_probe.Start(*world))
            return ADD_FAILURE() << "the probe did not start";
        module = m_probe.Int("$int@EditorProbe::Module()");
        for (const Case& c : cases) {
            reported.push_back(Enable(c.bits, c.on));
            masks.push_back(planner->GetEditorModeMask() & ((1u << WorldEditor::kTabCount) - 1u));
        }
        Enable(0xFFFu, true);
        planner->SetMode(4, false);
        modeBefore = planner->GetMode();
        EXPECT_TRUE(m_probe.Run("$void@EditorProbe::Cancel()"));
        modeAfter = planner->GetMode();
        m_probe.Stop();
        m_probe.object.reset();
    }));
    EXPECT_EQ(module, 1) << "the editor module runs";
    ASSERT_EQ(reported.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reported[i], cases[i].reported) << i;
        EXPECT_EQ(masks[i], cases[i].mask) << i;
    }
    EXPECT_EQ(modeBefore, 4);
    EXPECT_EQ(modeAfter, 0);
    session.reset();
}

} // namespace editorworldmodulescripts
