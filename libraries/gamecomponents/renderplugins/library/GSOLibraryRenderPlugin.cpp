/*
 * Backs a script library with a render plug-in that runs on its own ORURenderPluginThread. The
 * installed maker builds such a library for the specs that ask for one, and its start asks the
 * installed finder for the render world, loads the plug-in and hooks into the world's time
 * updates. Script calls and mesh requests are then passed to the thread, directly or through the
 * mesh helper. When the world goes, the thread is shut down but the script calls stay recorded, so
 * that joining a world later can start a new plug-in and replay them.
 */
#include "library/GSOLibraryRenderPlugin.h"

#include "args/GSNativeArgs.h"
#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "manager/SpecsManager.h"
#include "natives/GSNativeFunction.h"
#include "renderables/W2RenderWorld.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "table/MeshTableSpecMixin.h"
#include "spec/HolvarBaseSpec.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Not recursive, and Start, GetResourceCache and the constructor all take it. Copy what is needed
// and release it before calling any of them, the finder or another maker.
std::mutex g_lock;
HolvarScriptLibrary::Maker g_previousMaker = nullptr;          // under g_lock
GSOLibraryRenderPlugin::WorldFinder g_findWorld;               // under g_lock
// Weak entries: a cache lasts only as long as someone outside the map holds it. An expired entry
// stays and is refilled at the next request for that asset.
std::map<KUID, std::weak_ptr<ORUGraphicsResourceCache>> g_caches; // under g_lock
// Plain pointers without ownership; the constructor adds each library and the destructor takes it
// out.
std::set<GSOLibraryRenderPlugin*> g_living;                       // under g_lock

// The living libraries of the context. Only the context is read under the
// lock: the rest of a library belongs to its world's thread.
std::vector<GSOLibraryRenderPlugin*> Living(const HolvarScriptContext* context)
{
    // The list is copied so that callers can work without the lock: JoinWorld takes it again and
    // would deadlock under it. The pointers are good only while no library of the context is
    // destroyed.
    std::vector<GSOLibraryRenderPlugin*> found;
    std::lock_guard<std::mutex> hold(g_lock);
    for (GSOLibraryRenderPlugin* library : g_living)
        if (library->GetScriptContext() == context)
            found.push_back(library);
    return found;
}

HolvarScriptLibrary* MakeLibrary(HolvarScriptContext* context, const SpecReference& spec)
{
    if (spec.As<GSOLibraryRenderPluginSpec>())
        return new GSOLibraryRenderPlugin(context, spec);
    // Specs of other kinds go to the maker that was installed before this one; without one the
    // answer is null.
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
    {
        // Registered before the start, so a library whose plug-in does not load is still listed
        // among the living.
        std::lock_guard<std::mutex> hold(g_lock);
        g_living.insert(this);
    }
    Start();
}

bool GSOLibraryRenderPlugin::Start()
{
    auto* base = spec.As<HolvarBaseSpec>();
    if (!base)
        return false;
    const Zel::PString name = base->GetConfig().GetString(Zel::PString("oru-library-name"));
    WorldFinder find;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        find = g_findWorld;
    }
    // The finder runs outside the lock: it may reach the program's own locks.
    World found = find ? find(GetScriptContext()) : World();
    // The thread is given up through Shutdown, on failure here and in LeaveWorld, and is not
    // deleted directly. No member is changed before the plug-in has loaded, so a failed start
    // leaves the library as it was.
    auto* thread =
        new ORURenderPluginThread(found.world, CXString(name.TextOrEmpty()), GetResourceCache(base->GetKUID()));
    thread->SetFrameSources(found.frames);
    thread->SetShadowQuality(found.shadowQuality);
    if (!thread->LoadPlugin()) {
        ORURenderPluginThread::Shutdown(thread);
        return false;
    }
    // The loader works on the thread and the meshes on both, so they are made in this order and
    // LeaveWorld takes them down in the reverse one.
    m_thread = thread;
    m_loader = std::make_unique<GSOLibraryRenderPluginLoader>(m_thread, &FindSpec);
    m_meshes = std::make_unique<GSOLibraryRenderPluginMeshes>(m_thread, m_loader.get());
    m_world = std::move(found);
    // A plug-in started again hears what the scripts asked of the one before.
    for (const Call& call : m_calls)
        m_thread->QueueCallLibraryFunction(call.name, call.arguments);
    // Without a world the plug-in still runs, but no world steps it. The updater is a member of
    // this library, so it must be removed before the library goes.
    if (m_world.world)
        m_world.world->AddTimeUpdater(&m_stepper);
    // Called last, when the members are set and the remembered calls are queued.
    if (m_world.started)
        m_world.started();
    return true;
}

