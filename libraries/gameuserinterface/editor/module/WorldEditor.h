#pragma once

#include "module/ModuleClosePoster.h"
#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUID.h"
#include "modules/HolvarInterfaceModule.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

class LayerTable;
class lyrWorldEditor;

// The editor tool of a mode tab as the module's frame drives it.
class WorldEditorTool
{
public:
    virtual ~WorldEditorTool() = default;
    virtual int32_t GetID() const = 0;
    virtual void Update(float dt) = 0;
    virtual void Press() = 0;
    virtual void Drag() = 0;
    virtual void Release() = 0;
};

// The route editor's module base: which editor mode tab is current (0 is none,
// driving), which tabs the module permits (the editor-mode mask), the tool of
// each tab and the GUI layer the tabs live in. The driving module permits no
// tab; the test track permits some. Only the state the driving and test-track
// modules use is here; the editor's own tools and dialogs build on it.
//
// Closing: with a poster (a module run through the seams of its own world
// interfaces) the close message goes through it, once; otherwise through the
// world's owner window as the interface module base does it.
class WorldEditor : public HolvarInterfaceModule
{
public:
    static constexpr int32_t kTabCount = 13;

    WorldEditor(W2WorldState* world, ModuleClosePoster::Poster poster)
        : HolvarInterfaceModule(world), m_close(std::move(poster))
    {
    }

    virtual void Update(float /*dt*/) {}
    // The application asks to close: the default closes the window.
    virtual void OnCloseRequest() { CloseModule("close-window"); }
    void OnCloseWindow() override { OnCloseRequest(); }
    virtual void OnChangeNotification(uint32_t /*flags*/) {}
    void OnSettingsChanged(uint32_t flags) override { OnChangeNotification(flags); }
    virtual bool GetShowDriverStats() const { return false; }

    // True when this call sent the close message.
    bool CloseModule(const std::string& argument);
    bool IsClosing() const { return m_close.IsPosted() || IsCloseRequested(); }

    // Named flags; ClearFlags clears them all.
    void SetFlag(const std::string& name, bool on);
    bool TestFlag(const std::string& name) const { return m_flags.count(name) != 0; }
    void ClearFlags() { m_flags.clear(); }

    virtual bool IsModeAllowed(int32_t mode) const;
    // Changes the current tab; false when refused or unchanged.
    bool SetMode(int32_t mode, bool notify) override;
    int32_t GetMode() const { return m_mode; }
    bool IsEditorModeActive() const { return m_mode != 0; }

    uint32_t GetEditorModeMask() const { return m_modeMask; }
    void SetEditorModeMask(uint32_t mask) { m_modeMask = mask; }

    // The tool of a tab (-1: the current tab), null when none is selected.
    WorldEditorTool* GetActiveTool(int32_t tab) const;
    int32_t GetActiveToolID(int32_t tab) const;
    void SetTool(int32_t tab, WorldEditorTool* tool);
    // The tools a tab offers, by their ids (the module does not own them;
    // a second tool of the same id replaces the first).
    void AddTool(int32_t tab, WorldEditorTool* tool);
    // The tab becomes current and its tool of the id the active one; false
    // (nothing changed) for a tab the module does not permit or an id the
    // tab does not offer.
    bool SelectTool(int32_t tab, int32_t id);
    // The asset a tab's tools place (the null KUID when none); -1: the current tab.
    void SetTabAsset(int32_t tab, const KUID& kuid);
    KUID GetTabAsset(int32_t tab) const;

    // The point of the ground under the pointer in the editor's 3-D view (the
    // view's pick sets it); false while the pointer is over no ground.
    void SetPointerTarget(const WorldCoordinate& at) { m_pointer = at, m_hasPointer = true; }
    void ClearPointerTarget() { m_hasPointer = false; }
    bool GetPointerTarget(WorldCoordinate& at) const
    {
        if (m_hasPointer)
            at = m_pointer;
        return m_hasPointer;
    }
    // The 3-D view's button over the ground: the pointer target moves there
    // and the current tab's tool is pressed, dragged or released. False when
    // no tool is active (driving, or a tab without a chosen tool).
    bool PressTool(const WorldCoordinate& at);
    bool DragTool(const WorldCoordinate& at);
    bool ReleaseTool();

    // The area the area-selection tool marked: a box over the ground, its
    // heights unbounded; empty when none. Clearing a marked area runs the
    // watcher (the replace dialog's area button lets go).
    void SetSelectedArea(const WorldBox& area) { m_area = area; }
    void ClearSelectedArea();
    const WorldBox& GetSelectedArea() const { return m_area; }
    bool HasSelectedArea() const { return !m_area.IsEmpty(); }
    void SetAreaClearedWatcher(std::function<void()> watcher) { m_areaCleared = std::move(watcher); }

    // Null in the driving and test-track modules, which record no undo.
    virtual void* GetUndoHistory() const { return nullptr; }

    lyrWorldEditor* GetGUILayer() const { return m_gui; }
    void SetGUILayer(lyrWorldEditor* gui) { m_gui = gui; }
    virtual void OnLayersChanged();

    // The world's layer table (none in a module without layers) and the
    // current layer new objects go on.
    LayerTable* GetLayerTable() const { return m_layers; }
    void SetLayerTable(LayerTable* layers) { m_layers = layers; }
    uint8_t GetActiveLayer() const { return m_activeLayer; }
    // A missing id falls back to its half's first id; a locked route layer
    // is refused. The layer lists refresh.
    void SetActiveLayer(uint8_t id);
    // Stores the flag in the layer table; locking moves the current layer off
    // the route half to session layer 128. The layer lists refresh.
    void SetRouteLocked(bool locked);
    // True while the route half is locked; with openDialog the unlock request
    // runs (the opener keeps at most one unlock dialog).
    bool IsLocked(bool openDialog);
    void SetUnlockRequest(std::function<void()> request) { m_unlockRequest = std::move(request); }
    // Track and objects redraw after the lock changed.
    virtual void OnRouteLockChanged() {}

    // The edited route is a new one, not yet an asset: its properties are
    // asked for by the new-route dialog until it is saved.
    void SetNewMap() { m_newMap = true; }
    bool IsNewMap() const { return m_newMap; }

    // Set while a quit waits for a save; a cancelled save prompt clears it.
    bool IsExitPending() const { return m_exitPending; }
    void SetExitPending(bool pending) { m_exitPending = pending; }

private:
    ModuleClosePoster m_close;
    std::set<std::string> m_flags;
    bool m_newMap = false;
    int32_t m_mode = 0;
    uint32_t m_modeMask = 0xFFFFFFFFu;
    std::array<WorldEditorTool*, kTabCount> m_tools{};
    std::array<std::map<int32_t, WorldEditorTool*>, kTabCount> m_offered;
    std::array<KUID, kTabCount> m_tabAssets{};
    WorldCoordinate m_pointer;
    bool m_hasPointer = false;
    lyrWorldEditor* m_gui = nullptr;
    LayerTable* m_layers = nullptr;
    uint8_t m_activeLayer = 0;
    std::function<void()> m_unlockRequest;
    bool m_exitPending = false;
    WorldBox m_area;
    std::function<void()> m_areaCleared;
};
