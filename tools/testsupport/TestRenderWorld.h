#pragma once

// A world as the render client sees it, for tests of renderables, attachment
// points and the render origin: a scene of its own (make the recording server
// interface first, so the scene registers there), an optional command thread
// standing for the world's, and the world's own origin observer on it.

#include "nodes/ClientScene.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"

#include <memory>

class TestRenderWorld : public W2RenderWorld
{
public:
    // Without a thread the world's observer registers nowhere, and shifts
    // reach only the observers of other threads.
    explicit TestRenderWorld(HolvarRenderCommandThread* thread = nullptr, bool withScene = true)
        : m_thread(thread), m_scene(withScene ? new ClientScene() : nullptr),
          m_observer(std::make_unique<W2RenderOriginObserver>(thread, this))
    {
    }
    ~TestRenderWorld() override { m_observer.reset(); }

    ClientScene* GetRenderScene() const override { return m_scene.get(); }
    HolvarRenderCommandThread* GetRenderThread() const override { return m_thread; }
    const W2RenderOriginObserver* GetWorldObserver() const override { return m_observer.get(); }
    StitchedMeshWorld* GetStitchedMeshWorld() const override { return m_stitcher; }
    void SetStitchedMeshWorld(StitchedMeshWorld* stitcher) { m_stitcher = stitcher; }
    // The world's observer takes the origin's cell (as a shift on its thread would).
    void ApplyShiftToWorldObserver() { m_observer->ApplyOriginShift(); }

private:
    HolvarRenderCommandThread* m_thread;
    std::unique_ptr<ClientScene> m_scene;
    std::unique_ptr<W2RenderOriginObserver> m_observer;
    StitchedMeshWorld* m_stitcher = nullptr;
};
