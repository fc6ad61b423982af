/*
 * Finds renderer plug-ins on disk and starts or stops the render server, with two state tables
 * deciding which step may follow which. A public call takes m_lock and feeds an input; the static
 * action on the matching row does the work and may feed the next input itself, as Scan does.
 * RequestEnumeration and RequestLoad go through a posted event, whose one-shot listener later
 * feeds the input that does the real work, while EnumerateNow and LoadRenderer skip that event.
 * Outcomes go out as ClientRenderStatus events.
 */
#include "ClientRenderManager.h"

#include "RenderServerInterface.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "log/ZelLogChannel.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace E2 {

namespace {

// Holds the first live instance. It is set and cleared by compare-exchange, so a second manager
// neither replaces it nor clears it when destroyed.
std::atomic<ClientRenderManager*> g_instance{nullptr};

constexpr const char* kRendererSuffix = "_11c64.so";
// Counts recursion from 0 at the top folder: the call at depth 16 still searches the files of its
// own subfolders, level 17, but goes no deeper.
constexpr int32_t kMaxScanDepth = 16;

const Zel::PString& OnEnumerateName()
{
    static const Zel::PString name("ClientRenderManager::OnEnumerateRenderers");
    return name;
}
const Zel::PString& OnLoadName()
{
    static const Zel::PString name("ClientRenderManager::OnLoadRenderer");
    return name;
}
const Zel::PString& OnLoadCompleteName()
{
    static const Zel::PString name("ClientRenderManager::OnLoadRendererComplete");
    return name;
}

// The strict size test refuses a name that is nothing but the suffix and keeps the subtraction
// from wrapping. "RenderOpenGL_11c64.so" has 21 characters and the suffix 9, so the compare starts
// at 12.
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

// Searches the files of each subfolder, not the folder's own. False means this folder could not be
// opened; a subfolder that cannot be opened is passed over, and the result of the recursive call
// is ignored.
bool ScanFolder(const std::string& folder, std::vector<RendererEntry>& list, const std::vector<std::string>& allow,
                Zel::ParamList* appSettings, int32_t depth)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    // Subfolders are gathered and the directory closed before descending, so a deep tree does not
    // hold one open handle per level. Sorting makes the order repeatable, which readdir does not
    // promise.
    std::vector<std::string> subfolders;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        // Links are not followed: a plug-in folder is real folders only.
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            subfolders.push_back(path);
    }
    ::closedir(dir);
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& sub : subfolders) {
        if (depth < kMaxScanDepth)
            ScanFolder(sub, list, allow, appSettings, depth + 1);
        DIR* files = ::opendir(sub.c_str());
        if (!files)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(files)) {
            const std::string name = entry->d_name;
            if (EndsWith(name, kRendererSuffix))
                names.push_back(name);
        }
        ::closedir(files);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = sub + "/" + name;
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            // The bare file name is compared, not the path. This must stay ahead of
            // CheckRendererSupport: dlopen runs a library's initialisers, so even asking for a
            // score executes its code.
            if (std::find(allow.begin(), allow.end(), name) == allow.end()) {
                Zel::LogWarning("ScanRendererFolder> '%s' is not a known renderer and is not loaded", path.c_str());
                continue;
            }
            const float score = CheckRendererSupport(path, appSettings);
            if (score >= 0.0f)
                list.push_back(RendererEntry{path, score});
        }
    }
    return true;
}

} // namespace

bool ScanRendererFolder(const std::string& folder, std::vector<RendererEntry>& list,
                        const std::vector<std::string>& allowList, Zel::ParamList* appSettings)
{
    if (folder.empty() || folder[0] != '/') {
        Zel::LogError("ScanRendererFolder> '%s' is not an absolute folder; renderers load only from the "
                      "installation",
                      folder.c_str());
        return false;
    }
    if (!ScanFolder(folder, list, allowList, appSettings, 0)) {
        Zel::LogError("ScanRendererFolder> cannot list '%s'", folder.c_str());
        return false;
    }
    return true;
}

