#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
    // The world's list of script objects (null: none).
    virtual class WorldList* GetScriptObjectList(W2WorldState&) { return nullptr; }
    // Around a load of script objects (the script-loading count).
    virtual void BeginScriptLoading(W2WorldState&) {}
    virtual void EndScriptLoading(W2WorldState&) {}
    // Runs every pending delayed initialisation of the world's objects.
    virtual void RunDelayedInits(W2WorldState&) {}
    // A script object read from a saved game starts its script.
    virtual void CallScriptInit(W2WorldState&, class WorldListItem*) {}
    // A message to the scripts from the world's script "Interface" object.
    virtual void PostInterfaceMessage(W2WorldState&, const char* /*major*/, const char* /*minor*/) {}
    // A message for the user through the world's script exception log.
    virtual void ReportError(W2WorldState&, const char* /*message*/, const char* /*details*/) {}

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
    // The user's "scenery_detail" (group "render"), from the shell's cached settings.
    virtual int32_t GetSceneryDetail() { return 1; }
    // The global frame counter; returns the new number.
    virtual uint32_t AdvanceGlobalFrame();
    virtual void RequestQueueBlock(uint32_t /*frame*/) {}
    // The mouse cursor's kind (0 normal, 6 busy).
    virtual void SetCursor(int32_t /*kind*/) {}
    // Today's date as the user reads it.
    virtual std::string TodayText();

    static void Install(W2WorldShellServices* services);
    static W2WorldShellServices& Get();

private:
    std::atomic<uint32_t> m_frame{0};
};
