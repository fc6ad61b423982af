// The route editor in the program's game window: its keys come the way the
// program's do, from the headless window layer through the main thread's
// message loop (with the program's menu bar and its accelerators) to the game
// window's control, then to the world's interface layer and the editor.

#include "AppMessageLoop.h"
#include "EditorDriveSource.h"
#include "EditorGameModule.h"
#include "EditorTestDatabase.h"
#include "GameSessionWorld.h"
#include "GameWindowDesktop.h"
#include "GameWorldThread.h"
#include "Win32.h"
#include "Win32TestSupport.h"
#include "layers/ILayerList.h"
#include "menus/AppMenus.h"
#include "services/AppApplicationService.h"
#include "shell/CXMenu.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "textures/ServerResourceRenderClient.h"
#include "workers/CXWorkerHost.h"
#include "world/DlgEditWorldWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editorgamewindowkeystests
{

using namespace game;
using namespace std::chrono_literals;

// The application object's menu-bar commands, as they reach it.
class MenuCommands final : public CXMessageTarget
{
public:
    CXString GetName() const override { return CXString("MenuCommands"); }
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        commands.push_back(std::string(message.Name().View()));
        result = CXResultOK;
    }
    std::vector<std::string> commands;
};

// The program's accelerators: its menu bar's, translated before dispatch.
class ProgramAccelerators final : public AppApplicationService
{
public:
    bool TranslateAccelerator(MSG& message) override { return CXMenuTranslateAccelerator(message); }
};

class EditorInTheGameWindow : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        ASSERT_TRUE(editortest::SampleInstalled());
        RegisterLayerListLayoutElements();
        ResourceRenderClient::Install(&textures);
        AppApplicationService::Install(&accelerators);
    }
    void TearDown() override
    {
        AppApplicationService::Install(nullptr);
        ResourceRenderClient::Install(nullptr);
        Win32Test::TearDown();
    }

    // Turns of the program's message loop until done() holds or the limit passes.
    static bool LoopUntil(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        UINT_PTR timer = 0;
        MSG last{};
        bool held = done();
        while (!held && std::chrono::steady_clock::now() < end) {
            AppMessageLoopTurn(timer, last);
            held = done();
        }
        if (timer)
            KillTimer(nullptr, timer);
        return held;
    }

    ServerResourceRenderClient textures;
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_SOURCE_DIR "/data"};
    ProgramAccelerators accelerators;
    MenuCommands commands;
};

// Ctrl+W is also the menu bar's Close Window; typed into the game window (no
// bar of its own) it is the editor's, and opens the edit world window.
TEST_F(EditorInTheGameWindow, CtrlWTypedIntoTheGameWindowOpensTheEditWorldWindowNotTheMenuBarsCloseWindow)
{
    const AppMenuList menus = AppBuildApplicationMenus(&commands, false, {});
    drive::DriveOptions options;
    options.route = KUID::Null();
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    EditorDriveSource source(options);
    int closed = 0;
    {
        GameWindowDesktop platform(source, [](const std::string& key) { return key; }, [&closed] { ++closed; });
        UIWindowHolvarGame game(platform);
        platform.Attach(game);
        game.Open();
        platform.SetVisible(true);
        ASSERT_EQ(GetFocus(), platform.GetControl());
        ASSERT_TRUE(game.CreateWorld());
        auto world = std::static_pointer_cast<GameSessionWorld>(game.GetWorld());
        world->Post([](GameWorld& w) { w.LoadPlannerUserInterface(false); });
        const auto editWorldWindow = [&] {
            bool open = false;
            gametest::OnWorld(*world, [&](GameSessionWorld& w) {
                auto* editor = dynamic_cast<EditorGameModule*>(w.GetModule());
                open = editor && dynamic_cast<DlgEditWorldWindow*>(editor->GetEditWorldWindow());
            });
            return open;
        };
        const auto editing = [&] {
            bool started = false;
            gametest::OnWorld(*world,
                              [&](GameSessionWorld& w) { started = dynamic_cast<EditorGameModule*>(w.GetModule()); });
            return started;
        };
        ASSERT_TRUE(LoopUntil([&] { return platform.GetShownFrames() > 0 && editing(); }, 60s));
        EXPECT_FALSE(editWorldWindow());

        driver_->PressKey(VK_CONTROL);
        driver_->TypeKey('W');
        EXPECT_TRUE(LoopUntil(editWorldWindow, 20s)) << "Ctrl+W in the game window opened no edit world window";
        EXPECT_EQ(commands.commands, std::vector<std::string>{}) << "the menu bar took the editor's key";
        driver_->ReleaseKey(VK_CONTROL);
        win32test::Pump();

        PostMessageW(platform.GetNativeWindow(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return closed > 0; }, std::chrono::seconds(30), 16));
        win32test::Pump();
    }
    EXPECT_EQ(closed, 1);
    CXWorkerHost::Shutdown();
}

} // namespace editorgamewindowkeystests