// Opens the library, questions it and closes it again before returning. Each check guards the
// next: all three symbols must exist before version() is called, and RenderCheckSupport runs only
// after version and build type match.
float CheckRendererSupport(const std::string& path, Zel::ParamList* appSettings)
{
    // A name without a slash would make dlopen search the system's library paths, so such names
    // are stopped here.
    if (path.empty() || path[0] != '/') {
        Zel::LogError("CheckRendererSupport> '%s' is not an absolute path", path.c_str());
        return -1.0f;
    }
    void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        Zel::LogWarning("CheckRendererSupport> cannot load '%s': %s", path.c_str(), why ? why : "");
        return -1.0f;
    }
    using VersionFn = int (*)();
    using TypeFn = const char* (*)();
    using SupportFn = float (*)(Zel::ParamList*);
    using ResolveFn = bool (*)();
    auto version = reinterpret_cast<VersionFn>(::dlsym(library, "RenderGetCompileVersion"));
    auto type = reinterpret_cast<TypeFn>(::dlsym(library, "RenderGetCompileType"));
    auto support = reinterpret_cast<SupportFn>(::dlsym(library, "RenderCheckSupport"));
    float score = -1.0f;
    if (version && type && support && version() == 2) {
        const char* build = type();
        if (build && std::strcmp(build, "FinalBuild") == 0) {
            auto resolve = reinterpret_cast<ResolveFn>(::dlsym(library, "RenderGetNeedsSymbolResolve"));
            // A plug-in that asks for it is reopened with RTLD_NOW, so an undefined symbol fails
            // the dlopen here and not a later call. Pointers from the first handle are stale after
            // dlclose, hence support is looked up anew; if the reopen fails, the score stays -1.
            if (resolve && resolve()) {
                ::dlclose(library);
                library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                support = library ? reinterpret_cast<SupportFn>(::dlsym(library, "RenderCheckSupport")) : nullptr;
            }
            if (support)
                score = support(appSettings);
        }
    }
    if (library)
        ::dlclose(library);
    return score;
}

// What an input carries: the renderer to load and the settings it gets.
struct ClientRenderManager::LoadArguments
{
    std::string rendererName;
    RenderServerSettings settings;
    // Borrowed for the length of the DoInput call. When null, BeginLoad builds an entry from
    // rendererName with score 0.
    const RendererEntry* entry = nullptr;
};

// Both machines get this as their owner, which the actions receive as an untyped pointer and cast
// back. appSettings is not copied, so it must stay valid for later scans and server starts.
ClientRenderManager::ClientRenderManager(Zel::ParamList* appSettings)
    : m_appSettings(appSettings),
      m_allowList{"RenderOpenGL_11c64.so", "RenderDirectX11_11c64.so"},
      m_enumeration(0, this, &FSMMarkers::DoNothingReturnFalse, &BuildEnumeration),
      m_load(0, this, &FSMMarkers::DoNothingReturnFalse, &BuildLoad)
{
    ClientRenderManager* none = nullptr;
    g_instance.compare_exchange_strong(none, this);
}

