/*
 * Keeps an observer's own copy of the origin cell and turns a change of origin into an offset. The
 * copy is taken before registering, so a later shift is measured from a known cell.
 */
#include "origin/W2RenderOriginObserver.h"

#include "origin/W2RenderOrigin.h"

W2RenderOriginObserver::W2RenderOriginObserver(HolvarRenderCommandThread* thread, W2RenderOrigin* origin)
    : m_thread(thread), m_origin(origin)
{
    if (m_origin)
        m_cell.store(m_origin->GetOriginCell().Word());
    Register();
}

W2RenderOriginObserver::~W2RenderOriginObserver()
{
    Unregister();
    ClearSafePointers();
}

void W2RenderOriginObserver::Register()
{
    if (m_thread && m_origin)
        m_origin->AddObserver(m_thread, this);
}

void W2RenderOriginObserver::Unregister()
{
    if (m_thread && m_origin)
        m_origin->RemoveObserver(m_thread, this);
}

void W2RenderOriginObserver::ApplyOriginShift()
{
    if (!m_origin)
        return;
    const W2RenderCell fresh = m_origin->GetOriginCell();
    const W2RenderCell old = GetOriginCell();
    // Of two queued shifts, the first may already have taken the newest cell.
    if (fresh == old)
        return;
    // Adding this to a position computed for the old origin gives the one for the new.
    const Zel::Vector3 offset{old.OffsetX(fresh), old.OffsetY(fresh), 0.0f};
    // Stored before the callback, so an override sees the new cell.
    m_cell.store(fresh.Word());
    OnRenderOriginMoved(offset);
}
