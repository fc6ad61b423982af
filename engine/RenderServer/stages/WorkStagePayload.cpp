/*
 * Carries draw caches from a producing thread to a consuming one, and holds the view and light
 * references a cull needs. The producer pushes, then closes; the consumer pops until it gets null.
 * References still held at the end go with the payload.
 */
#include "stages/WorkStagePayload.h"

#include "scene/RenderLight.h"
#include "views/RenderView.h"

#include <chrono>

namespace E2 {

DrawPayloadBase::~DrawPayloadBase()
{
    for (DrawStateCache* cache : m_items)
        cache->Release();
}

void DrawPayloadBase::Push(DrawStateCache* cache)
{
    // The queue's own reference, taken before Pop can see the cache; Pop hands it to its caller
    // without another AddRef.
    cache->AddRef();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_items.push_back(cache);
    }
    m_event.notify_all();
}

void DrawPayloadBase::Close()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
    }
    m_event.notify_all();
}

DrawStateCache* DrawPayloadBase::Pop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        if (!m_items.empty()) {
            DrawStateCache* cache = m_items.front();
            m_items.pop_front();
            return cache;
        }
        // Tested only once the queue is empty, so caches pushed before the close are still
        // delivered.
        if (m_closed)
            return nullptr;
        m_event.wait_for(hold, std::chrono::milliseconds(kPopWaitMs));
    }
}

bool DrawPayloadBase::IsClosed() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}

void DrawPayload::ProcessDrawStageCommands()
{
    for (std::function<void()>& f : m_commands)
        if (f)
            f();
    m_commands.clear();
}

CullPayload::~CullPayload()
{
    for (Entry& e : m_entries) {
        if (e.lights)
            e.lights->Release();
        if (e.view)
            e.view->Release();
    }
}

void CullPayload::AddViewEntry(RenderView* view, LightObjectData* lights)
{
    if (!view)
        return;
    view->AddRef();
    if (lights)
        lights->AddRef();
    m_entries.push_back(Entry{view, lights});
}

} // namespace E2
