#pragma once

#include "library/GSOLibraryRenderPlugin.h"
#include "library/RenderPluginPlacement.h"
#include "spec/SpecReference.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"

#include "DriveRun.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class ClientScene;
class HolvarScriptContext;
class MapKindBase;
class MeshObjectRenderer;
class RenderPluginMeshRenderer;
class W2WorldState;
class WorldList;

// Script libraries of render plug-in assets ("oru-render-plugin") become
// plug-in libraries that start their plug-in on its own thread; every other
// library is what the script start-up's maker makes. Called after the script
// classes have started (their start-up installs the plain library maker).
// A library made in a bound script context gets that context's world, the
// world's clock and wind; every plug-in thread asks the shell for the user's
// tree detail when its world gives none, and takes the user's shadow quality
// as the library is made ("shadow_quality" 3 in "render"; off while the
// settings are not loaded). A mesh precache in a world measures plug-in
// meshes by the geometry the world's plug-in library builds.
void InstallRenderPluginLibraries();

// Whoever makes a world's script context binds it to the world before its
// scripts run and unbinds it before either goes; libraries made meanwhile
// keep what they were given. Any thread.
void BindRenderPluginWorld(HolvarScriptContext* context, const GSOLibraryRenderPlugin::World& world);
void UnbindRenderPluginWorld(HolvarScriptContext* context);

// A world's render side for its render plug-ins: a render world over a
// scene (the world's own unless another is given), bound (BindRenderPluginWorld) to the world's script context
// while it lives, so every plug-in library the world's scripts make puts its
// meshes' nodes into the world's scene and steps with the world. Libraries
// of the context that left an earlier render side join this one as it is
// made (GSOLibraryRenderPlugin::JoinWorld). The plug-in
// threads read the world's time as this object's copy of it (the world's
// own clock belongs to the world's thread), and the wind as last given.
// The world has no render command thread of its own here: its plug-ins run
// unfenced.
//
// Made and stepped on the world's thread; the time and the wind are read on
// any thread.
class AppRenderPluginWorld final : public W2RenderWorld
{
public:
    // The scene the plug-ins draw into: the given one, else the world's.
    // Null context: the world's script context (none: nothing is bound).
    explicit AppRenderPluginWorld(W2WorldState& world, ClientScene* scene = nullptr,
                                  HolvarScriptContext* context = nullptr);
    ~AppRenderPluginWorld() override;
    AppRenderPluginWorld(const AppRenderPluginWorld&) = delete;
    AppRenderPluginWorld& operator=(const AppRenderPluginWorld&) = delete;

    ClientScene* GetRenderScene() const override;
    HolvarRenderCommandThread* GetRenderThread() const override { return nullptr; }
    const W2RenderOriginObserver* GetWorldObserver() const override { return m_observer.get(); }

    // A world step: the time moves on, the time updaters (the plug-in
    // libraries among them) run, then the queued renderables reach the scene.
    // A negative or non-finite step counts as none.
    void Step(float seconds);
    double GetWorldTime() const { return m_time->load(); }
    // The environment's wind: a direction (any length) and a strength.
    void SetWind(float x, float y, float z, float strength);
    HolvarScriptContext* GetBoundContext() const { return m_context; }
    // Whether a plug-in library whose plug-in started was made in the bound
    // context while bound.
    bool HasPluginLibraries() const { return m_made->load() > 0; }

private:
    struct Wind
    {
        std::atomic<float> x{0.0f}, y{0.0f}, z{0.0f}, strength{0.0f};
    };
    W2WorldState& m_world;
    ClientScene* m_scene;
    HolvarScriptContext* m_context;
    std::unique_ptr<W2RenderOriginObserver> m_observer;
    // Shared with the plug-in threads' readers, which may outlive this.
    std::shared_ptr<std::atomic<double>> m_time = std::make_shared<std::atomic<double>>(0.0);
    std::shared_ptr<Wind> m_wind = std::make_shared<Wind>();
    std::shared_ptr<std::atomic<size_t>> m_made = std::make_shared<std::atomic<size_t>>(0);
};

// The drive's render side for its world's render plug-ins: a scene of its
// own and an `AppRenderPluginWorld` over the drive's world, bound to the
// world's script context, or to a context of its own while the world has
// none (the headless drive's), so plug-in libraries made there draw into
// the drive's frame. The frame joins the scene only once a plug-in library
// was made whose plug-in started: until then (and for good when the plug-in
// cannot be loaded) the drive's picture is its own, unchanged.
//
// While it lives, the drive's mesh objects draw through a
// `RenderPluginMeshRenderer` in front of their own render client: a mesh
// that names a render plug-in asset is drawn by that asset's library in the
// side's context (made as the first such mesh is). Like the drive's other
// meshes, a plug-in mesh loads with its first instance rather than ahead of
// it, and Settle waits for what the plug-ins were asked to make.
//
// Made, stepped and dropped on the drive's thread; the world's parts run on
// the world's thread (DriveSession::WithWorld). Lives shorter than its
// session.
class AppDriveRenderPlugins final : public drive::DriveRenderSide
{
public:
    // Null when the session has no world.
    static std::unique_ptr<drive::DriveRenderSide> Make(drive::DriveSession& session);
    ~AppDriveRenderPlugins() override;

