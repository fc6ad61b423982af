#pragma once

#include "library/GSOLibrary.h"
#include "library/GSOLibraryRenderPluginMeshes.h"
#include "library/RenderPluginPlacement.h"
#include "pluginthread/ORURenderPluginThread.h"
#include "renderables/W2TimeUpdater.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class W2RenderWorld;

// The script library object of a render plug-in asset (kind
// "oru-render-plugin"): starts the plug-in named by the spec's
// "oru-library-name" on its own thread, with the loader and the mesh entries,
// and forwards the world step, the wind and script library calls. A plug-in
// that does not start leaves a library without a thread: every hook then
// does nothing and library calls are not handled.
//
// Every plug-in thread of one asset shares that asset's resource cache.
class GSOLibraryRenderPlugin : public GSOLibrary
{
public:
    // What a script context's world gives its plug-in libraries: the render
    // world (null: none yet) whose steps drive the library, what the plug-in
    // thread asks each frame, the environment's wind (direction and
    // strength; null: still air), and whether the user's top shadow quality
    // keeps billboard meshes in the shadow pass.
    struct World
    {
        World(W2RenderWorld* world = nullptr) : world(world) {}
        W2RenderWorld* world;
        ORURenderPluginThread::FrameSources frames;
        std::function<void(float (&direction)[3], float& strength)> wind;
        bool shadowQuality = false;
        // Told once the library's plug-in has started (null: nobody asks).
        std::function<void()> started;
    };
    // The world of a script context; set by the program.
    using WorldFinder = std::function<World(HolvarScriptContext* context)>;

    GSOLibraryRenderPlugin(HolvarScriptContext* context, const SpecReference& spec);
    ~GSOLibraryRenderPlugin() override;

    // Puts a maker in front of the installed one: render plug-in specs get
    // this class, every other spec what the earlier maker makes.
    static void InstallMaker();
    static void SetWorldFinder(WorldFinder finder);
    // The asset's cache, made on first use and kept while a thread uses it.
    static std::shared_ptr<ORUGraphicsResourceCache> GetResourceCache(const KUID& asset);

    // The library's world goes before it (its context outlives the world's
    // render side): the plug-in stops and its meshes go, and the library
    // stays as one whose plug-in did not start. World thread.
    void LeaveWorld();
    // A library that left its world starts its plug-in again in the world
    // its context is bound to now (a new render side of the same world):
    // the plug-in begins afresh, so its meshes and instances are asked for
    // again, and it is given the scripts' library calls again, in the order
    // they were made (the last kRememberedCalls of them, at most
    // kRememberedCallBytes of text). True once it runs; false, doing
    // nothing, for a library that never left a world or whose context is
    // bound to none. World thread.
    bool JoinWorld();
    bool HasLeftWorld() const { return m_left; }
    // The same for every living library of the context, wherever it is kept
    // (the context's list or its maker's caller): those drawing into the
    // world leave it; those that left a world join the one the context is
    // bound to now. On the thread of the context's world.
    static void LeaveWorld(const HolvarScriptContext* context, const W2RenderWorld* world);
    static void JoinWorld(const HolvarScriptContext* context);
    bool HasPluginThread() const { return m_thread != nullptr; }
    ORURenderPluginThread* GetPluginThread() const { return m_thread; }
    GSOLibraryRenderPluginMeshes* GetMeshes() const { return m_meshes.get(); }

    // A script's library call: the name and the texts of its strings go to
    // the plug-in, and are remembered for a plug-in started again. A library
    // that left its world keeps the call for the plug-in it starts on
    // joining one (the script's request is not lost in between); false (not
    // handled) for a library whose plug-in did not start.
    bool LibraryCall(const std::string& name, const std::vector<std::string>& arguments);
    static constexpr size_t kRememberedCalls = 1024;
    static constexpr size_t kRememberedCallBytes = 1 << 20;
    size_t GetRememberedCallCount() const { return m_calls.size(); }
    // The script side of it: the function name is string argument 1 and the
    // texts of the non-null strings of the array in argument 2 follow it; a
    // handled call answers the empty string.
    bool HandleLibraryCall(GSRuntime::GSStack* stack) override;
    // A mesh of the asset's file for the spec's mesh-table entry. Without an
    // instance, a mesh met for the first time goes to the loader thread and
    // the answer is false until it is loaded (the loader then sets the
    // entry's loaded mark); with one, the mesh loads at once and the answer
    // is true. False (logged) for a null spec, and without a plug-in thread.
    bool LoadMeshResource(const SpecReference& meshSpec, uint32_t meshIndex, const KUID& kuid, const CXString& file);
    bool LoadMeshResource(const SpecReference& meshSpec, uint32_t meshIndex, const KUID& kuid, const CXString& file,
                          uint32_t instance);
    // The mesh table's hooks for an entry drawn by this plug-in.
    void PreloadMesh(const SpecReference& meshSpec, uint32_t meshIndex);
    bool CreateMeshInstance(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance, int16_t cellX,
                            int16_t cellY, float x, float y, float z, float angle, float value);
    void SetMeshInstancePosition(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance, int16_t cellX,
                                 int16_t cellY, float x, float y, float z, float angle, float value);
    void DestroyMeshInstance(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance);
    // The same, placed by PlaceRenderPluginMesh.
    bool CreateMeshInstance(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance,
                            const RenderPluginPlacement& at)
    {
        return CreateMeshInstance(meshSpec, meshIndex, instance, at.cellX, at.cellY, at.position.x, at.position.y,
                                  at.position.z, at.angle, at.value);
    }
    void SetMeshInstancePosition(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance,
                                 const RenderPluginPlacement& at)
    {
        SetMeshInstancePosition(meshSpec, meshIndex, instance, at.cellX, at.cellY, at.position.x, at.position.y,
                                at.position.z, at.angle, at.value);
    }
    // LOD 0 of the entry's mesh as the plug-in builds it (null when the spec,
    // its mesh asset or the file is missing, all logged, or without a thread).
    CXAutoReference<ClientLOD> GetMeshDefinitionForPrecache(const SpecReference& meshSpec, uint32_t meshIndex);
    // Every world step: the idle-mesh cleanup and the world's wind.
    void UpdateWorldStep(float step, float windX, float windY, float windZ, float strength);
    // A library with a plug-in thread in a world is on the world's time
    // updaters: each world step, with the wind of the world's environment.
    // (The script object's own updates keep their name.)
    void StepWithWorld(float step);
    W2RenderWorld* GetWorld() const { return m_world.world; }
    const W2TimeUpdater* GetTimeUpdater() const { return &m_stepper; }

private:
    // Starts the plug-in with the world the finder gives the context.
    bool Start();

    struct Stepper : W2TimeUpdater
    {
        explicit Stepper(GSOLibraryRenderPlugin* owner) : owner(owner) {}
        bool Update(float step) override
        {
            owner->StepWithWorld(step);
            return true;
        }
        GSOLibraryRenderPlugin* owner;
    };
    World m_world;
    Stepper m_stepper{this};
    ORURenderPluginThread* m_thread = nullptr;
    std::unique_ptr<GSOLibraryRenderPluginLoader> m_loader;
    std::unique_ptr<GSOLibraryRenderPluginMeshes> m_meshes;
    bool m_left = false;
    struct Call
    {
        std::string name;
        std::vector<std::string> arguments;
        size_t bytes;
    };
    // The scripts' calls, oldest first, for a plug-in started again.
    std::deque<Call> m_calls;
    size_t m_callBytes = 0;
    bool m_forgotCalls = false;
};
