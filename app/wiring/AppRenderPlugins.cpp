#include "AppRenderPlugins.h"

#include "DriveSession.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "manager/KOBSpecLookup.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "ORUPluginModule.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "library/RenderPluginMeshRenderer.h"
#include "table/MeshTableSpecMixin.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "context/HolvarScriptContext.h"
#include "log/ZelLogChannel.h"
#include "nodes/ClientScene.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "index/AssetIndex.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"
#include "thread/RenderFrameClock.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace {

struct BoundWorld
{
    GSOLibraryRenderPlugin::World world;
};

std::mutex g_renderPluginWorldsLock;
std::map<HolvarScriptContext*, BoundWorld> g_worlds; // under g_renderPluginWorldsLock

void Bind(HolvarScriptContext* context, const GSOLibraryRenderPlugin::World& world)
{
    if (!context)
        return;
    std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
    g_worlds[context] = BoundWorld{world};
}

GSOLibraryRenderPlugin::World FindWorld(HolvarScriptContext* context)
{
    GSOLibraryRenderPlugin::World found;
    {
        std::lock_guard<std::mutex> hold(g_renderPluginWorldsLock);
        auto it = g_worlds.find(context);
        if (it != g_worlds.end())
            found = it->second.world;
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

// The drive's meshes load at once, with their first instance: a plug-in
// mesh asked for ahead of it is ready at once too, so the object makes its
// instance (and the library loads the mesh for it) as it shows.
class DrivePluginMeshes final : public RenderPluginMeshRenderer
{
public:
    using RenderPluginMeshRenderer::RenderPluginMeshRenderer;
    bool PreloadPluginMesh(const KUID&, MeshObject&, uint32_t) override { return false; }
};

constexpr std::chrono::milliseconds kSettleLimit{2000};

// The render-command threads' clock while drives draw with renderers of
// their own (the headless drive's): the renderer is up while such a drive's
// render side lives, whatever the program's own renderer did; the rest is
// the program's clock. Installed once and never freed: a command thread
// keeps the clock it started with.
class DriveFrameClock final : public RenderFrameClock
{
public:
    // A side begins: the clock goes in front of the installed one unless it is there.
    static DriveFrameClock& Get()
    {
        static DriveFrameClock* const clock = new DriveFrameClock(); // never freed, see above
        return *clock;
    }
    void Hold()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_sides++ == 0 && &RenderFrameClock::Get() != this)
            m_program.store(RenderFrameClock::Install(this));
    }
    // A side ends: after the last, the program's clock is back in front.
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_sides == 0 && &RenderFrameClock::Get() == this)
            RenderFrameClock::Install(m_program.load());
    }

    bool WaitForRendererInit() override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_sides > 0)
                return true;
        }
        return Program().WaitForRendererInit();
    }
    int32_t WorldFrameNumber() override { return Program().WorldFrameNumber(); }
    int32_t RenderAcknowledgedFrame() override { return Program().RenderAcknowledgedFrame(); }
    uint32_t RenderFrameIndex() override { return Program().RenderFrameIndex(); }
    float GetSharedFrameDuration(int32_t frame, int32_t previous, float elapsed) override
    {
        return Program().GetSharedFrameDuration(frame, previous, elapsed);
    }
    int32_t AdvanceWorldFrame() override { return Program().AdvanceWorldFrame(); }
    bool IsLoadingSuspended() override { return Program().IsLoadingSuspended(); }

private:
    DriveFrameClock() = default;
    RenderFrameClock& Program()
    {
        RenderFrameClock* program = m_program.load();
        return program ? *program : m_base;
    }
    std::mutex m_lock;
    int32_t m_sides = 0; // under m_lock
    std::atomic<RenderFrameClock*> m_program{nullptr};
    RenderFrameClock m_base;
};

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
    Bind(context, world);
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
    std::shared_ptr<std::atomic<size_t>> made = m_made;
    bound.started = [made] { made->fetch_add(1); };
    Bind(m_context, bound);
    // The context outlived an earlier render side of the world (the editor's
    // frame went to a new server): the libraries it made left that side's
    // render world and start again in this one.
    GSOLibraryRenderPlugin::JoinWorld(m_context);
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
    // The drive draws with a renderer of its own, up before its side is made.
    DriveFrameClock::Get().Hold();
    m_session.WithWorld([&](W2WorldState& world, WorldList*) {
        HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
        if (!context) {
            m_ownContext = std::make_unique<HolvarScriptContext>();
            context = m_ownContext.get();
        }
        m_world = std::make_unique<AppRenderPluginWorld>(world, m_scene.get(), context);
    });
    if (!m_world)
        return;
    HolvarScriptContext* context = m_world->GetBoundContext();
    Ground* ground = nullptr;
    m_session.WithWorld([&](W2WorldState& world, WorldList*) { ground = GroundWorldMember::FindGround(world); });
    m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
        m_inner = meshes.renderer;
        m_meshes = std::make_unique<DrivePluginMeshes>(
            m_inner, RenderPluginMeshRenderer::InContext(context),
            [ground](const WorldCoordinate& at) { return ground ? ground->GetHeightAt(at) : 0.0f; });
        meshes.renderer = m_meshes.get();
    });
}

