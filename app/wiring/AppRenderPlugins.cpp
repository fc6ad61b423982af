#include "AppRenderPlugins.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "index/AssetIndex.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

std::mutex g_renderPluginWorldsLock;
std::map<HolvarScriptContext*, GSOLibraryRenderPlugin::World> g_worlds; // under g_renderPluginWorldsLock

GSOLibraryRenderPlugin::World FindWorld(HolvarScriptContext* context)
{
    GSOLibraryRenderPlugin::World found;
    {
        std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
        auto it = g_worlds.find(context);
        if (it != g_worlds.end())
            found = it->second;
    }
    if (!found.frames.speedTreeDetail)
        found.frames.speedTreeDetail = [] { return W2WorldShellServices::Get().GetSpeedtreeDetail(); };
    // Read for each library, so a changed setting reaches those made later;
    // never waits for settings that are not loaded.
    AssetIndex& index = AssetIndex::Global();
    found.shadowQuality = index.AreSettingsLoaded() && index.GetSettingInt("render", "shadow_quality", 0) == 3;
    return found;
}

// A precache in a world measures a plug-in mesh by what the world's library
// of the entry's plug-in builds (on the world's thread, where its scripts run).
CXAutoReference<ClientLOD> PrecacheGeometry(W2WorldState* world, const SpecReference& spec, const KUID& plugin,
                                            uint32_t index)
{
    HolvarScriptContext* context = world ? GSOWorldScriptMembers::GetScriptContext(*world) : nullptr;
    auto* library = context ? dynamic_cast<GSOLibraryRenderPlugin*>(context->GetScriptLibrary(plugin)) : nullptr;
    return library ? library->GetMeshDefinitionForPrecache(spec, index) : CXAutoReference<ClientLOD>();
}

} // namespace

void InstallRenderPluginLibraries()
{
    // In front of the plain maker; installing twice keeps one.
    GSOLibraryRenderPlugin::InstallMaker();
    GSOLibraryRenderPlugin::SetWorldFinder(&FindWorld);
    MeshObjectSpecMixin::SetPluginMeshSource(&PrecacheGeometry);
}

void BindRenderPluginWorld(HolvarScriptContext* context, const GSOLibraryRenderPlugin::World& world)
{
    if (!context)
        return;
    std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
    g_worlds[context] = world;
}

void UnbindRenderPluginWorld(HolvarScriptContext* context)
{
    std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
    g_worlds.erase(context);
}

AppRenderPluginWorld::AppRenderPluginWorld(W2WorldState& world, ClientScene* scene, HolvarScriptContext* context)
    : m_world(world), m_scene(scene), m_context(context ? context : GSOWorldScriptMembers::GetScriptContext(world)),
      m_observer(std::make_unique<W2RenderOriginObserver>(nullptr, this))
{
    if (!m_context)
        return;
    GSOLibraryRenderPlugin::World bound(this);
    // Shared state only: a plug-in thread may ask after this object went.
    std::shared_ptr<std::atomic<double>> time = m_time;
    bound.frames.worldTime = [time] { return time->load(); };
    std::shared_ptr<Wind> wind = m_wind;
    bound.wind = [wind](float (&direction)[3], float& strength) {
        direction[0] = wind->x.load();
        direction[1] = wind->y.load();
        direction[2] = wind->z.load();
        strength = wind->strength.load();
    };
    BindRenderPluginWorld(m_context, bound);
}

AppRenderPluginWorld::~AppRenderPluginWorld()
{
    if (m_context)
        UnbindRenderPluginWorld(m_context);
}

ClientScene* AppRenderPluginWorld::GetRenderScene() const
{
    return m_scene ? m_scene : m_world.GetScene();
}

void AppRenderPluginWorld::Step(float seconds)
{
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    m_time->store(m_time->load() + double(step));
    RunTimeUpdaters(step);
    ApplyQueuedRenderables();
}

void AppRenderPluginWorld::SetWind(float x, float y, float z, float strength)
{
    m_wind->x.store(x);
    m_wind->y.store(y);
    m_wind->z.store(z);
    m_wind->strength.store(strength);
}