ClientRenderManager::~ClientRenderManager()
{
    // No listener of ours may outlive us, whatever state the load is in.
    RemoveOwnListeners();
    ClientRenderManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

ClientRenderManager* ClientRenderManager::Get()
{
    return g_instance.load();
}

// Each row is state, input, next state, action. State 2 has a row for kEnumScanFinished alone, so
// no row starts a second scan while Scan has the lock released. State 3 takes new requests, which
// allows a rescan.
void ClientRenderManager::BuildEnumeration(EnumMachine& m)
{
    m.Set(0, kEnumRequest, 1, &BeginEnumerate);
    m.Set(0, kEnumScanNow, 2, &Scan);
    m.Set(1, kEnumScanFromEvent, 2, &Scan);
    m.Set(2, kEnumScanFinished, 3, &SignalEnumerateComplete);
    m.Set(3, kEnumRequest, 1, &BeginEnumerate);
    m.Set(3, kEnumScanNow, 2, &Scan);
}

// The two load paths meet in state 2: LoadRenderer goes there from 0 directly, RequestLoad by way
// of 1 when its event arrives. A failed load can be retried from 5, but a loaded one must be
// unloaded first, as state 3 has a row only for kLoadUnload. From 4 either outcome leads to 0
// without a status event.
void ClientRenderManager::BuildLoad(LoadMachine& m)
{
    m.Set(0, kLoadRequest, 1, &BeginLoad);
    m.Set(0, kLoadNow, 2, &StartServer);
    m.Set(0, kLoadFailed, 5, &SignalLoadComplete);
    m.Set(1, kLoadNow, 2, &StartServer);
    m.Set(1, kLoadUnload, 0, &CancelLoadRequest);
    m.Set(1, kLoadFailed, 5, &SignalLoadComplete);
    m.Set(2, kLoadUnload, 4, &StopServer);
    m.Set(2, kLoadFailed, 5, &SignalLoadComplete);
    m.Set(2, kLoadSucceeded, 3, &SignalLoadComplete);
    m.Set(3, kLoadUnload, 4, &StopServer);
    m.Set(4, kLoadFailed, 0, nullptr, &FSMMarkers::ReturnTrue);
    m.Set(4, kLoadSucceeded, 0, nullptr, &FSMMarkers::ReturnTrue);
    m.Set(5, kLoadRequest, 1, &BeginLoad);
    m.Set(5, kLoadNow, 2, &StartServer);
}

// The name is only a label here, since StartServer reads just the settings. The 2 equals
// kStatusPending: the outcome comes later, through OnLoadRendererComplete.
int32_t ClientRenderManager::LoadRenderer(const RenderServerSettings& settings)
{
    std::lock_guard<std::mutex> hold(m_lock);
    LoadArguments arguments{"builtinRenderer", settings, nullptr};
    return m_load.DoInput(kLoadNow, &arguments) ? 2 : 0;
}

bool ClientRenderManager::Unload()
{
    std::lock_guard<std::mutex> hold(m_lock);
    LoadArguments arguments;
    return m_load.DoInput(kLoadUnload, &arguments);
}

int32_t ClientRenderManager::GetLoadStatus()
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int32_t state = m_load.State();
    if (state == 1 || state == 2)
        return kStatusPending;
    if (state == 3)
        return kStatusReady;
    // With no load begun, a scan counts as pending, even a finished one: load state 0 with scan
    // state 3 gives 2, while 0 with 0 gives 0.
    if (state == 0) {
        const int32_t scan = m_enumeration.State();
        if (scan >= 1 && scan <= 3)
            return kStatusPending;
    }
    return kStatusFailed;
}

bool ClientRenderManager::RequestEnumeration()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_enumeration.DoInput(kEnumRequest, nullptr);
}

bool ClientRenderManager::EnumerateNow()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_enumeration.DoInput(kEnumScanNow, nullptr);
}

// Only the entry travels in the event, so a load started this way runs with default
// RenderServerSettings.
bool ClientRenderManager::RequestLoad(const RendererEntry& entry)
{
    std::lock_guard<std::mutex> hold(m_lock);
    LoadArguments arguments{entry.path, RenderServerSettings{}, &entry};
    return m_load.DoInput(kLoadRequest, &arguments);
}

void ClientRenderManager::SetRendererFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_folder = folder;
}

void ClientRenderManager::SetRendererAllowList(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_allowList = names;
}

std::vector<RendererEntry> ClientRenderManager::GetRenderers()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_renderers;
}

int32_t ClientRenderManager::GetEnumerationState()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_enumeration.State();
}

int32_t ClientRenderManager::GetLoadState()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_load.State();
}

// The listener is added before the post, so the event cannot arrive with nobody listening. m_lock
// is held here and OnEnumerateRenderers takes it too, so the post must not deliver on this call
// stack.
bool ClientRenderManager::BeginEnumerate(void* owner, void*)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    if (!registry)
        return false;
    auto* listener = new Zel::EventCallCppN<ClientRenderManager>(OnEnumerateName(), self,
                                                                  &ClientRenderManager::OnEnumerateRenderers);
    registry->AddListener(ClientEventNames::enumerateRenderers(), listener, false);
    listener->Release();
    static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
    return registry->PostNamed(ClientEventNames::enumerateRenderers(), 2, sender, nullptr, nullptr);
}