AppDriveRenderPlugins::~AppDriveRenderPlugins()
{
    // The mesh objects draw through their own render client again, and the
    // libraries leave the render world before it goes, on the world's thread.
    m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
        if (m_meshes && meshes.renderer == m_meshes.get())
            meshes.renderer = m_inner;
    });
    m_session.WithWorld([&](W2WorldState&, WorldList*) {
        m_meshes.reset();
        // A context of the world's own outlives this side: its libraries
        // that draw into this side's render world leave it first.
        if (m_world)
            GSOLibraryRenderPlugin::LeaveWorld(m_world->GetBoundContext(), m_world.get());
        m_ownContext.reset();
        m_world.reset();
    });
    m_meshes.reset();
    m_ownContext.reset();
    m_world.reset();
    DriveFrameClock::Get().Release();
}

void AppDriveRenderPlugins::Step(float seconds)
{
    m_session.WithWorld([&](W2WorldState&, WorldList*) { m_world->Step(seconds); });
}

uint64_t AppDriveRenderPlugins::DrawnScene() const
{
    return m_world && m_world->HasPluginLibraries() ? m_scene->GetServerHandle() : 0;
}

bool AppDriveRenderPlugins::Settle()
{
    if (!m_world || !m_world->HasPluginLibraries() || !m_world->GetBoundContext())
        return false;
    std::vector<ORURenderPluginThread*> threads;
    m_session.WithWorld([&](W2WorldState&, WorldList*) {
        for (HolvarScriptLibrary* library : m_world->GetBoundContext()->GetLibraries()) {
            auto* plugin = dynamic_cast<GSOLibraryRenderPlugin*>(library);
            if (plugin && plugin->GetWorld() == m_world.get() && plugin->GetPluginThread())
                threads.push_back(plugin->GetPluginThread());
        }
    });
    // The libraries live as long as the context, which goes only with this
    // object, on this thread: their threads may be waited for off the world's.
    for (ORURenderPluginThread* thread : threads)
        if (!thread->Settle(kSettleLimit))
            Zel::LogWarning("AppDriveRenderPlugins::Settle> a render plug-in did not finish its work in time");
    return true;
}

AppWorldRenderPlugins::AppWorldRenderPlugins(W2WorldState& world, ClientScene& scene) : m_state(world)
{
    DriveFrameClock::Get().Hold();
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    if (!context) {
        m_ownContext = std::make_unique<HolvarScriptContext>();
        context = m_ownContext.get();
    }
    m_world = std::make_unique<AppRenderPluginWorld>(world, &scene, context);
    m_find = RenderPluginMeshRenderer::InContext(context);
}

AppWorldRenderPlugins::~AppWorldRenderPlugins()
{
    // The instances go while their libraries stand.
    for (auto& [key, instance] : m_instances)
        Drop(key, instance);
    m_instances.clear();
    // A context of the world's own outlives this side: its libraries that
    // draw into this side's render world leave it first (and join the next
    // side made for the world).
    GSOLibraryRenderPlugin::LeaveWorld(m_world->GetBoundContext(), m_world.get());
    m_ownContext.reset();
    m_world.reset();
    DriveFrameClock::Get().Release();
}

void AppWorldRenderPlugins::Step(float seconds)
{
    ShowObjects();
    m_world->Step(seconds);
}

void AppWorldRenderPlugins::Drop(const Key& key, Instance& instance)
{
    instance.library->DestroyMeshInstance(instance.spec, key.second,
                                          uint32_t(reinterpret_cast<uintptr_t>(key.first)) + key.second);
}

void AppWorldRenderPlugins::FindFollowed(const WorldList* list)
{
    m_followed.clear();
    m_followedList = list;
    m_followedStamp = list ? list->GetMembershipStamp() : 0;
    if (!list)
        return;
    list->ForEach([&](WorldListItem* item) {
        auto* object = dynamic_cast<MapKindBase*>(item);
        if (!object)
            return;
        Followed followed{object, object->GetSpecReference(), {}};
        if (KUID asset = object->GetAssetKUID(); !followed.spec.Get() && !asset.IsNull())
            KOBGetSpecFromAsset(followed.spec, nullptr, asset, nullptr, false, false);
        auto* table = dynamic_cast<MeshTableSpecMixin*>(followed.spec.Get());
        // Linking reads which entries a plug-in draws.
        if (table && !table->IsLinked())
            table->LinkMeshes();
        for (uint32_t i = 0; table && i < table->GetMeshCount(); ++i) {
            const KUID plugin = table->GetRenderPluginKUID(i);
            if (!plugin.IsNull() && MeshTableSpecMixin::IsRenderPluginAllowed(plugin))
                followed.entries.push_back(i);
        }
        if (!followed.entries.empty())
            m_followed.push_back(std::move(followed));
    });
}

