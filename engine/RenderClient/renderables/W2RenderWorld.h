#pragma once

#include "origin/W2RenderOrigin.h"

#include <set>
#include <vector>

class ClientScene;
class HolvarRenderCommandThread;
class StitchedMeshWorld;
class W2RenderOriginObserver;
class W2Renderable;
class W2TimeUpdater;

// A world as the render client sees it: its render origin (this base), its
// scene, its own command thread and observer, its stitched mesh world, the
// set of renderables waiting to reach the scene and the list of per-frame
// updaters. The world (W2WorldState) derives from it and supplies the four
// queries; everything here runs on the world's command thread.
class W2RenderWorld : public W2RenderOrigin
{
public:
    W2RenderWorld() : W2RenderOrigin(this) {}
    ~W2RenderWorld() override;

    // Null while the world has no scene.
    virtual ClientScene* GetRenderScene() const = 0;
    virtual HolvarRenderCommandThread* GetRenderThread() const = 0;
    // The world's own observer: its origin cell is the world's render-space cell.
    virtual const W2RenderOriginObserver* GetWorldObserver() const = 0;
    virtual StitchedMeshWorld* GetStitchedMeshWorld() const { return nullptr; }

    // At most once each; applied in address order by ApplyQueuedRenderables.
    void QueueRenderable(W2Renderable* renderable);
    void UnqueueRenderable(W2Renderable* renderable);
    bool IsRenderableQueued(const W2Renderable* renderable) const;
    size_t GetQueuedRenderableCount() const { return m_pending.size(); }
    void ApplyQueuedRenderables();

    // False when the updater is in the list already.
    bool AddTimeUpdater(W2TimeUpdater* updater);
    void RemoveTimeUpdater(W2TimeUpdater* updater);
    bool HasTimeUpdater(const W2TimeUpdater* updater) const;
    // Each updater once; those that answer false leave the list.
    void RunTimeUpdaters(float step);

private:
    std::set<W2Renderable*> m_pending;
    std::vector<W2TimeUpdater*> m_updaters;
    bool m_runningUpdaters = false;
};
