#include "tasks/CXMessagePipe.h"

#include "tasks/CXMessage.h"

#include <memory>

CXMessagePipe::CXMessagePipe(CXMessageTarget* listener, CXMessageTarget* source)
    : m_self(this), m_listener(listener), m_source(source)
{
    if (!source)
        return;
    if (!source->m_pipes) {
        // Made before the hook runs, so a failed allocation leaves nothing told.
        auto fresh = std::make_unique<CXMessageTarget::PipeList>();
        source->FirstListenerAdded(listener, source);
        // The hook may have linked a pipe of its own.
        if (!source->m_pipes)
            source->m_pipes = fresh.release();
    }
    CXMessageTarget::PipeList& list = *source->m_pipes;
    m_list = &list;
    m_newer = nullptr;
    m_older = list.newest;
    if (list.newest)
        list.newest->m_newer = this;
    else
        list.oldest = this;
    list.newest = this;
}

CXMessagePipe::~CXMessagePipe()
{
    m_listener = nullptr;
    Unlink();
}

void CXMessagePipe::Unlink()
{
    CXMessageTarget* source = m_source;
    if (!source)
        return;
    CXMessagePipe*& cursor = CXMessageTarget::BroadcastCursor();
    if (cursor == this)
        cursor = m_newer;
    if (CXMessageTarget::PipeList* list = m_list) {
        if (m_newer)
            m_newer->m_older = m_older;
        else
            list->newest = m_older;
        if (m_older)
            m_older->m_newer = m_newer;
        else
            list->oldest = m_newer;
        if (!list->newest && source->m_pipes == list) {
            source->m_pipes = nullptr;
            delete list;
        }
    }
    m_newer = nullptr;
    m_older = nullptr;
    m_list = nullptr;
    m_source = nullptr;
    if (!source->m_pipes)
        source->LastListenerRemoved(nullptr, nullptr);
    if (m_listener) {
        CXMessage closed("message-pipe-closed", source);
        CXResult result = CXResultOK;
        m_listener->HandleMessage(result, closed);
    }
}