void AppWorldRenderPlugins::ShowObjects()
{
    Objects* objects = Objects::Find(&m_state);
    const WorldList* list = objects ? &objects->GetList() : nullptr;
    // An object that joined or left (or a list that is another) is found
    // on a new walk; until then the followed objects are those there.
    if (list != m_followedList || (list && list->GetMembershipStamp() != m_followedStamp))
        FindFollowed(list);
    std::set<Key> seen;
    Ground* ground = GroundWorldMember::FindGround(m_state);
    for (Followed& followed : m_followed) {
        MapKindBase* object = followed.object;
        const SpecReference& spec = followed.spec;
        auto* table = dynamic_cast<MeshTableSpecMixin*>(spec.Get());
        for (const uint32_t i : followed.entries) {
            const KUID plugin = table->GetRenderPluginKUID(i);
            auto* library = m_find ? dynamic_cast<GSOLibraryRenderPlugin*>(m_find(plugin)) : nullptr;
            const Key key{object, i};
            auto found = m_instances.find(key);
            // Another object where a gone one was, or another library: made again.
            if (found != m_instances.end() && (found->second.spec.Get() != spec.Get() || found->second.library != library)) {
                Drop(key, found->second);
                m_instances.erase(found);
                found = m_instances.end();
            }
            if (!library)
                continue;
            seen.insert(key);
            RenderPluginPlacementSource source;
            source.hasWorldCoordinate = true;
            source.coordinate = object->GetPosition();
            source.orientation.FromEuler(0.0f, 0.0f, object->GetYaw());
            // The object's mesh object, while its meshes exist, gives the
            // mesh's place in the object as this step poses its parents; else
            // the table and its loaded meshes give it as their files do.
            MeshObject* meshes = object->GetMeshObject();
            const MeshObjectSpatialNode* node = object->GetSpatialNode();
            if (meshes && node && node->IsShown()) {
                meshes->FollowAnimatedPoints();
                meshes->GetMeshTransformInObject(i, source.meshOffset, source.meshOrientation);
            } else {
                RenderPluginMeshInTable(*table, i, source.meshOffset, source.meshOrientation);
            }
            // The instance's value is its mesh scale at the object's place, as in the drive.
            if (const MeshObjectSpecMixin* mixin = MeshObjectSpecMixin::Of(spec))
                source.variation = MeshObject::MeshScaleAt(*mixin, i, &source.coordinate);
            source.groundHeight = [ground](const WorldCoordinate& at) { return ground ? ground->GetHeightAt(at) : 0.0f; };
            const RenderPluginPlacement at = PlaceRenderPluginMesh(source);
            const uint32_t instance = uint32_t(reinterpret_cast<uintptr_t>(key.first)) + i;
            if (found != m_instances.end()) {
                Instance& shown = found->second;
                if (at.cellX != shown.at.cellX || at.cellY != shown.at.cellY || at.position.x != shown.at.position.x ||
                    at.position.y != shown.at.position.y || at.position.z != shown.at.position.z ||
                    at.angle != shown.at.angle) {
                    library->SetMeshInstancePosition(spec, i, instance, at);
                    shown.at = at;
                }
                continue;
            }
            // Asked of the library until it has the mesh, then shown.
            const MeshTableEntry* entry = table->GetEntry(i);
            if (!entry->HasFlag(MeshTableEntry::kPluginReady)) {
                table->RequestRenderPluginMesh(i, [&](const KUID&) {
                    library->PreloadMesh(spec, i);
                    return true;
                });
                continue;
            }
            if (library->CreateMeshInstance(spec, i, instance, at))
                m_instances[key] = Instance{spec, library, at};
        }
    }
    for (auto it = m_instances.begin(); it != m_instances.end();)
        if (!seen.count(it->first)) {
            Drop(it->first, it->second);
            it = m_instances.erase(it);
        } else {
            ++it;
        }
}

void InstallDriveRenderPlugins()
{
    drive::SetDriveRenderSideMaker(&AppDriveRenderPlugins::Make);
    MeshTableSpecMixin::SetRenderPluginAllowList({kSampleRenderPluginAsset});
    ORUPluginModule::SetAllowList({kSampleRenderPluginLibrary});
    std::string folder(CXGetExecutablePath().View());
    CXPath::RemoveLastPathComponent(folder);
    CXPath::AppendPathComponent(folder, "plugins");
    std::error_code code;
    if (std::filesystem::is_directory(CXPath::ToNative(folder), code))
        ORURenderPluginThread::SetPluginFolder(CXString(folder.data(), folder.size()));
}
