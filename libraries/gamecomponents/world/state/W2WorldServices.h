#pragma once

#include <atomic>
#include <cstdint>

class W2WorldState;

// What a world needs of the script runtime and the game's script classes.
// The defaults: class registration succeeds, nothing else happens.
class W2WorldScriptServices
{
public:
    virtual ~W2WorldScriptServices() = default;
    // Registers the natives of every game script class and loads their
    // libraries, once per process; the remembered result after that.
    virtual bool InitScriptClasses() { return true; }
    // The static script object of a class, registered for the world's context.
    virtual void RegisterStaticObject(W2WorldState&, const char* /*scriptClass*/) {}
    virtual void UpdateContext(W2WorldState&, float /*step*/) {}
    virtual void ReleaseScriptObjects(W2WorldState&) {}
    virtual void DropLibraries(W2WorldState&, bool /*all*/) {}
    virtual void ShutdownObjectTables(W2WorldState&) {}
    // The calling thread becomes the one that runs the world's scripts (a
    // merge source torn down by the thread that destroys it).
    virtual void TakeOwnerThread(W2WorldState&) {}

    static void Install(W2WorldScriptServices* services);
    static W2WorldScriptServices& Get();
};

// What a world needs of the application shell, the render server and the
// asset database. The defaults keep their own frame counter and settings.
class W2WorldShellServices
{
public:
    virtual ~W2WorldShellServices() = default;
    // The first world thread of the process asks for the database's pending write.
    virtual void StartPendingDatabaseWrite(bool /*now*/) {}
    virtual bool Get3DSoundEnabled() { return true; }
    virtual int32_t GetSpeedtreeDetail() { return 0; }
    virtual float GetOverallDrawDistance() { return 2000.0f; }
    // The global frame counter; returns the new number.
    virtual uint32_t AdvanceGlobalFrame();
    virtual void RequestQueueBlock(uint32_t /*frame*/) {}

    static void Install(W2WorldShellServices* services);
    static W2WorldShellServices& Get();

private:
    std::atomic<uint32_t> m_frame{0};
};