GSOLibraryRenderPlugin::~GSOLibraryRenderPlugin()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_living.erase(this);
    }
    LeaveWorld();
}

void GSOLibraryRenderPlugin::LeaveWorld()
{
    // The updater goes first, so that no world step arrives while the meshes and the thread are
    // taken down. In the destructor after an earlier leave the world is already null, and the
    // updater is not removed a second time.
    if (m_world.world) {
        m_world.world->RemoveTimeUpdater(&m_stepper);
        // Set only when there was a world to leave. It lets LibraryCall go on recording without a
        // thread and allows JoinWorld to start again.
        m_left = true;
    }
    m_world.world = nullptr;
    m_meshes.reset();
    m_loader.reset();
    ORURenderPluginThread::Shutdown(m_thread);
    m_thread = nullptr;
}

bool GSOLibraryRenderPlugin::JoinWorld()
{
    // Only a library that left a world and has no thread may start again; otherwise a second
    // thread would replace the running one.
    if (!m_left || m_thread)
        return false;
    // The finder is asked twice on a join: here only to see whether there is a world, then again
    // in Start, whose answer is the one kept.
    WorldFinder find;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        find = g_findWorld;
    }
    // Not started into no world: a render side may bind the context later.
    if (!find || !find(GetScriptContext()).world)
        return false;
    if (!Start()) {
        Zel::LogWarning("GSOLibraryRenderPlugin::JoinWorld> the render plug-in did not start again");
        return false;
    }
    // Cleared only after a start that worked, so a failed join can be tried again later.
    m_left = false;
    return true;
}

void GSOLibraryRenderPlugin::LeaveWorld(const HolvarScriptContext* context, const W2RenderWorld* world)
{
    if (!context || !world)
        return;
    // Libraries of the same context that are bound to another world, or to none, keep running.
    for (GSOLibraryRenderPlugin* library : Living(context))
        if (library->m_world.world == world)
            library->LeaveWorld();
}

void GSOLibraryRenderPlugin::JoinWorld(const HolvarScriptContext* context)
{
    if (!context)
        return;
    // Each library joins on its own; one that fails does not stop those after it.
    for (GSOLibraryRenderPlugin* library : Living(context))
        if (library->m_left)
            library->JoinWorld();
}

void GSOLibraryRenderPlugin::InstallMaker()
{
    HolvarScriptLibrary::Maker previous = HolvarScriptLibrary::SetMaker(&MakeLibrary);
    std::lock_guard<std::mutex> hold(g_lock);
    // On a second install SetMaker hands back MakeLibrary itself. Storing that would make
    // MakeLibrary call itself without end for specs of other kinds.
    if (previous != &MakeLibrary)
        g_previousMaker = previous;
}

void GSOLibraryRenderPlugin::SetWorldFinder(WorldFinder finder)
{
    // A new finder affects later starts and joins; libraries already running keep the world they
    // were given.
    std::lock_guard<std::mutex> hold(g_lock);
    g_findWorld = std::move(finder);
}

std::shared_ptr<ORUGraphicsResourceCache> GSOLibraryRenderPlugin::GetResourceCache(const KUID& asset)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A new asset gets an empty entry here, which locks to null just as an expired one does, so
    // both lead to a new cache. Libraries of one asset that live at the same time share theirs.
    std::shared_ptr<ORUGraphicsResourceCache> cache = g_caches[asset].lock();
    if (!cache) {
        cache = std::make_shared<ORUGraphicsResourceCache>();
        g_caches[asset] = cache;
    }
    return cache;
}

