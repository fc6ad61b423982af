/*
 * Links a pipe into its target's doubly linked list, takes it out again and passes messages to the
 * target, with reconnecting and destruction both going through Disconnect.
 */
#include "bus/NuMessagePipe.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessageRecipient.h"

NuMessagePipe::~NuMessagePipe()
{
    Disconnect();
    Unlink();
}

void NuMessagePipe::ConnectTo(NuMessageRecipient* recipient)
{
    Disconnect();
    m_target = recipient;
    if (!recipient || m_list)
        return;
    m_list = recipient;
    // New pipes go in at the head: connecting A, then B gives the list B, A, so a broadcast
    // reaches B first.
    m_previous = nullptr;
    m_next = recipient->m_head;
    if (recipient->m_head)
        recipient->m_head->m_previous = this;
    else
        recipient->m_tail = this;
    recipient->m_head = this;
}

void NuMessagePipe::Unlink()
{
    if (!m_list)
        return;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        m_list->m_head = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else
        m_list->m_tail = m_previous;
    m_previous = nullptr;
    m_next = nullptr;
    m_list = nullptr;
}

void NuMessagePipe::Disconnect()
{
    NuMessageRecipient* former = m_target;
    // Target and links are cleared before the message goes out, so a handler that calls Disconnect
    // again finds no target and sends no second notice.
    m_target = nullptr;
    Unlink();
    if (!former)
        return;
    NuMessageData closed(NuMessageNames::PipeClosed(), localEnd);
    former->HandleMessage(closed);
}

int NuMessagePipe::Send(NuMessageData& message)
{
    return m_target ? m_target->HandleMessage(message) : 1;
}
