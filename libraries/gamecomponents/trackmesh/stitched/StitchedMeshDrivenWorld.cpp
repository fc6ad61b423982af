/*
 * Owns a stitched-mesh world together with the scene-less render world it needs, and wires the two
 * to each other and to the sink that serves producers and readers. Requests enter through Sink,
 * turns run through Update or Settle, and results are read through Buffers, which is the same sink
 * object. Stop ends this once; after it Update does nothing and the world counts as settled.
 */
#include "stitched/StitchedMeshDrivenWorld.h"

#include "log/ZelLogChannel.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"
#include "stitched/StitchedMeshWorldSink.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"

class StitchedMeshDrivenWorld::RenderWorld final : public W2RenderWorld
{
public:
    RenderWorld() : m_observer(std::make_unique<W2RenderOriginObserver>(nullptr, this)) {}
    // The observer was given this world's pointer; with the reset, GetWorldObserver already
    // answers null while the observer is being destroyed.
    ~RenderWorld() override { m_observer.reset(); }

    ClientScene* GetRenderScene() const override { return nullptr; }
    HolvarRenderCommandThread* GetRenderThread() const override { return nullptr; }
    const W2RenderOriginObserver* GetWorldObserver() const override { return m_observer.get(); }
    StitchedMeshWorld* GetStitchedMeshWorld() const override { return m_stitcher; }
    void SetStitchedMeshWorld(StitchedMeshWorld* stitcher) { m_stitcher = stitcher; }

private:
    std::unique_ptr<W2RenderOriginObserver> m_observer;
    StitchedMeshWorld* m_stitcher = nullptr;
};

StitchedMeshDrivenWorld::StitchedMeshDrivenWorld() : m_render(std::make_unique<RenderWorld>())
{
    m_world = std::make_unique<StitchedMeshWorld>(
        m_render.get(), StitchedMeshWorld::RunMode::kDrivenByWorld,
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); },
        StitchedMeshWorld::Cells::kOwnCell);
    // Two steps because each needs the other: the stitched world is constructed with the render
    // world's pointer, and until this line GetStitchedMeshWorld answers null.
    m_render->SetStitchedMeshWorld(m_world.get());
    m_sink = std::make_unique<StitchedMeshWorldSink>(*m_world);
}

StitchedMeshDrivenWorld::~StitchedMeshDrivenWorld()
{
    // Reverse of construction: the sink refers to the stitched world, which holds the render
    // world's pointer, so each goes before what it uses.
    Stop();
    m_sink.reset();
    m_render->SetStitchedMeshWorld(nullptr);
    m_world.reset();
    m_render.reset();
}

StitchedMeshSink& StitchedMeshDrivenWorld::Sink()
{
    return *m_sink;
}

const StitchedMeshBuffers& StitchedMeshDrivenWorld::Buffers() const
{
    return *m_sink;
}

StitchedMeshWorld& StitchedMeshDrivenWorld::World()
{
    return *m_world;
}

void StitchedMeshDrivenWorld::Update()
{
    if (!m_stopped)
        m_world->RunWorldTurn();
}

bool StitchedMeshDrivenWorld::Settle()
{
    if (m_stopped)
        return true;
    return m_world->Settle(kSettleMilliseconds);
}

bool StitchedMeshDrivenWorld::IsSettled()
{
    return m_stopped || m_world->IsSettled();
}

void StitchedMeshDrivenWorld::Stop()
{
    if (m_stopped)
        return;
    // Raised before Shutdown, so a completion that calls back into Update, Settle or Stop while it
    // runs returns at once.
    m_stopped = true;
    m_world->Shutdown(true);
}
