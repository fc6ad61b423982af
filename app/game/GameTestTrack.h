#pragma once

#include "DriveRun.h"
#include "GameModule.h"
#include "keymap/KeyboardMap.h"
#include "kuid/KUID.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppWorldRenderPlugins;
class DlgMenuBar;
class DlgNewTestTrackTestWindow;
class DlgSaveTestTrackTestResultsWindow;
class DlgWarningWindow;
class TestTrackSaveCourseWindow;
class TestTrackEngineEditing;
class TestTrackWorldModule;
class W2WorldState;
namespace drive {
struct DriveMeshView;
}

namespace game {

class GameToolTipWindow;

class GameTestTrackPicture;

// What a test-track launch names: the course (null: the previous test's,
// else one straight default section) and the vehicle put on it (null: the
// previous test's train, else the sample session's train).
struct GameTestTrackRequest
{
    KUID course = KUID::Null();
    KUID vehicle = KUID::Null();
};

// The test track in the game window: a world of its own (W2WorldState) with
// an empty track cell and the vehicles' part the test track runs on; the
// world's course load lays the course and spawns the consist at its start,
// and the world's test-track job makes its TestTrackWorldModule. The
// session of the options (the sample one when none is named) gives the
// train tried when nothing else names one. Esc asks the module to leave: its
// question ("$testtrack_prompt_exit") is a warning window over the picture
// until answered (its OK, Y or Enter keeps the test and closes the module,
// whose close goes to the game window as the driving module's does: the
// window replaces the world with the main menu's; its Cancel, N or Esc
// stays). What the
// load warned of is listed under the train. The module's HUD is the test
// track's (lyrTestTrackHUD): its time and graph panels are drawn over the
// picture and take the pointer, and the test's items stand in the game
// window's menu bar; the test starts paused and Space plays and pauses it.
// Every other key no window of the HUD takes (its release too) goes to the
// module's key map, bound with the driver's keys: the driver's commands act
// on the test train, its cameras and its HUD (the driver bar's key shows and
// hides the order bar).
// The module draws the course, its ground and the train on it through the
// test-track module's own camera (the external camera following the train,
// or the roaming camera; else from beside the train: GameTestTrackPicture),
// the course's length and the train's vehicles over it; without a renderer
// it shows the text alone.
//
// Made, used and dropped on the game world's thread; the test track's world
// and module live on the test track world's thread and are reached only in
// jobs there (WithModule).
class GameTestTrackModule final : public GameModule
{
public:
    // Null with the reason when the route does not load, the course has no
    // sections or no train could be made of the vehicle. The keys are the
    // driver's, which the test-track module's key map binds.
    static std::unique_ptr<GameTestTrackModule> Open(GameSessionWorld& world, const drive::DriveOptions& options,
                                                     const GameTestTrackRequest& request, std::string& error,
                                                     const std::vector<KeyboardMap::KeyBinding>& keys = {});
    ~GameTestTrackModule() override;

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    // Typed text for the HUD's window that holds the focus (a new-test row's entry, a save window's name).
    void OnChar(uint32_t codePoint) override;
    // The HUD's panels take the pointer (the seek bar, its buttons, the graph panel's).
    void OnPointer(float x, float y, uint32_t buttons) override;
    void Step(float seconds) override;
    bool Draw(GameFrame& frame) override;
    void OnResize(int32_t width, int32_t height) override;
    // The test track world's module takes the change, on that world's thread.
    void ApplySettingsChange(uint32_t flags) override;
    // A selection of the test's items in the menu bar ("NEWT", "QTEN", ...),
    // or of the HUD's own menus, handled by the HUD; a question it asks
    // (the exit's) is then shown.
    void OnMenuItem(const std::string& id);
    // The engine editor of the running test (null until "EDES" opened it);
    // the test track world's thread only (WithModule).
    TestTrackEngineEditing* GetEngineEditing() const;
    // The new-test window ("NEWT", "EDTT"; null when closed); the test track world's thread only.
    DlgNewTestTrackTestWindow* GetNewTestWindow() const;
    // The course's save-as-asset window ("SAVT") and the save-results window
    // (the graph options' "save"); null when closed; the test track world's thread only.
    TestTrackSaveCourseWindow* GetSaveCourseWindow() const;
    DlgSaveTestTrackTestResultsWindow* GetSaveResultsWindow() const;
    // The tooltip window over the HUD's windows; the test track world's thread only.
    GameToolTipWindow* GetToolTip() const;
    // Whether the picture's renderer runs (false: the text alone is shown).
    bool DrawsPicture() const { return m_drawing; }
    // The test track world's render side for its render plug-ins (null
    // without a picture); the test track world's thread only (WithModule).
    AppWorldRenderPlugins* GetRenderPlugins() const;
    // The meshes of the world's placed objects the next picture draws from
    // their mesh objects, posed as they stand (none without a picture); the
    // game world's thread.
    std::vector<drive::DriveMeshView> GetWorldMeshes() const;

