#pragma once

#include "streams/CXResult.h"
#include "memory/CXSafePointer.h"
#include "text/CXString.h"

class CXMessage;
class CXMessagePipe;

// An object that receives named messages. A target may hand a message on to a
// handler (a desktop element to its parent), and keeps the list of pipes
// through which listeners hear what it broadcasts. Posted messages reach it
// through a safe pointer, so a target destroyed first never sees them.
// Everything but posting is main-thread work.
class CXMessageTarget : public CXSafePointerTarget
{
public:
    CXMessageTarget() = default;
    // Closes every listener pipe (each listener hears "message-pipe-closed"),
    // then clears the safe pointers that watch this target.
    virtual ~CXMessageTarget();

    // Where to hand a message that this target does not handle itself; none by
    // default. Called with HandleMessage's arguments.
    virtual CXMessageTarget* FindHandler(CXResult& result, const CXMessage& message);
    virtual CXString GetName() const;
    // Asks FindHandler and hands the message on; CXResultNotHandled (-2)
    // without a handler. 0 means handled.
    virtual void HandleMessage(CXResult& result, const CXMessage& message);
    // "CXMessageTarget{%p='%s'}" with the address and the name.
    virtual CXString DebugText() const;
    // Called on a source when a pipe joins its empty listener list, and when
    // its last pipe leaves (then with two nulls).
    virtual void FirstListenerAdded(CXMessageTarget* listener, CXMessageTarget* source);
    virtual void LastListenerRemoved(CXMessageTarget* listener, CXMessageTarget* source);

    // Calls every listener, oldest pipe first. Pipes may be unlinked during the
    // broadcast and broadcasts may nest.
    void BroadcastToListeners(const CXMessage& message);

    bool HasListeners() const { return m_pipes != nullptr; }

    // Head (newest) and tail (oldest) of the listener pipes.
    struct PipeList
    {
        CXMessagePipe* newest = nullptr;
        CXMessagePipe* oldest = nullptr;
    };

private:
    friend class CXMessagePipe;

    // The next pipe a running broadcast visits (null when none runs).
    static CXMessagePipe*& BroadcastCursor();

    // Made when the first pipe joins and freed when the last leaves: most
    // targets (the nodes of a large tree) are never listened to and carry
    // one word for it.
    PipeList* m_pipes = nullptr;
};
