#include "tasks/CXMessagePipe.h"

#include "tasks/CXMessage.h"

CXMessagePipe::CXMessagePipe(CXMessageTarget* listener, CXMessageTarget* source)
    : m_self(this), m_listener(listener), m_source(source)
{
    if (!source)
        return;
    CXMessageTarget::PipeList& list = source->m_pipes;
    if (!list.newest)
        source->FirstListenerAdded(listener, source);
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
    if (m_list) {
        if (m_newer)
            m_newer->m_older = m_older;
        else
            m_list->newest = m_older;
        if (m_older)
            m_older->m_newer = m_newer;
        else
            m_list->oldest = m_newer;
    }
    m_newer = nullptr;
    m_older = nullptr;
    m_list = nullptr;
    m_source = nullptr;
    if (!source->m_pipes.newest)
        source->LastListenerRemoved(nullptr, nullptr);
    if (m_listener) {
        CXMessage closed("message-pipe-closed", source);
        CXResult result = CXResultOK;
        m_listener->HandleMessage(result, closed);
    }
}
