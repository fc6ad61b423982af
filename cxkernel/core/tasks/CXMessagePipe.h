#pragma once

#include "tasks/CXMessageTarget.h"

// A listener's link into a source's list of listeners: what the source
// broadcasts reaches the listener through it. The newest pipe is at the head
// of the source's list. Pipes are made, unlinked and destroyed on the main
// thread only.
class CXMessagePipe
{
public:
    // A null source leaves the pipe unlinked.
    CXMessagePipe(CXMessageTarget* listener, CXMessageTarget* source);
    // Unlinks without telling the listener.
    ~CXMessagePipe();

    CXMessagePipe(const CXMessagePipe&) = delete;
    CXMessagePipe& operator=(const CXMessagePipe&) = delete;

    // Leaves the source's list (moving a running broadcast past this pipe),
    // calls the source's last-listener hook when the list empties and tells
    // the listener "message-pipe-closed" with the former source as subject.
    void Unlink();

    CXMessageTarget* Listener() const { return m_listener; }
    // A listener that destroys its own pipe clears it first to hear nothing.
    void SetListener(CXMessageTarget* listener) { m_listener = listener; }
    CXMessageTarget* Source() const { return m_source; }
    bool IsLinked() const { return m_list != nullptr; }
    CXMessagePipe* Newer() const { return m_newer; }
    CXMessagePipe* Older() const { return m_older; }

private:
    friend class CXMessageTarget;

    CXMessagePipe* m_newer = nullptr;
    CXMessagePipe* m_older = nullptr;
    CXMessageTarget::PipeList* m_list = nullptr;
    [[maybe_unused]] CXMessagePipe* m_self; // the pipe's own address, kept with its record
    CXMessageTarget* m_listener;
    CXMessageTarget* m_source = nullptr;
};
