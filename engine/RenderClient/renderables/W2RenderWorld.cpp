/*
 * Keeps two work lists for a world: renderables waiting to be written to the scene, and updaters
 * run with a time step. Both store raw pointers, so an object has to be taken out before it dies.
 * Both also allow changes from inside the calls they make.
 */
#include "renderables/W2RenderWorld.h"

#include "renderables/W2Renderable.h"
#include "renderables/W2TimeUpdater.h"

#include <algorithm>

W2RenderWorld::~W2RenderWorld() = default;

void W2RenderWorld::QueueRenderable(W2Renderable* renderable)
{
    if (renderable)
        m_pending.insert(renderable);
}

void W2RenderWorld::UnqueueRenderable(W2Renderable* renderable)
{
    m_pending.erase(renderable);
}

bool W2RenderWorld::IsRenderableQueued(const W2Renderable* renderable) const
{
    return m_pending.count(const_cast<W2Renderable*>(renderable)) != 0;
}

void W2RenderWorld::ApplyQueuedRenderables()
{
    // One at a time: applying one may queue or unqueue others.
    while (!m_pending.empty()) {
        W2Renderable* renderable = *m_pending.begin();
        // Taken out before the call, so a renderable that queues itself again while applying stays
        // queued and gets another turn in this loop.
        m_pending.erase(m_pending.begin());
        renderable->ApplyToScene();
    }
}

bool W2RenderWorld::AddTimeUpdater(W2TimeUpdater* updater)
{
    if (!updater || HasTimeUpdater(updater))
        return false;
    m_updaters.push_back(updater);
    return true;
}

void W2RenderWorld::RemoveTimeUpdater(W2TimeUpdater* updater)
{
    auto it = std::find(m_updaters.begin(), m_updaters.end(), updater);
    if (it == m_updaters.end())
        return;
    // While the list runs, a slot is emptied instead, so the walk stays valid.
    if (m_runningUpdaters)
        *it = nullptr;
    else
        m_updaters.erase(it);
}

bool W2RenderWorld::HasTimeUpdater(const W2TimeUpdater* updater) const
{
    return std::find(m_updaters.begin(), m_updaters.end(), updater) != m_updaters.end();
}

void W2RenderWorld::RunTimeUpdaters(float step)
{
    m_runningUpdaters = true;
    // Walks by index and reads the size anew each turn, because Update may add updaters and
    // reallocate the vector; one added now still runs in this pass.
    for (size_t i = 0; i < m_updaters.size(); ++i)
        if (m_updaters[i] && !m_updaters[i]->Update(step))
            m_updaters[i] = nullptr;
    m_runningUpdaters = false;
    // Removes the emptied slots together and keeps the order of the rest.
    m_updaters.erase(std::remove(m_updaters.begin(), m_updaters.end(), nullptr), m_updaters.end());
}
