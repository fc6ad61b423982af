#pragma once

#include "DriveRenderer.h"
#include "GameModule.h"
#include "GameScreenshots.h"
#include "keymap/KeyboardMap.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DialogRect;
class DlgProperties;
class DrivingScreenshotMenu;
class ScreenshotUploadNotice;
namespace game {
class GameDrivingDialogs;
class GameDrivingWindows;
}
class AppWorldRenderPlugins;
class EditorWorldMarkers;
namespace drive {
class PlacedMeshObjects;
}
class EditorRouteSession;
class EditorScriptExceptions;
struct EditorHelpPopups;
class PlannerCameraControl;

// The route editor in the game window: the composition root's session
// (EditorRouteSession: the "Planner" world on its own thread, the editor
// module and its tools) on a route, seen through the editor's free camera
// (PlannerCameraControl over the edited ground) and drawn as the drive is
// drawn (DriveRenderer over the edited world's ground, track and objects),
// with the compass at the camera's focus and the markers of the track's
// points round it (EditorWorldMarkers) while the editor shows them.
//
// Keys: the arrows drive the camera in the user's compass style (Shift the
// other style), Page Up and Page Down zoom; R, F, G, W, D, Q, X and M choose
// the raise, lower, level, water, dry, flood, delete and move tools, O and T
// the object place and texture paint tools (their asset is the one chosen in
// the asset search panel, which A opens and closes), H the flatten tool (the
// ground laid to the track nearest the pointer), V the trackside place tool
// (the trackside tab's asset on the track nearest the pointer); Ctrl+Z undoes, Ctrl+Y redoes; Ctrl+S opens the
// route save dialog in the world's window system (its thumbnail is the
// last picture, when the route has none); P opens the properties of the
// object nearest the ground under the pointer, L the new-layer window and
// Shift+L the layer panel, I the route's properties, Ctrl+M merges another
// route (the route chooser, then the merge window), Ctrl+F find object (objects on hidden layers are neither drawn nor
// picked), S the session's rules; the
// digits go to the route's camera bookmarks and Ctrl with a digit sets one
// (the ground keeps them and writes them with each save); Escape
// leaves for the main menu ("close-holvar-interface-module"), at once when
// nothing changed, else after a second Escape. The left button below the
// menu bar presses, drags and releases the chosen tool on the ground under
// the pointer, unless it was pressed on an in-game window. A frame is drawn
// when the view or the route changed.
//
// The tool tabs' window shows the tabs and their tools for the pointer.
//
// The menu bar's screenshot button drops the screenshot menu (Capture,
// Review, Settings; DrivingScreenshotMenu, the drive's, over the editor's
// windows as the drive's dialogs); the installation's
// "Interface/EditorKeys.txt" binds keys to the same actions. A capture takes
// the next drawn picture, before the marked area and the windows go over
// it (GameScreenshots), tagged with the route's name and "editor".
//
// Threads: made, used and dropped on the game world's thread; the camera and
// every part of the edited world are touched only in the session's jobs.
class EditorGameModule final : public game::GameModule
{
public:
    // The editor's first view, unless the route's bookmark file holds one:
    // this far from the ground's start position (the farthest the camera
    // keeps its pitch), pitched this far from looking straight down (radians).
    static constexpr float kStartDistance = 300.0f, kStartPitch = 1.0f;
    // The input context the edited world's control sets hear its keys in ("planner").
    static constexpr uint32_t kPlannerContext = 2;

    // Null with the reason when the route (or session) does not load or the
    // renderer does not start.
    static std::unique_ptr<EditorGameModule> Open(game::GameSessionWorld& world, const KUID& route,
                                                  const KUID& session, const std::string& shaderFolder, int32_t width,
                                                  int32_t height, std::string& error);
    // A new route instead (EditorRouteSession::OpenNew), its new-route
    // window open for its name; Ctrl+S saves it as a new route asset.
    static std::unique_ptr<EditorGameModule> OpenNew(game::GameSessionWorld& world, const std::string& shaderFolder,
                                                     int32_t width, int32_t height, std::string& error);
    ~EditorGameModule() override;

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    void Step(float seconds) override;
    void OnWheel(float notches) override;
    void OnPointer(float x, float y, uint32_t buttons) override;
    bool Draw(game::GameFrame& frame) override;
    void OnResize(int32_t width, int32_t height) override;
    // A settings change goes to the edited world's thread, where the world
    // hands it to its interface module, the route editor (Planner).
    void ApplySettingsChange(uint32_t flags) override;
    // The edited world, on its thread (the settings window's library pages).
    bool WithWorldState(const std::function<void(W2WorldState&)>& body) override;