bool GSOLibraryRenderPlugin::LibraryCall(const std::string& name, const std::vector<std::string>& arguments)
{
    // With a thread the call is queued and remembered. After leaving a world it is only
    // remembered, for the next plug-in, and still counts as accepted. In neither state is it
    // refused.
    if (!m_thread && !m_left)
        return false;
    // A call the thread refuses is not recorded, so it is not replayed later either.
    if (m_thread && !m_thread->QueueCallLibraryFunction(name, arguments))
        return false;
    // The size is the text of the name and arguments alone: "SetFog" with "0.5" and "red" counts 6
    // + 3 + 3 = 12 bytes.
    size_t bytes = name.size();
    for (const std::string& argument : arguments)
        bytes += argument.size();
    m_calls.push_back({name, arguments, bytes});
    m_callBytes += bytes;
    // Bounded: a script calling every frame must not grow the record for good.
    while (m_calls.size() > kRememberedCalls || m_callBytes > kRememberedCallBytes) {
        // m_callBytes must stay the sum over m_calls, so the size is subtracted before the entry
        // is popped. The oldest call goes first. One call larger than the whole byte limit empties
        // the record, itself included, which brings the sum to 0 and ends the loop; a running
        // plug-in has it queued all the same.
        m_callBytes -= m_calls.front().bytes;
        m_calls.pop_front();
        // Warned once per library, not at each dropped call.
        if (!m_forgotCalls) {
            m_forgotCalls = true;
            Zel::LogWarning("GSOLibraryRenderPlugin::LibraryCall> too many script calls to remember: a plug-in "
                            "started again hears only the latest");
        }
    }
    return true;
}

bool GSOLibraryRenderPlugin::HandleLibraryCall(GSRuntime::GSStack* stack)
{
    using namespace GSRuntime;
    if (!m_thread && !m_left)
        return false;
    Zel::String name;
    if (!GSNativeArgs(stack).GetStringValue(1, name, false))
        return false;
    std::vector<std::string> arguments;
    // The second argument should be an array; anything else gives a call without arguments, not a
    // failure.
    GSObjectReference* owner = GSOwnerOf(GSNativeArg(stack, 2));
    if (owner && owner->kind == GSKindArray) {
        auto* array = static_cast<GSArray*>(owner);
        for (int64_t i = 0; i < array->length; ++i) {
            GSObjectReference* element = GSOwnerOf(array->items[i]);
            // Elements that are not strings are skipped and leave no gap: "a", null, "b" arrives
            // as two arguments, with "b" second.
            if (element && element->kind == GSKindString) {
                const char* text = static_cast<GSString*>(element)->text.Text();
                arguments.push_back(text ? text : "");
            }
        }
    }
    if (!LibraryCall(name.Text() ? name.Text() : "", arguments))
        return false;
    // An accepted call leaves an empty string as its result; where the method returns false it has
    // pushed nothing.
    stack->PushString(context, "");
    return true;
}

namespace {

// The entry's file and the KUID of the asset that holds it; false without a table.
bool MeshSource(const SpecReference& spec, uint32_t meshIndex, KUID& asset, CXString& file)
{
    // An empty reference also ends here, since a dynamic_cast of null gives null.
    auto* table = dynamic_cast<MeshTableSpecMixin*>(spec.Get());
    if (!table || !table->GetEntry(meshIndex))
        return false;
    file = table->GetMeshFile(meshIndex, asset);
    return true;
}

} // namespace

bool GSOLibraryRenderPlugin::LoadMeshResource(const SpecReference& meshSpec, uint32_t meshIndex, const KUID& kuid,
                                              const CXString& file)
{
    // The false and 0 mean that no instance is tied to the load; the overload below passes true
    // and the instance's number.
    return m_meshes && m_meshes->LoadMeshResource(meshSpec, meshIndex, kuid, file, false, 0);
}

bool GSOLibraryRenderPlugin::LoadMeshResource(const SpecReference& meshSpec, uint32_t meshIndex, const KUID& kuid,
                                              const CXString& file, uint32_t instance)
{
    return m_meshes && m_meshes->LoadMeshResource(meshSpec, meshIndex, kuid, file, true, instance);
}

void GSOLibraryRenderPlugin::PreloadMesh(const SpecReference& meshSpec, uint32_t meshIndex)
{
    KUID asset;
    CXString file;
    if (MeshSource(meshSpec, meshIndex, asset, file))
        LoadMeshResource(meshSpec, meshIndex, asset, file);
}

bool GSOLibraryRenderPlugin::CreateMeshInstance(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance,
                                                int16_t cellX, int16_t cellY, float x, float y, float z, float angle,
                                                float value)
{
    KUID asset;
    CXString file;
    // Fails both before a start and after leaving a world, since the mesh helper exists only
    // together with the thread.
    if (!m_meshes || !MeshSource(meshSpec, meshIndex, asset, file))
        return false;
    return m_meshes->CreateMeshInstance(meshSpec, meshIndex, asset, file, instance, cellX, cellY, x, y, z, angle, value);
}

