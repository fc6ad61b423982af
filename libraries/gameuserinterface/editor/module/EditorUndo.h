#pragma once

#include "ground/GroundEditing.h"

#include <cstddef>
#include <memory>
#include <vector>

class Ground;
class Objects;
class UndoHistory;
class UndoStateBuffer;
class W2WorldState;
struct WorldBox;

// The route editor's one undo over two kinds of step: track, objects and
// layers go into the world's undo history (whose records the world's item
// kinds restore), ground edits into the ground's own buffer (vertex bytes and
// water cells). Undo takes back the newest step of either kind: each ground
// step remembers how many world steps stood before it, so world steps pushed
// by others (the dialogs' adapters) still come back in the order they were
// made. A ground step that changed something marks the route modified in the
// world's history, which the savers read.
//
// Redo takes back the newest undo of either kind. A ground step remembers
// what it touched (vertices, sections, water cells), so undoing it first
// records their present state as its redo, and redoing records the undone
// state again. A new edit of either kind ends every redo.
//
// After a true undo or redo, what the step changed is made to fit again:
// the map objects in its box stand on the ground, the track over it refits
// (its stretches drop their geometry, its vertices take the ground's height)
// and vertices it left without a stretch go. The ground tools refit the same
// way after each dab.
//
// World thread only; no lock.
class EditorUndo
{
public:
    // ground may be null (a world without ground records no ground steps).
    EditorUndo(W2WorldState& world, Ground* ground);
    ~EditorUndo();
    EditorUndo(const EditorUndo&) = delete;
    EditorUndo& operator=(const EditorUndo&) = delete;

    // The world's step, opened (ending any open one); null when the world
    // keeps no history.
    UndoStateBuffer* BeginWorldStep();
    void EndWorldStep();
    // What the ground effectors record into (null without a ground).
    GroundUndoHistory* GetGroundHistory();

    // Takes back the newest closed step; false when there is none.
    bool Undo();
    bool CanUndo() const;
    // Makes the newest undone step again; false when there is none.
    bool Redo();
    bool CanRedo() const { return !m_redo.empty(); }
    // The ground inside the box changed: the objects (may be null) over it
    // stand on it again and the world's track over it refits.
    void RefitToGround(const WorldBox& box, Objects* objects);
    // Forgets every step of both kinds, undone ones too.
    void Clear();
    size_t GroundStepCount() const;
    size_t WorldStepCount() const;
    UndoHistory* GetWorldHistory() const;

private:
    class GroundSteps;

    void AfterStepApplied(const WorldBox& box);

    W2WorldState& m_world;
    std::unique_ptr<GroundSteps> m_ground;
    std::vector<bool> m_redo; // the kinds of the undone steps, newest last: true ground
};