    EditorRouteSession& GetSession() { return *m_session; }
    // Its pictures are drawn on a render server it started (none ran).
    bool DrawsOnItsOwnServer() const { return m_renderer.DrawsOnItsOwnServer(); }
    // The picture's camera as the last step left it.
    const drive::DriveView& GetView() const { return m_view; }
    // The ground under the window's pixel seen from the current view; false
    // when the ray meets no ground within the view's reach. Game world thread.
    bool PickGround(float x, float y, WorldCoordinate& at);
    // Where a point of the world stands in the picture drawn from the current
    // view (PickGround turned round); false behind the eye.
    bool ProjectToPicture(const WorldCoordinate& at, float& x, float& y) const;
    // Whether an open in-game window lies under the window's pixel (a press
    // there is the window's, not the tool's).
    bool IsOverWindow(float x, float y);
    // Whether the next Escape leaves although the route changed.
    bool IsLeaveAsked() const { return m_leaveAsked; }
    const std::string& GetDrawFailure() const { return m_drawFailure; }
    // The save dialog's window while it is open (null otherwise).
    DialogRect* GetSaveWindow() const { return m_saveWindow; }
    // Opens the save dialog's window; false when one is open or the editor
    // offers none.
    bool OpenSave();
    // The properties window of what lies nearest the point: a placed object
    // (within 20 m), a track vertex or a track stretch (within 4 m); false
    // with the reason in the notice when nothing is there.
    bool OpenProperties(const WorldCoordinate& at);
    // P: the properties window of the track vertex whose point the picture
    // shows within kVertexPickPixels of the window's pixel (the nearest);
    // false, opening nothing, when none is that close.
    static constexpr float kVertexPickPixels = 8.0f;
    bool OpenVertexPropertiesAt(float x, float y);
    // The properties dialog's question (a name another object holds) in a
    // message box: its first button applies the dialog's changes.
    void AskPropertiesQuestion(const std::string& text, int32_t flags, std::function<void()> confirm);
    DialogRect* GetPropertiesWindow() const { return m_propertiesWindow; }
    // The new-layer window (false when the editor offers none).
    bool OpenAddLayer();
    DialogRect* GetAddLayerWindow() const { return m_addLayerWindow; }
    // Opens the asset search panel in search mode, or closes the open one.
    bool ToggleSearchPanel();
    // The editor's named commands the search panel may run, by name (the
    // search toggle "com_menu_search_panel"): asked for on the edited world's
    // thread, they run on this module's at its next step.
    static const std::vector<std::string>& EditorCommandNames();
    DialogRect* GetSearchWindow() const { return m_searchWindow; }
    // The find-object window (false when the editor offers none); a chosen
    // object brings the camera to look at it, cancel puts it back.
    bool OpenFindObject();
    DialogRect* GetFindWindow() const { return m_findWindow; }
    // The tool tabs' window, opened with the editor (null when the game
    // window has no interface layer).
    DialogRect* GetToolTabsWindow() const { return m_tabsWindow; }
    // The open route's properties window (false when the editor offers none);
    // on a new route not yet saved, the new-route window.
    bool OpenRouteProperties();
    DialogRect* GetRoutePropertiesWindow() const { return m_routeWindow; }
    // The unlock question's window, opened at the step after a change
    // touched the locked route (null when none is open).
    DialogRect* GetUnlockWindow() const { return m_unlockWindow; }
    // The layer panel's window (false when the editor offers none).
    bool OpenLayerPanel();
    DialogRect* GetLayerPanelWindow() const { return m_layerPanelWindow; }
    // Ctrl+M: the route chooser's window (false when the route is locked, and
    // then the unlock question is asked, or one is open); a route it accepts
    // opens the merge window at the next step, over a world holding that
    // route, and a confirmed merge joins it to the edited route.
    bool OpenMerge();
    DialogRect* GetRouteChooserWindow() const { return m_chooserWindow; }
    DialogRect* GetMergeWindow() const { return m_mergeWindow; }
    // The prompt for the layer that takes a deleted layer's contents, opened
    // at the step after the layer panel's delete question chose to merge.
    DialogRect* GetMergeLayerPrompt() const { return m_mergeLayerPrompt; }
    // Ctrl+E: the replace window (false when the editor offers none), as the
    // replace-texture command preloads it: with a texture chosen for the paint
    // tab, that texture for the one under the pointer in the section there.
    bool OpenReplace();
    // Ctrl+D: asks "$plnr_warn_delete_missing_assets"; a yes runs the
    // session's delete-missing-assets command.
    void AskDeleteMissingAssets();
    DialogRect* GetReplaceWindow() const { return m_replaceWindow; }
    // S: the session rules window over the edited session's name,
    // description and rules (false when the editor offers none); an open
    // one is brought back as it is.
    bool OpenSessionRules();
    DialogRect* GetSessionRulesWindow() const { return m_rulesWindow; }
    // The origin window over the route's geographic origin (false when the
    // editor offers none); an open one is closed (cancelled) first.
    bool OpenOrigin();
    DialogRect* GetOriginWindow() const { return m_originWindow; }
    // Ctrl+W: the edit world window (false when the editor offers none); an
    // open one is brought back as it is. Its origin button opens the origin
    // window, and its colour reset asks in a message box, at the next step.
    bool OpenEditWorld();
    DialogRect* GetEditWorldWindow() const { return m_editWorldWindow; }
    // The editor's screenshot capture, and its menu (null without an
    // interface layer).
    game::GameScreenshots& GetScreenshots() { return m_screenshots; }
    DrivingScreenshotMenu* GetScreenshotMenu() const { return m_screenshotMenu.get(); }
    // Hears the uploads' results and says when they have all finished (null
    // without an interface layer).
    ScreenshotUploadNotice* GetUploadNotice() const { return m_uploadNotice.get(); }
    // The edited world's script exceptions: the notice's icon and their dialog.
    EditorScriptExceptions* GetScriptExceptions() const { return m_exceptions.get(); }
    // The key actions bound to keys (read from the installation at start).
    const std::vector<KeyboardMap::KeyBinding>& GetKeyBindings() const { return m_keys; }
    // The compass and spline-point markers the frame joins (edited world's
    // thread; null before the editor started).
    EditorWorldMarkers* GetMarkers() const { return m_markers.get(); }
    // The edited world's render side for its render plug-ins, drawing into
    // the markers' scene (edited world's thread; null while it has none).
    AppWorldRenderPlugins* GetRenderPlugins() const { return m_renderPlugins.get(); }
    // The mesh objects of the edited world's placed objects (its thread's).
    drive::PlacedMeshObjects* GetWorldMeshObjects() const { return m_meshObjects.get(); }
    // The placed objects the next picture draws (none on hidden layers).
    std::vector<drive::DriveSceneryView> GetScenery() const;
    // The meshes of placed objects the next picture draws from their mesh
    // objects (none on hidden layers), posed as they stand now.
    std::vector<drive::DriveMeshView> GetWorldMeshes() const;
    // The placed objects' live particles the picture paints; the game world's thread.
    std::vector<drive::DriveParticleView> GetSceneryParticles() const;
    // The picture a saved route's thumbnail is taken from.
    const drive::DrivePicture& GetThumbnailPicture() const { return m_lastPicture; }
    // The line shown under the picture after the last save (empty before one).
    const std::string& GetNotice() const { return m_notice; }

private:
    class Scene;
    class CameraWorld;
    class Bookmarks;
    class FindCamera;

