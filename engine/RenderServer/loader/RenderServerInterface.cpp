/*
 * Holds the back end's factory and the single server manager made through it, and passes on that
 * manager's failures. The factory must be set before RenderServerCreate; after a failed start the
 * failures are drained, and RenderServerDestroy then ends the manager. Creating, destroying and
 * popping a failure share one mutex, while plain lookups read atomics without it.
 */
#include "RenderServerInterface.h"

#include "log/ZelLogChannel.h"

#include <atomic>
#include <mutex>

namespace E2 {

namespace {
constexpr const char* kSourceFile = "engine/RenderInterface/RenderServerInterface";

std::atomic<RenderServerFactory> g_factory{nullptr};
// Guards the stored manager's creation and destruction.
std::mutex g_managerLock;
// Written only under g_managerLock; atomic so that RenderServerGetManager can read it without the
// lock.
std::atomic<RenderServerManager*> g_manager{nullptr};
} // namespace

void RenderServerSetFactory(RenderServerFactory factory)
{
    g_factory.store(factory);
}

RenderServerFactory RenderServerGetFactory()
{
    return g_factory.load();
}

bool RenderServerCreate(Zel::ParamList* platformSettings, const RenderServerSettings& settings, void*)
{
    std::lock_guard<std::mutex> hold(g_managerLock);
    const RenderServerFactory factory = g_factory.load();
    if (!factory) {
        Zel::LogError("RenderServerCreate> no back end is registered");
        return false;
    }
    if (g_manager.load()) {
        Zel::LogError("RenderServerCreate> a render server manager already exists");
        return false;
    }
    RenderServerManager* manager = factory();
    if (!manager) {
        Zel::LogError("RenderServerCreate> the back end made no manager");
        return false;
    }
    // Stored before Initialize, so lookups find the manager while it starts. The mutex stays held
    // throughout, so Initialize must not call RenderServerGetFailure on this thread, and other
    // threads asking for failures wait.
    g_manager.store(manager);
    return manager->Initialize(platformSettings, settings);
}

bool RenderServerDestroy()
{
    std::lock_guard<std::mutex> hold(g_managerLock);
    RenderServerManager* manager = g_manager.load();
    if (!manager || !manager->Shutdown())
        return false;
    // Cleared before the delete, so a later lookup gets null and not a dead pointer.
    g_manager.store(nullptr);
    delete manager;
    return true;
}

RenderServerManager* RenderServerGetManager()
{
    // Nothing keeps the manager alive for the caller, who must not use the pointer across a
    // RenderServerDestroy.
    return g_manager.load();
}

RenderIface::RenderFailure* RenderServerGetFailure(bool* lastOne)
{
    if (lastOne)
        *lastOne = false;
    {
        // Popping under the lock keeps RenderServerDestroy from deleting the manager during the
        // call.
        std::lock_guard<std::mutex> hold(g_managerLock);
        if (RenderServerManager* manager = g_manager.load())
            return manager->PopFailure();
    }
    if (lastOne)
        *lastOne = true;
    auto* failure = new RenderIface::RenderFailure(0, kSourceFile, __LINE__);
    failure->summary = "No render server manager.";
    failure->details = "Either it has not been initialized or has already been shutdown.";
    return failure;
}

int32_t LogRenderServerFailures()
{
    Zel::LogError("Renderer initialization has failed.");
    Zel::LogError("Details follow:");
    int32_t logged = 0;
    // Bounded as well: a manager can only have queued so many.
    for (int32_t i = 0; i < 1000; ++i) {
        bool lastOne = false;
        RenderIface::RenderFailure* failure = RenderServerGetFailure(&lastOne);
        if (!failure)
            break;
        const char* kind = RenderFailureKindText(failure->kind);
        // A null string must not reach %s, hence the empty text for an unknown kind.
        Zel::LogError("Type: %s", kind ? kind : "");
        Zel::LogError("Summary: %s", failure->summary.c_str());
        Zel::LogError("Details: %s", failure->details.c_str());
        Zel::LogError("File: %s:%d", failure->sourceFile ? failure->sourceFile : "", failure->sourceLine);
        failure->Release();
        ++logged;
        if (lastOne)
            break;
    }
    return logged;
}

const char* RenderFailureKindText(int32_t kind)
{
    static const char* const kTexts[] = {
        "Unspecific generic initialization failure.",
        "Failure initializing Graphics API.",
        "Shader compilation error.",
        "Material initializaiton error.",
        "Post processing effect initializaiton error.",
        "Thread/WorkStage initializaiton error.",
        "Unsupported platform.",
    };
    // The bound 6 belongs to the seven texts above and has to move with them: 6 gives "Unsupported
    // platform.", 7 gives null.
    return kind >= 0 && kind <= 6 ? kTexts[kind] : nullptr;
}

} // namespace E2