// Removes its own listener first, so one request leads to one scan. The stack object repeats the
// name, owner and method of the one BeginEnumerate added, to identify it.
void ClientRenderManager::OnEnumerateRenderers()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        Zel::EventCallCppN<ClientRenderManager> same(OnEnumerateName(), this,
                                                     &ClientRenderManager::OnEnumerateRenderers);
        registry->RemoveListener(ClientEventNames::enumerateRenderers(), same);
    }
    m_enumeration.DoInput(kEnumScanFromEvent, nullptr);
}

// Must be entered with m_lock held. It gives the lock up for the walk and must take it back before
// returning, because the caller's lock_guard unlocks at its end.
bool ClientRenderManager::Scan(void* owner, void*)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    self->m_renderers.clear();
    // Both are copied because the setters can change them once the lock is free; m_appSettings
    // needs no copy, being set only in the constructor.
    const std::string folder = self->m_folder;
    const std::vector<std::string> allow = self->m_allowList;
    std::vector<RendererEntry> found;
    // The walk loads libraries; the lock is not held meanwhile.
    self->m_lock.unlock();
    if (folder.empty())
        Zel::LogError("ClientRenderManager::Scan> no renderer folder is set; nothing is scanned");
    else
        ScanRendererFolder(folder, found, allow, self->m_appSettings);
    self->m_lock.lock();
    self->m_renderers = std::move(found);
    // The result is stored before this input is fed, since it leads to SignalEnumerateComplete,
    // which reads m_renderers to fill in the status.
    self->m_enumeration.DoInput(kEnumScanFinished, nullptr);
    return !self->m_renderers.empty();
}

bool ClientRenderManager::SignalEnumerateComplete(void* owner, void*)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    const bool found = !self->m_renderers.empty();
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        ClientRenderStatus status(ClientExternalEventNames::enumerateRenderersComplete(), found);
        static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
        registry->PostMessage(status, 2, sender, nullptr, nullptr);
    }
    return true;
}

// The message holds its own copy of the entry, so the caller's RendererEntry may go away once
// RequestLoad returns.
bool ClientRenderManager::BeginLoad(void* owner, void* argument)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    auto* arguments = static_cast<LoadArguments*>(argument);
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    if (!registry || !arguments)
        return false;
    auto* listener = new Zel::EventCallCppP<ClientRenderManager>(OnLoadName(), self,
                                                                  &ClientRenderManager::OnLoadRenderer);
    registry->AddListener(ClientEventNames::loadRenderer(), listener, false);
    listener->Release();
    RendererEntry entry = arguments->entry ? *arguments->entry : RendererEntry{arguments->rendererName, 0.0f};
    LoadRendererMsg message(ClientEventNames::loadRenderer(), entry);
    static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
    return registry->PostMessage(message, 2, sender, nullptr, nullptr);
}

void ClientRenderManager::OnLoadRenderer(void*, Zel::EventMsgBase* message, int32_t)
{
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        Zel::EventCallCppP<ClientRenderManager> same(OnLoadName(), this, &ClientRenderManager::OnLoadRenderer);
        registry->RemoveListener(ClientEventNames::loadRenderer(), same);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // State 0 also has a kLoadNow row, so without this test an event that arrives after Unload
    // cancelled the request would start the server anyway.
    if (m_load.State() != 1)
        return; // a late request: the machine has moved on
    auto* load = dynamic_cast<LoadRendererMsg*>(message);
    LoadArguments arguments{load ? load->entry.path : std::string(), RenderServerSettings{}, nullptr};
    m_load.DoInput(kLoadNow, &arguments);
}