    EditorGameModule(game::GameSessionWorld& world, int32_t width, int32_t height);
    bool Start(const KUID& route, const KUID& session, const std::string& shaderFolder, std::string& error);
    // The key actions the installation's key file binds (none without it).
    static std::vector<KeyboardMap::KeyBinding> ReadKeyBindings(const std::string& dataFolder);
    // A key bound to a key action: acted on (the capture on release, the
    // others on press) and true; false for any other key.
    bool OnKeyAction(int32_t key, bool down, uint32_t modifiers);
    void WantScreenshot();
    // The marked area's edges as dots over the picture, along the ground.
    void MarkSelectedArea(game::GameFrame& frame) const;
    // The edited world's view set as the active module sets it: its focus
    // at the camera's eye, its camera orientation the picture's, its editor
    // focus (the view target, from which its frames cull their reach) the
    // point looked at, its screen and projection the picture's; so rays,
    // projections, track picks and the ground's detail start at the eye.
    static void AimWorldView(W2WorldState& world, const drive::DriveView& view, int32_t width, int32_t height);
    // A tool by tab and id chosen for the left button.
    void Choose(int32_t tab, int32_t id);
    void Leave();
    bool IsModified();
    // The layer panel shows the layer table as it now stands.
    void RefreshLayerPanel();
    // After the route chooser accepted, the merge window; after the merge
    // window closed, its dialog and world go.
    void FollowMerge();
    // What the edit world dialog asked for since the last step: the origin
    // window, the reset question.
    void FollowEditWorld();
    // The properties window over the dialog just opened; without one, the
    // reason becomes the notice.
    bool ShowPropertiesWindow(DlgProperties* dialog, const std::string& error);
    void ShowWaitingHelpPopups();
    // After the delete question chose to merge a layer, the prompt for its target.
    void FollowMergeIntoLayer();
    // Runs a dialog window's calls in the edited world's jobs, while the session lives.
    std::function<void(const std::function<void()>&)> WindowRunner() const;

