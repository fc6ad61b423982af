#include "library/GSOLibraryRenderPlugin.h"

#include "args/GSNativeArgs.h"
#include "kinds/SpecKinds.h"
#include "manager/SpecsManager.h"
#include "natives/GSNativeFunction.h"
#include "spec/HolvarBaseSpec.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
HolvarScriptLibrary::Maker g_previousMaker = nullptr;          // under g_lock
GSOLibraryRenderPlugin::WorldFinder g_findWorld;               // under g_lock
std::map<KUID, std::weak_ptr<ORUGraphicsResourceCache>> g_caches; // under g_lock

HolvarScriptLibrary* MakeLibrary(HolvarScriptContext* context, const SpecReference& spec)
{
    if (spec.As<GSOLibraryRenderPluginSpec>())
        return new GSOLibraryRenderPlugin(context, spec);
    HolvarScriptLibrary::Maker previous;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        previous = g_previousMaker;
    }
    return previous ? previous(context, spec) : nullptr;
}

SpecReference FindSpec(const KUID& kuid)
{
    SpecsManager* manager = SpecsManager::Get();
    return manager ? manager->GetSpec(kuid, nullptr, true, nullptr) : SpecReference();
}

} // namespace

GSOLibraryRenderPlugin::GSOLibraryRenderPlugin(HolvarScriptContext* context, const SpecReference& held)
    : GSOLibrary(context, held)
{
    auto* base = spec.As<HolvarBaseSpec>();
    if (!base)
        return;
    const Zel::PString name = base->GetConfig().GetString(Zel::PString("oru-library-name"));
    W2RenderWorld* world = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_findWorld)
            world = g_findWorld(context);
    }
    auto* thread = new ORURenderPluginThread(world, CXString(name.TextOrEmpty()), GetResourceCache(base->GetKUID()));
    if (!thread->LoadPlugin()) {
        ORURenderPluginThread::Shutdown(thread);
        return;
    }
    m_thread = thread;
    m_loader = std::make_unique<GSOLibraryRenderPluginLoader>(m_thread, &FindSpec);
    m_meshes = std::make_unique<GSOLibraryRenderPluginMeshes>(m_thread, m_loader.get());
}

GSOLibraryRenderPlugin::~GSOLibraryRenderPlugin()
{
    m_meshes.reset();
    m_loader.reset();
    ORURenderPluginThread::Shutdown(m_thread);
    m_thread = nullptr;
}

void GSOLibraryRenderPlugin::InstallMaker()
{
    HolvarScriptLibrary::Maker previous = HolvarScriptLibrary::SetMaker(&MakeLibrary);
    std::lock_guard<std::mutex> hold(g_lock);
    if (previous != &MakeLibrary)
        g_previousMaker = previous;
}

void GSOLibraryRenderPlugin::SetWorldFinder(WorldFinder finder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_findWorld = std::move(finder);
}

std::shared_ptr<ORUGraphicsResourceCache> GSOLibraryRenderPlugin::GetResourceCache(const KUID& asset)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::shared_ptr<ORUGraphicsResourceCache> cache = g_caches[asset].lock();
    if (!cache) {
        cache = std::make_shared<ORUGraphicsResourceCache>();
        g_caches[asset] = cache;
    }
    return cache;
}

bool GSOLibraryRenderPlugin::LibraryCall(const std::string& name, const std::vector<std::string>& arguments)
{
    return m_thread && m_thread->QueueCallLibraryFunction(name, arguments);
}

bool GSOLibraryRenderPlugin::HandleLibraryCall(GSRuntime::GSStack* stack)
{
    using namespace GSRuntime;
    if (!m_thread)
        return false;
    Zel::String name;
    if (!GSNativeArgs(stack).GetStringValue(1, name, false))
        return false;
    std::vector<std::string> arguments;
    GSObjectReference* owner = GSOwnerOf(GSNativeArg(stack, 2));
    if (owner && owner->kind == GSKindArray) {
        auto* array = static_cast<GSArray*>(owner);
        for (int64_t i = 0; i < array->length; ++i) {
            GSObjectReference* element = GSOwnerOf(array->items[i]);
            if (element && element->kind == GSKindString) {
                const char* text = static_cast<GSString*>(element)->text.Text();
                arguments.push_back(text ? text : "");
            }
        }
    }
    if (!LibraryCall(name.Text() ? name.Text() : "", arguments))
        return false;
    stack->PushString(context, "");
    return true;
}

void GSOLibraryRenderPlugin::Update(float step, float windX, float windY, float windZ, float strength)
{
    if (!m_meshes)
        return;
    const float length = std::sqrt(windX * windX + windY * windY + windZ * windZ);
    if (length > 0.0f) {
        windX /= length;
        windY /= length;
        windZ /= length;
    }
    m_meshes->Update(step, windX, windY, windZ, strength);
}
