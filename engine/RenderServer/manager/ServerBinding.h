#pragma once

// What a render server publishes of itself (its client interface, queues and
// managers), kept per server, so two servers of one process never take each
// other's: a thread of a started server (its control thread, its render
// threads, and a caller inside its Initialize or Shutdown) sees that server's
// objects; any other thread sees the process's, which are those of the
// oldest running server. A server that stops hands the process's to the next oldest still
// running, so what it stops is never what the remaining server's clients or
// threads use, and a server that starts beside a running one leaves the
// process's alone.
//
// Lock order: one process-wide leaf lock guards the binding list and every
// write; reads take no lock.

#include <atomic>
#include <cstdint>

namespace E2 {

class ServerBinding
{
public:
    enum Slot : int32_t
    {
        kManager,
        kInterface,
        kServerSwitch,
        kDeleteQueue,
        kAsyncLoad,
        kBufferManager,
        kFrameBuffers,
        kViewManager,
        kLightManager,
        kUIFactory,
        kStages,
        kThreads,
        kPostProcess,
        kShaderManager,
        kMaterialManager,
        kTextureManager,
        kSharedTextures,
        kSystemTextures,
        kDrawInterface,
        kUpdateQueue,
        kTargetServer,
        kDebugController,
        kSlotCount
    };

    ServerBinding();
    ~ServerBinding();
    ServerBinding(const ServerBinding&) = delete;
    ServerBinding& operator=(const ServerBinding&) = delete;

    // The server starts: the first running one gives the process its objects.
    void Join();
    // The server stops: when its objects are the process's and another
    // server runs, the oldest other one's become the process's; alone, it
    // keeps them so that its own withdrawals still reach the process.
    void Part();
    bool OwnsProcess() const;
    // It joined once: from then on its threads see its own objects.
    bool HasStarted() const { return m_started.load(); }
    void* Get(Slot slot) const { return m_slots[slot].load(); }
    // Sets the binding's own (and the process's when they are its).
    void Set(Slot slot, void* value);

    // The calling thread's server's binding; null on a thread of no server.
    static ServerBinding* Current();
    // The calling thread's server's object, else the process's.
    static void* Published(Slot slot);
    // The process's, whatever thread asks.
    static void* ProcessPublished(Slot slot);
    // Publishes on the calling thread's server (and on the process when it
    // is its) or, on a thread of no server, on the process.
    static void Publish(Slot slot, void* value);
    // The same, where nothing is published yet: the first one stays.
    static void PublishFirst(Slot slot, void* value);
    // An object that goes: withdrawn wherever it is still published.
    static void Withdraw(Slot slot, void* value);
    // Servers bound at the moment (made and not yet gone).
    static int32_t Count();

    // Binds the calling thread to a server for the scope's life (null binds
    // it to none: the process's objects); the thread's binding before comes
    // back after.
    class Scope
    {
    public:
        explicit Scope(ServerBinding* binding);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ServerBinding* m_previous;
    };

private:
    std::atomic<void*> m_slots[kSlotCount] = {};
    uint64_t m_joined = 0; // its start's order; 0 while not running
    std::atomic<bool> m_started{false};
};

} // namespace E2
