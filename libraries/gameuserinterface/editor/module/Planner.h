#pragma once

#include "module/EditorUndo.h"
#include "module/WorldEditor.h"

#include <cstdint>

class W2WorldState;

// The route editor's module on its world: the world it edits and the undo
// over the world's history and the ground's edits (GetUndoHistory gives the
// world's history, so the dialogs' steps and the savers' route-modified flag
// are the world's). Made and destroyed on the world's thread.
class Planner : public WorldEditor
{
public:
    Planner(W2WorldState& world, ModuleClosePoster::Poster poster);

    // The change notice's bit that the user settings changed.
    static constexpr uint32_t kSettingsChanged = 0x40;

    // The world knows its current module as its editor by this role.
    Role GetRole() const override { return Role::Editor; }
    // The world's statistics show while the user setting "show-planner-stats"
    // of "general" is on: read when the editor is made and again on a change
    // notice with kSettingsChanged (settings not yet loaded count as off, so
    // the editor never waits for their load).
    bool ShowsPerformanceStatistics() const override { return m_showStats; }
    void OnChangeNotification(uint32_t flags) override;
    // The editor's windows are its host's (the game window's): its world
    // takes no window system from it, and what would go to one is kept for
    // the host.
    W2WindowSystem* GetWindowSystem() const override { return nullptr; }
    W2WorldState& GetWorld() const { return m_world; }
    EditorUndo& GetUndo() { return m_undo; }
    void* GetUndoHistory() const override;
    // Takes back the newest edit of either kind; false when there is none.
    bool Undo() { return m_undo.Undo(); }
    // Makes the newest undone edit again; false when there is none.
    bool Redo() { return m_undo.Redo(); }

    // The spline-point markers' display switches: bit 0 shows the points of
    // track (class 0), bit 1 those of other splines.
    uint32_t GetSplinePointSwitches() const { return m_splinePointSwitches; }
    void SetSplinePointSwitches(uint32_t switches) { m_splinePointSwitches = switches; }
    // The markers' turn (radians), set each frame from the program clock.
    double GetMarkerAngle() const { return m_markerAngle; }
    void SetMarkerAngle(double radians) { m_markerAngle = radians; }
    // Shows or hides the compass and the spline-point markers together.
    bool ShowsWorldMarkers() const { return m_worldMarkers; }
    void ShowWorldMarkers(bool show) { m_worldMarkers = show; }

private:
    static bool ReadShowStats();

    W2WorldState& m_world;
    EditorUndo m_undo;
    uint32_t m_splinePointSwitches = 3;
    double m_markerAngle = 0.0;
    bool m_worldMarkers = true;
    bool m_showStats = false;
};
