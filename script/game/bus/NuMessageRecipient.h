#pragma once

class NuMessageData;
class NuMessagePipe;

#include <cstdint>

// The receiving end of the game's message bus. Owners of a NuMessagePipe
// connect it here; a broadcast reaches every connected pipe's owner, and each
// owner sends back through its pipe. Destroying the recipient cuts every pipe
// connected to it. Takes no lock: both ends of a connection stay on one
// thread.
class NuMessageRecipient
{
public:
    NuMessageRecipient() = default;
    NuMessageRecipient(const NuMessageRecipient&) = delete;
    NuMessageRecipient& operator=(const NuMessageRecipient&) = delete;
    virtual ~NuMessageRecipient();

    // Where messages this recipient does not handle go; none here.
    virtual NuMessageRecipient* GetForwardTarget() { return nullptr; }
    // 0 when handled. The base hands the message to the forward target, or
    // answers 1 without one.
    virtual int HandleMessage(NuMessageData& message);
    virtual int32_t GetRecipientID() { return 0; }

    // Delivers to the owner of every connected pipe, head first; a handler may
    // disconnect its own pipe meanwhile. Answers are not looked at.
    void Broadcast(NuMessageData& message);

    bool HasPipes() const { return m_head != nullptr; }

private:
    friend class NuMessagePipe;
    NuMessagePipe* m_head = nullptr;
    NuMessagePipe* m_tail = nullptr;
};
