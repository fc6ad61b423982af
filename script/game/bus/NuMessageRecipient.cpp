/*
 * Supplies the interned message names and the receiving side of the bus. Broadcast walks the list
 * that NuMessagePipe maintains and calls the recipient at each pipe's local end, while a message
 * sent through a pipe arrives at HandleMessage directly. Unhandled messages pass along the forward
 * targets until one handles them or the chain ends.
 */
#include "bus/NuMessageRecipient.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"

namespace NuMessageNames {

// A function-local static is built on the first call, so the name is ready even for callers that
// run during static initialisation.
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

const Zel::PString& Clicked()
{
    static const Zel::PString name("clicked");
    return name;
}

const Zel::PString& Click()
{
    static const Zel::PString name("click");
    return name;
}

const Zel::PString& DragBegin()
{
    static const Zel::PString name("drag-begin");
    return name;
}

const Zel::PString& DragDrop()
{
    static const Zel::PString name("drag-drop");
    return name;
}

const Zel::PString& DragAccepted()
{
    static const Zel::PString name("drag-accepted");
    return name;
}

const Zel::PString& DragRejected()
{
    static const Zel::PString name("drag-rejected");
    return name;
}

const Zel::PString& MenuItemSelected()
{
    static const Zel::PString name("menu-item-selected");
    return name;
}

const Zel::PString& MenuItemToggled()
{
    static const Zel::PString name("menu-item-toggled");
    return name;
}

const Zel::PString& TargetSelected()
{
    static const Zel::PString name("target-selected");
    return name;
}

const Zel::PString& ListUpdated()
{
    static const Zel::PString name("list-updated");
    return name;
}

const Zel::PString& ListDestroyed()
{
    static const Zel::PString name("list-destroyed");
    return name;
}

const Zel::PString& GlobalCoordinatesChanged()
{
    static const Zel::PString name("global-coordinates-changed");
    return name;
}

const Zel::PString& BrowserLink()
{
    static const Zel::PString name("browser-link");
    return name;
}

} // namespace NuMessageNames

// Disconnect unlinks the pipe before it notifies, so m_head moves on with each pass and the loop
// ends.
NuMessageRecipient::~NuMessageRecipient()
{
    // Each disconnect tells this dying recipient "pipe-closed"; by now only
    // the base handling runs, and no pipe is left pointing here.
    while (m_head)
        m_head->Disconnect();
}

int NuMessageRecipient::HandleMessage(NuMessageData& message)
{
    // If A forwards to B and B to none, a message neither handles comes back as 1 through both.
    // Forward targets must not form a loop, or the recursion would not end.
    if (NuMessageRecipient* next = GetForwardTarget())
        return next->HandleMessage(message);
    return 1;
}

void NuMessageRecipient::Broadcast(NuMessageData& message)
{
    NuMessagePipe* pipe = m_head;
    while (pipe) {
        // Read before the call, because a handler that disconnects its own pipe clears that pipe's
        // m_next.
        NuMessagePipe* next = pipe->m_next;
        if (pipe->localEnd)
            pipe->localEnd->HandleMessage(message);
        pipe = next;
    }
}
