#include "tasks/CXMessageTarget.h"

#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"

namespace {

// The next pipe a running broadcast visits; saved and restored around nested
// broadcasts. Pipes live on the main thread only.
CXMessagePipe* g_broadcastCursor = nullptr;

} // namespace

CXMessagePipe*& CXMessageTarget::BroadcastCursor()
{
    return g_broadcastCursor;
}

CXMessageTarget::~CXMessageTarget()
{
    // The last pipe to leave frees the list.
    while (m_pipes)
        m_pipes->newest->Unlink();
    ClearSafePointers();
}

CXMessageTarget* CXMessageTarget::FindHandler(CXResult&, const CXMessage&)
{
    return nullptr;
}

CXString CXMessageTarget::GetName() const
{
    return CXString();
}

void CXMessageTarget::HandleMessage(CXResult& result, const CXMessage& message)
{
    CXMessageTarget* handler = FindHandler(result, message);
    if (handler)
        handler->HandleMessage(result, message);
    else
        result = CXResultNotHandled;
}

CXString CXMessageTarget::DebugText() const
{
    return CXString::Format("CXMessageTarget{%p='%s'}", static_cast<const void*>(this), GetName().Text());
}

void CXMessageTarget::FirstListenerAdded(CXMessageTarget*, CXMessageTarget*) {}

void CXMessageTarget::LastListenerRemoved(CXMessageTarget*, CXMessageTarget*) {}

void CXMessageTarget::BroadcastToListeners(const CXMessage& message)
{
    if (!m_pipes)
        return;
    // Only the cursor is read from here on: the list itself is freed if
    // every pipe leaves during the broadcast.
    CXMessagePipe*& cursor = BroadcastCursor();
    CXMessagePipe* saved = cursor;
    cursor = m_pipes->oldest;
    while (cursor) {
        CXMessagePipe* pipe = cursor;
        cursor = pipe->m_newer;
        if (CXMessageTarget* listener = pipe->m_listener) {
            CXResult result = CXResultOK;
            listener->HandleMessage(result, message);
        }
    }
    cursor = saved;
}