void GSOLibraryRenderPlugin::SetMeshInstancePosition(const SpecReference& meshSpec, uint32_t meshIndex,
                                                     uint32_t instance, int16_t cellX, int16_t cellY, float x, float y,
                                                     float z, float angle, float value)
{
    KUID asset;
    CXString file;
    // Moves go straight to the thread's queue, while creating and destroying go through m_meshes.
    // Without a thread or a table entry the move is dropped silently.
    if (m_thread && MeshSource(meshSpec, meshIndex, asset, file))
        m_thread->QueueSetMeshInstancePosition(ORURenderPluginHost::MeshDescriptor{asset, Zel::PString(file.Text())},
                                               instance, cellX, cellY, x, y, z, angle, value);
}

void GSOLibraryRenderPlugin::DestroyMeshInstance(const SpecReference& meshSpec, uint32_t meshIndex, uint32_t instance)
{
    KUID asset;
    CXString file;
    // The instance is found by asset, file and number, so the table must still give the same file
    // as at its creation.
    if (m_meshes && MeshSource(meshSpec, meshIndex, asset, file))
        m_meshes->DestroyMeshInstance(asset, file, instance);
}

CXAutoReference<ClientLOD> GSOLibraryRenderPlugin::GetMeshDefinitionForPrecache(const SpecReference& meshSpec,
                                                                                uint32_t meshIndex)
{
    if (!m_thread)
        return CXAutoReference<ClientLOD>();
    if (!meshSpec) {
        VoskLogContext::LogToCurrent(0, "GSOLibraryRenderPlugin::GetMeshDefinitionForPrecache> null spec", KUID::Null());
        return CXAutoReference<ClientLOD>();
    }
    KUID asset;
    CXString file;
    const bool listed = MeshSource(meshSpec, meshIndex, asset, file);
    // The table may name a file held by another asset; that asset's spec is then looked up by
    // KUID. An entry that is not listed gives an empty base and is reported below as a null base
    // spec.
    SpecReference base = !listed ? SpecReference() : meshSpec->GetKUID() == asset ? meshSpec : FindSpec(asset);
    if (!base) {
        VoskLogContext::LogToCurrent(0, "GSOLibraryRenderPlugin::GetMeshDefinitionForPrecache> null base spec", KUID::Null());
        return CXAutoReference<ClientLOD>();
    }
    // A spec without an accessor is treated like a file that does not open.
    std::unique_ptr<CXStream> in = base->GetAccessor() ? base->GetAccessor()->OpenForReading(file, 0) : nullptr;
    if (!in) {
        const CXString text =
            CXString::Format("GSOLibraryRenderPlugin::GetMeshDefinitionForPrecache> Unable to open mesh file '%s-%s'",
                             asset.ToStringWithPrefix("").Text(), file.Text() ? file.Text() : "");
        VoskLogContext::LogToCurrent(0, text.Text(), KUID::Null());
        return CXAutoReference<ClientLOD>();
    }
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    // Reads until a block comes back empty, so the file's size need not be known beforehand.
    for (uint64_t n; (n = in->ReadBytes(block, sizeof block)) != 0;)
        bytes.insert(bytes.end(), block, block + n);
    ORUHandle buffer = ORUAllocBuffer(bytes.data(), bytes.size());
    // The thread is given the path without its last component; the name cut off is not used
    // further.
    CXString folder = file;
    CXString removed;
    folder.RemoveLastPathComponent(removed);
    CXAutoReference<ClientLOD> lod = m_thread->SynchronouslyGetMeshGeometryForPrecache(asset, folder, meshIndex, buffer);
    // Released only after the synchronous call has returned, because that call works from the
    // buffer.
    ORURelease(buffer);
    return lod;
}

void GSOLibraryRenderPlugin::UpdateWorldStep(float step, float windX, float windY, float windZ, float strength)
{
    if (!m_meshes)
        return;
    const float length = std::sqrt(windX * windX + windY * windY + windZ * windZ);
    // The direction is scaled to length 1, and strength travels separately: (3, 0, 4) has length 5
    // and becomes (0.6, 0, 0.8). Still air stays at zero, which avoids dividing by 0.
    if (length > 0.0f) {
        windX /= length;
        windY /= length;
        windZ /= length;
    }
    m_meshes->Update(step, windX, windY, windZ, strength);
}

void GSOLibraryRenderPlugin::StepWithWorld(float step)
{
    // The zeros stand when the world gives no wind source, so the meshes are still stepped, in
    // still air.
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float strength = 0.0f;
    if (m_world.wind)
        m_world.wind(direction, strength);
    UpdateWorldStep(step, direction[0], direction[1], direction[2], strength);
}
