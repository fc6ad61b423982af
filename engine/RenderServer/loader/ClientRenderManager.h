#pragma once

#include "fsm/FSM.h"
#include "manager/RenderServerManager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Zel {
class ParamList;
}

namespace E2 {

// One renderer plug-in found by the scan: its library and its support score.
struct RendererEntry
{
    std::string path;
    float score = 0.0f;
};

// "enumerateRenderersComplete_ClientExtEvt" and "loadRendererComplete_ClientExtEvt":
// whether renderers were found, or whether the renderer is loaded.
class ClientRenderStatus : public Zel::EventMsgBase
{
public:
    ClientRenderStatus(const Zel::PString& name, bool ok) : Zel::EventMsgBase(name, 1), success(ok ? 1 : 0) {}
    Zel::EventMsgBase* Clone() const override { return new ClientRenderStatus(GetEventName(), success != 0); }
    uint32_t success;
};

// "LoadRenderer": the renderer to load.
class LoadRendererMsg : public Zel::EventMsgBase
{
public:
    LoadRendererMsg(const Zel::PString& name, const RendererEntry& e) : Zel::EventMsgBase(name, 1), entry(e) {}
    Zel::EventMsgBase* Clone() const override { return new LoadRendererMsg(GetEventName(), entry); }
    RendererEntry entry;
};

// The client side of starting and stopping the render server. Two machines:
// the scan for renderer plug-ins (0 idle, 1 requested, 2 scanning, 3 done)
// and the load (0 idle, 1 load requested, 2 loading, 3 loaded, 4 unloading,
// 5 failed). Inputs are fed under the manager's lock; the event listeners
// take it themselves. The first instance is the process-wide one.
//
// Locks: the manager lock is released by the scan while it walks the folder
// and is never held while an event is posted synchronously.
class ClientRenderManager
{
public:
    enum EnumerationInput : int32_t
    {
        kEnumRequest = 0,
        kEnumScanFromEvent = 1,
        kEnumScanNow = 2,
        kEnumScanFinished = 3
    };
    enum LoadInput : int32_t
    {
        kLoadRequest = 0,
        kLoadNow = 1,
        kLoadUnload = 2,
        kLoadFailed = 3,
        kLoadSucceeded = 4
    };
    static constexpr int32_t kStatusFailed = 0;
    static constexpr int32_t kStatusReady = 1;
    static constexpr int32_t kStatusPending = 2;

    explicit ClientRenderManager(Zel::ParamList* appSettings);
    ~ClientRenderManager();
    ClientRenderManager(const ClientRenderManager&) = delete;
    ClientRenderManager& operator=(const ClientRenderManager&) = delete;

    static ClientRenderManager* Get();

    // Starts the server now with the registered back end: 2 when accepted, else 0.
    int32_t LoadRenderer(const RenderServerSettings& settings);
    bool Unload();
    // 1 ready, 2 pending, 0 failed or nothing loading.
    int32_t GetLoadStatus();
    bool RequestEnumeration();
    bool EnumerateNow();
    bool RequestLoad(const RendererEntry& entry);

    // The folder the scan walks. It must be absolute (the installation's
    // plug-in folder): an empty or relative one is never scanned.
    void SetRendererFolder(const std::string& folder);
    // File names the scan may load; every other library is left unopened.
    void SetRendererAllowList(const std::vector<std::string>& names);
    std::vector<RendererEntry> GetRenderers();
    int32_t GetEnumerationState();
    int32_t GetLoadState();

private:
    struct LoadArguments;
    using EnumMachine = FSM<ClientRenderManager, 4, 4>;
    using LoadMachine = FSM<ClientRenderManager, 6, 5>;
    static void BuildEnumeration(EnumMachine& m);
    static void BuildLoad(LoadMachine& m);

    static bool BeginEnumerate(void* self, void* argument);
    static bool Scan(void* self, void* argument);
    static bool SignalEnumerateComplete(void* self, void* argument);
    static bool BeginLoad(void* self, void* argument);
    static bool StartServer(void* self, void* argument);
    static bool SignalLoadComplete(void* self, void* argument);
    static bool CancelLoadRequest(void* self, void* argument);
    static bool StopServer(void* self, void* argument);

    void OnEnumerateRenderers();
    void OnLoadRenderer(void* context, Zel::EventMsgBase* message, int32_t flags);
    void OnLoadRendererComplete(void* context, Zel::EventMsgBase* message, int32_t flags);
    void RemoveOwnListeners();

    Zel::ParamList* m_appSettings;
    std::vector<RendererEntry> m_renderers;
    std::string m_folder;
    std::vector<std::string> m_allowList;
    EnumMachine m_enumeration;
    LoadMachine m_load;
    std::mutex m_lock;
};

// Walks the subfolders of `folder` (absolute; the top folder's own files are
// not searched) for "*_11c64.so" libraries whose file name is in the
// allow-list, and appends those that CheckRendererSupport scores 0 or more.
// False when the folder is relative or cannot be listed.
bool ScanRendererFolder(const std::string& folder, std::vector<RendererEntry>& list,
                        const std::vector<std::string>& allowList, Zel::ParamList* appSettings);

// The plug-in's support score, or -1 when it is not a renderer of this build
// ("RenderGetCompileVersion" 2, "RenderGetCompileType" "FinalBuild",
// "RenderCheckSupport"). Only absolute paths are opened.
float CheckRendererSupport(const std::string& path, Zel::ParamList* appSettings);

} // namespace E2