    void Step(float seconds) override;
    uint64_t DrawnScene() const override;
    // Once a plug-in library has started: waits (up to 2 s for each) until
    // every plug-in has run what it was asked and its meshes and nodes are
    // in the scene, and answers true. False (at once) before.
    bool Settle() override;
    // The context the world's plug-in libraries are made in.
    HolvarScriptContext* Context() const { return m_world ? m_world->GetBoundContext() : nullptr; }
    AppRenderPluginWorld* World() const { return m_world.get(); }

private:
    explicit AppDriveRenderPlugins(drive::DriveSession& session);
    drive::DriveSession& m_session;
    std::unique_ptr<ClientScene> m_scene;
    std::unique_ptr<HolvarScriptContext> m_ownContext;
    std::unique_ptr<AppRenderPluginWorld> m_world;
    // World thread: the mesh objects' render client before the side's, and
    // the side's in front of it (null: the session had no mesh objects).
    MeshObjectRenderer* m_inner = nullptr;
    std::unique_ptr<RenderPluginMeshRenderer> m_meshes;
};

// The render side of a world that is no drive (the route editor's) for its
// render plug-ins: an `AppRenderPluginWorld` over the world drawing into the
// scene the world's frame joins, bound to the world's script context, or to
// a context of its own while the world has none, so plug-in libraries made
// there put their meshes' nodes into that frame and step with the world.
// The renderer is taken as up while it lives (the frame may be drawn on a
// server of the frame's own).
//
// Such a world's mesh objects draw their plug-in meshes through no plug-in,
// so the placed objects of its list whose mesh table has an entry drawn by
// an allowed render plug-in are shown here: the entry's mesh is asked of the
// plug-in's library, and once it is loaded an instance of it stands where
// the object does (moved as the object moves, gone as it goes), at the
// mesh's place in the object: as the object's mesh object poses it while
// that object's meshes exist (a point on a skinned parent follows its
// bones), else as its table and loaded mesh files give it. The list is walked for those objects only when an object
// joined or left it since (its membership stamp); a step places only the
// objects found then, so a large route costs a step little.
//
// Made, stepped and dropped on the world's thread; the scene outlives it.
class AppWorldRenderPlugins final
{
public:
    using LibraryFinder = std::function<HolvarScriptLibrary*(const KUID& plugin)>;

    AppWorldRenderPlugins(W2WorldState& world, ClientScene& scene);
    ~AppWorldRenderPlugins();
    AppWorldRenderPlugins(const AppWorldRenderPlugins&) = delete;
    AppWorldRenderPlugins& operator=(const AppWorldRenderPlugins&) = delete;

    // A world step: the plug-in world's time moves on and its queued
    // renderables reach the scene.
    void Step(float seconds);
    // The context the world's plug-in libraries are made in.
    HolvarScriptContext* Context() const { return m_world->GetBoundContext(); }
    AppRenderPluginWorld& World() const { return *m_world; }
    // The libraries the placed objects' plug-in meshes are drawn by: the
    // bound context's (made as scripts ask) unless another finder is set.
    void SetLibraryFinder(LibraryFinder find) { m_find = std::move(find); }
    // The placed objects' plug-in mesh instances standing now.
    size_t CountObjectInstances() const { return m_instances.size(); }
    // The placed objects with an entry an allowed plug-in draws, as the
    // last walk of the list found them.
    size_t CountFollowedObjects() const { return m_followed.size(); }

private:
    struct Instance
    {
        SpecReference spec;
        GSOLibraryRenderPlugin* library = nullptr;
        RenderPluginPlacement at;
    };
    using Key = std::pair<const void*, uint32_t>;
    // A placed object with the entries of its spec's table a plug-in draws.
    struct Followed
    {
        MapKindBase* object = nullptr;
        SpecReference spec;
        std::vector<uint32_t> entries;
    };
    // The placed objects' instances made, moved and dropped as they stand.
    void ShowObjects();
    // The objects of the list to follow, and the stamp they were found at.
    void FindFollowed(const WorldList* list);
    void Drop(const Key& key, Instance& instance);

    W2WorldState& m_state;
    std::unique_ptr<HolvarScriptContext> m_ownContext;
    std::unique_ptr<AppRenderPluginWorld> m_world;
    LibraryFinder m_find;
    std::map<Key, Instance> m_instances;
    std::vector<Followed> m_followed;
    const WorldList* m_followedList = nullptr;
    uint64_t m_followedStamp = 0;
};

// The installation's own render plug-in asset (the sample content's), whose
// "oru-library-name" is kSampleRenderPluginLibrary.
inline constexpr KUID kSampleRenderPluginAsset{-1, 990080, 127};
inline constexpr const char* kSampleRenderPluginLibrary = "samplerenderplugin";

// The program's drives make their render side with AppDriveRenderPlugins.
// Mesh tables take the installation's own render plug-in asset, and only
// its library loads, from the "plugins" folder beside the program when there
// is one (a build keeps its plug-ins beside its program, as an installation
// keeps them beside its resources).
void InstallDriveRenderPlugins();