// The completion listener is added ahead of RenderServerCreate, so an early completion is not
// missed. On a refusal it is taken out again, and kLoadFailed moves the machine to 5 and posts the
// failure.
bool ClientRenderManager::StartServer(void* owner, void* argument)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    auto* arguments = static_cast<LoadArguments*>(argument);
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    auto* listener = new Zel::EventCallCppP<ClientRenderManager>(OnLoadCompleteName(), self,
                                                                  &ClientRenderManager::OnLoadRendererComplete);
    if (registry)
        registry->AddListener(RenderIface::RenderServerEventNames::loadRendererComplete(), listener, false);
    listener->Release();
    // The name is not passed on: the registered factory decides the back end.
    const RenderServerSettings settings = arguments ? arguments->settings : RenderServerSettings{};
    if (RenderServerCreate(self->m_appSettings, settings, nullptr))
        return true;
    if (registry) {
        Zel::EventCallCppP<ClientRenderManager> same(OnLoadCompleteName(), self,
                                                     &ClientRenderManager::OnLoadRendererComplete);
        registry->RemoveListener(RenderIface::RenderServerEventNames::loadRendererComplete(), same);
    }
    self->m_load.DoInput(kLoadFailed, nullptr);
    return false;
}

// Unhooks itself first, so each StartServer gets one completion. A null message or one of another
// type counts as a failure, because dynamic_cast then yields null.
void ClientRenderManager::OnLoadRendererComplete(void*, Zel::EventMsgBase* message, int32_t)
{
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        Zel::EventCallCppP<ClientRenderManager> same(OnLoadCompleteName(), this,
                                                     &ClientRenderManager::OnLoadRendererComplete);
        registry->RemoveListener(RenderIface::RenderServerEventNames::loadRendererComplete(), same);
    }
    auto* status = dynamic_cast<RenderIface::RenderServerLoadStatus*>(message);
    std::lock_guard<std::mutex> hold(m_lock);
    LoadArguments arguments;
    m_load.DoInput(status && status->success ? kLoadSucceeded : kLoadFailed, &arguments);
}

// Serves both outcomes and tells them apart by state alone, so it relies on the machine having
// entered the new state before the action runs: 3 after kLoadSucceeded, 5 after kLoadFailed.
bool ClientRenderManager::SignalLoadComplete(void* owner, void*)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    const bool loaded = self->m_load.State() == 3;
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        ClientRenderStatus status(ClientExternalEventNames::loadRendererComplete(), loaded);
        if (loaded) {
            static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
            registry->PostMessage(status, 2, sender, nullptr, nullptr);
        } else {
            static const Zel::PString sender = EventSenderTag(__FILE__, __LINE__);
            registry->PostMessage(status, 2, sender, nullptr, nullptr);
        }
    }
    return loaded;
}

// Removing the listener is half of the cancel; an event already on its way is stopped by the state
// test in OnLoadRenderer.
bool ClientRenderManager::CancelLoadRequest(void* owner, void*)
{
    auto* self = static_cast<ClientRenderManager*>(owner);
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
        Zel::EventCallCppP<ClientRenderManager> same(OnLoadName(), self, &ClientRenderManager::OnLoadRenderer);
        registry->RemoveListener(ClientEventNames::loadRenderer(), same);
    }
    return true;
}

bool ClientRenderManager::StopServer(void*, void*)
{
    RenderServerDestroy();
    return true;
}

// The listeners hold a plain pointer to this object, so removal is tried for all three without
// asking which are registered. Registry() is called only when Existing() gives a manager.
void ClientRenderManager::RemoveOwnListeners()
{
    Zel::EventThreadManager* events = Zel::EventThreadManager::Existing();
    Zel::EventRegistry* registry = events ? Zel::EventThreadManager::Registry() : nullptr;
    if (!registry)
        return;
    Zel::EventCallCppN<ClientRenderManager> scan(OnEnumerateName(), this, &ClientRenderManager::OnEnumerateRenderers);
    registry->RemoveListener(ClientEventNames::enumerateRenderers(), scan);
    Zel::EventCallCppP<ClientRenderManager> load(OnLoadName(), this, &ClientRenderManager::OnLoadRenderer);
    registry->RemoveListener(ClientEventNames::loadRenderer(), load);
    Zel::EventCallCppP<ClientRenderManager> done(OnLoadCompleteName(), this,
                                                 &ClientRenderManager::OnLoadRendererComplete);
    registry->RemoveListener(RenderIface::RenderServerEventNames::loadRendererComplete(), done);
}

} // namespace E2
