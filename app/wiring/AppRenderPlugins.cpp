#include "AppRenderPlugins.h"

#include "DriveSession.h"
#include "context/HolvarScriptContext.h"
#include "log/ZelLogChannel.h"
#include "nodes/ClientScene.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "index/AssetIndex.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

struct BoundWorld
{
    GSOLibraryRenderPlugin::World world;
    // Counts the libraries made in the context (null: not counted).
    std::shared_ptr<std::atomic<size_t>> made;
};

std::mutex g_renderPluginWorldsLock;
std::map<HolvarScriptContext*, BoundWorld> g_worlds; // under g_renderPluginWorldsLock

void Bind(HolvarScriptContext* context, const GSOLibraryRenderPlugin::World& world,
          std::shared_ptr<std::atomic<size_t>> made)
{
    if (!context)
        return;
    std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
    g_worlds[context] = BoundWorld{world, std::move(made)};
}

GSOLibraryRenderPlugin::World FindWorld(HolvarScriptContext* context)
{
    GSOLibraryRenderPlugin::World found;
    {
        std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
        auto it = g_worlds.find(context);
        if (it != g_worlds.end()) {
            found = it->second.world;
            if (it->second.made)
                it->second.made->fetch_add(1);
        }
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
    Bind(context, world, nullptr);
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
    Bind(m_context, bound, m_made);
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

std::unique_ptr<drive::DriveRenderSide> AppDriveRenderPlugins::Make(drive::DriveSession& session)
{
    std::unique_ptr<AppDriveRenderPlugins> side(new AppDriveRenderPlugins(session));
    if (!side->m_world) {
        Zel::LogWarning("AppDriveRenderPlugins::Make> the drive has no world: its render plug-ins are not drawn");
        return nullptr;
    }
    return side;
}

AppDriveRenderPlugins::AppDriveRenderPlugins(drive::DriveSession& session)
    : m_session(session), m_scene(std::make_unique<ClientScene>())
{
    m_session.WithWorld([&](W2WorldState& world, WorldList*) {
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
        if (!context) {
            m_ownContext = std::make_unique<HolvarScriptContext>();
            context = m_ownContext.get();
        }
        m_world = std::make_unique<AppRenderPluginWorld>(world, m_scene.get(), context);
    });
}

AppDriveRenderPlugins::~AppDriveRenderPlugins()
{
    // The libraries leave the render world before it goes, on the world's thread.
    m_session.WithWorld([&](W2WorldState&, WorldList*) {
        m_ownContext.reset();
        m_world.reset();
    });
    m_ownContext.reset();
    m_world.reset();
}

void AppDriveRenderPlugins::Step(float seconds)
{
    m_session.WithWorld([&](W2WorldState&, WorldList*) { m_world->Step(seconds); });
}

uint64_t AppDriveRenderPlugins::DrawnScene() const
{
    return m_world && m_world->HasPluginLibraries() ? m_scene->GetServerHandle() : 0;
}

void InstallDriveRenderPlugins()
{
    drive::SetDriveRenderSideMaker(&AppDriveRenderPlugins::Make);
}
