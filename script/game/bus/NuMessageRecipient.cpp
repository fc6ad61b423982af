#include "bus/NuMessageRecipient.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"

namespace NuMessageNames {

const Zel::PString& PipeClosed()
{
    static const Zel::PString name("pipe-closed");
    return name;
}

const Zel::PString& Close()
{
    static const Zel::PString name("close");
    return name;
}

const Zel::PString& MenuItemSelected()
{
    static const Zel::PString name("menu-item-selected");
    return name;
}

} // namespace NuMessageNames

NuMessageRecipient::~NuMessageRecipient()
{
    // Each disconnect tells this dying recipient "pipe-closed"; by now only
    // the base handling runs, and no pipe is left pointing here.
    while (m_head)
        m_head->Disconnect();
}

int NuMessageRecipient::HandleMessage(NuMessageData& message)
{
    if (NuMessageRecipient* next = GetForwardTarget())
        return next->HandleMessage(message);
    return 1;
}

void NuMessageRecipient::Broadcast(NuMessageData& message)
{
    NuMessagePipe* pipe = m_head;
    while (pipe) {
        NuMessagePipe* next = pipe->m_next;
        if (pipe->localEnd)
            pipe->localEnd->HandleMessage(message);
        pipe = next;
    }
}