    // Runs body with the world's test-track module (and the world) on the
    // drive's world thread and waits; false when the module is gone.
    bool WithModule(const std::function<void(TestTrackWorldModule&, W2WorldState&)>& body);
    // Whether the test is paused (the HUD's play toggle; the test starts paused).
    bool IsPaused() const { return m_paused; }
    // The test's clock as the HUD's time panel shows it ("mm:ss").
    const std::string& GetClockText() const { return m_clock; }
    // The module's question being shown (empty: none), and its window in the
    // HUD's window system (null when closed; the test track world's thread only).
    const std::string& GetQuestion() const { return m_question; }
    DlgWarningWindow* GetQuestionWindow() const;
    // The vehicles of the train under test, front first, as the open found them.
    const std::vector<KUID>& GetConsist() const { return m_consist; }
    // The course's length in metres.
    float GetCourseLength() const { return m_courseLength; }

    // How long the launch's default course runs, in seconds.
    static constexpr int32_t kDefaultDuration = 60;

private:
    struct Inside;
    struct WorkerTrain;
    struct Hud;
    class MenuOwner;
    explicit GameTestTrackModule(GameSessionWorld& world);
    // Runs body on the test track world's thread and waits; false when it could not be posted.
    bool OnWorld(const std::function<void()>& body);
    void Leave();
    // A press for the HUD: its window with the focus, the play toggle (Space)
    // or the exit (Esc); false when it is none of theirs.
    bool OnWindowKey(int32_t key, uint32_t modifiers);
    // Shows the module's question (its window opens); its answer given to the module.
    void Ask(const std::string& text);
    void Resolve(bool yes);

    // Its ground outlives the world whose course loads lay it.
    std::unique_ptr<GameTestTrackPicture> m_picture;
    std::unique_ptr<W2WorldState> m_world;
    // Test track world's thread only; the HUD's parts outlive the module.
    std::unique_ptr<Hud> m_hud;
    std::unique_ptr<Inside> m_inside;
    // The test's items in the game window's menu bar (game world's thread).
    std::unique_ptr<MenuOwner> m_menuOwner;
    DlgMenuBar* m_menuBar = nullptr;
    std::vector<KUID> m_consist;
    std::vector<std::string> m_warnings;
    // The module's open question (empty: none).
    std::string m_question;
    float m_courseLength = 0.0f;
    std::string m_shaderFolder;
    std::string m_clock = "00:00";
    float m_sinceClock = 0.0f;
    // What the HUD's panels last showed: drawn again when it changes.
    std::string m_shown;
    bool m_paused = true;
    uint32_t m_pointerButtons = 0;
    float m_pointerX = 0.0f, m_pointerY = 0.0f;
    std::string m_drawFailure;
    bool m_drawing = false;
    bool m_leaving = false;
    // A tooltip is shown or fading in the HUD's window system.
    bool m_toolTipShown = false;
    // The interface as the module last asked: the menu bar, and the module's own texts.
    bool m_barShown = true;
    bool m_windowShown = true;
    bool m_dirty = true;
    int32_t m_width = 1024;
    int32_t m_height = 768;
};

} // namespace game
