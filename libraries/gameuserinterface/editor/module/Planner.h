#pragma once

#include "module/EditorUndo.h"
#include "module/WorldEditor.h"

class W2WorldState;

// The route editor's module on its world: the world it edits and the undo
// over the world's history and the ground's edits (GetUndoHistory gives the
// world's history, so the dialogs' steps and the savers' route-modified flag
// are the world's). Made and destroyed on the world's thread.
class Planner : public WorldEditor
{
public:
    Planner(W2WorldState& world, ModuleClosePoster::Poster poster);

    W2WorldState& GetWorld() const { return m_world; }
    EditorUndo& GetUndo() { return m_undo; }
    void* GetUndoHistory() const override;
    // Takes back the newest edit of either kind; false when there is none.
    bool Undo() { return m_undo.Undo(); }
    // Makes the newest undone edit again; false when there is none.
    bool Redo() { return m_undo.Redo(); }

private:
    W2WorldState& m_world;
    EditorUndo m_undo;
};