    std::unique_ptr<EditorRouteSession> m_session;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<CameraWorld> m_cameraWorld;
    std::unique_ptr<PlannerCameraControl> m_camera;
    // The compass and spline-point markers (edited world's thread).
    std::unique_ptr<EditorWorldMarkers> m_markers;
    // The placed objects' mesh objects, which the picture draws (edited
    // world's thread; before the world's object list goes).
    std::unique_ptr<drive::PlacedMeshObjects> m_meshObjects;
    // Goes before the markers, whose scene it draws into.
    std::unique_ptr<AppWorldRenderPlugins> m_renderPlugins;
    std::unique_ptr<Bookmarks> m_bookmarks;
    std::unique_ptr<FindCamera> m_findCamera;
    drive::DriveRenderer m_renderer;
    drive::DriveView m_view;
    // The camera's input and button words (the world's jobs read them).
    uint32_t m_input = 0;
    uint32_t m_buttons = 0;
    bool m_toolHeld = false;
    bool m_dirty = true;
    // Whether the last step showed the markers (a change draws a frame).
    bool m_markersShown = true;
    bool m_leaveAsked = false;
    // Opened on a new route (OpenNew).
    bool m_new = false;
    int32_t m_width = 1024, m_height = 768;
    std::string m_drawFailure;
    std::string m_shaderFolder;
    // The last picture drawn (without the markers while a window that takes a
    // thumbnail is open): the route's thumbnail when it is saved.
    drive::DrivePicture m_lastPicture;
    // Owned by the window system; cleared when it closes.
    DialogRect* m_saveWindow = nullptr;
    DialogRect* m_propertiesWindow = nullptr;
    DialogRect* m_addLayerWindow = nullptr;
    DialogRect* m_layerPanelWindow = nullptr;
    DialogRect* m_searchWindow = nullptr;
    DialogRect* m_unlockWindow = nullptr;
    DialogRect* m_routeWindow = nullptr;
    DialogRect* m_tabsWindow = nullptr;
    DialogRect* m_findWindow = nullptr;
    DialogRect* m_chooserWindow = nullptr;
    DialogRect* m_mergeWindow = nullptr;
    DialogRect* m_mergeLayerPrompt = nullptr;
    DialogRect* m_replaceWindow = nullptr;
    DialogRect* m_rulesWindow = nullptr;
    DialogRect* m_originWindow = nullptr;
    DialogRect* m_editWorldWindow = nullptr;
    // The new-layer window was open at the last step (the panel reads the
    // layers again when it closes).
    bool m_addLayerWasOpen = false;
    // Where the pointer was last over the picture.
    float m_pointerX = -1.0f, m_pointerY = -1.0f;
    // What the save window's calls reach; gone with the module.
    std::shared_ptr<EditorRouteSession*> m_runTarget;
    // Named commands asked for on the edited world's thread, run at the next step.
    void QueueEditorCommand(const std::string& name);
    void RunQueuedEditorCommands();
    std::mutex m_commandLock;
    std::vector<std::string> m_queuedCommands;
    bool m_saving = false;
    std::string m_notice;
    // The route's name, for the screenshots' tags.
    std::string m_routeName;
    std::vector<KeyboardMap::KeyBinding> m_keys;
    game::GameScreenshots m_screenshots;
    // The bar's screenshot button and its menu, over the windows as the
    // drive's dialogs (null without an interface layer); the menu goes
    // first, the windows last.
    std::unique_ptr<game::GameDrivingWindows> m_windows;
    std::unique_ptr<game::GameDrivingDialogs> m_dialogs;
    std::unique_ptr<DrivingScreenshotMenu> m_screenshotMenu;
    std::unique_ptr<ScreenshotUploadNotice> m_uploadNotice;
    std::unique_ptr<EditorScriptExceptions> m_exceptions;
    // The edited world's scripts' help pop-ups, waiting for the next step.
    std::shared_ptr<EditorHelpPopups> m_helpPopups;
};
