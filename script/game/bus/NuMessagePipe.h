#pragma once

class NuMessageData;
class NuMessageRecipient;

// The owning end of a connection on the game's message bus: a member of the
// object that listens, linked into the target recipient's pipe list. The
// owner sets localEnd to its own recipient part; that part receives the
// target's broadcasts and is the source of "pipe-closed", which the former
// target hears whenever the pipe is disconnected, reconnected or destroyed.
class NuMessagePipe
{
public:
    NuMessagePipe() = default;
    NuMessagePipe(const NuMessagePipe&) = delete;
    NuMessagePipe& operator=(const NuMessagePipe&) = delete;
    ~NuMessagePipe();

    // Disconnects first; a null recipient leaves the pipe unconnected.
    void ConnectTo(NuMessageRecipient* recipient);
    // Tells the former target "pipe-closed"; nothing when unconnected.
    void Disconnect();
    // The target's answer; 1 (not handled) without a target.
    int Send(NuMessageData& message);

    NuMessageRecipient* GetTarget() const { return m_target; }
    bool IsLinked() const { return m_list != nullptr; }

    NuMessageRecipient* localEnd = nullptr;

private:
    friend class NuMessageRecipient;
    void Unlink();

    NuMessagePipe* m_previous = nullptr;
    NuMessagePipe* m_next = nullptr;
    NuMessageRecipient* m_list = nullptr;
    NuMessageRecipient* m_target = nullptr;
};
