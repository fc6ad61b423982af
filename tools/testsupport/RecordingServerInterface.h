/*
 * Turns each client operation into a line of text while keeping just enough server state to answer
 * the client. Registration hands out handles in m_kinds, and the load methods look them up there
 * before accepting data. An accepted load sits in m_states as pending until FinishLoad, the one
 * place where accepted loads end, settles the state and runs the callbacks queued in m_waiting.
 * Fence commands go through Fence into m_pendingFences and are played back by CompleteFences. One
 * non-recursive mutex guards all of this, so methods move callbacks and fences out under the lock
 * and run them after letting go.
 */
#pragma once

// The render server's client interface as a recorder: every operation the
// client proxies send becomes one line of text, in the order sent, so a test
// compares the exact command sequence. Handles are numbered from 1 in order
// of registration and written "#n". Buffer loads stay pending until the test
// finishes them (FinishLoad) unless auto-finish is on; fences are reached and
// removed when the test says (CompleteFences) unless auto-fences is on.
//
// Constructed while no other server interface exists, it is the process-wide
// one (E2::ServerInterface::Get) until destroyed. Any thread may call it.
// Callbacks (buffer completions, fence inputs) run without its lock held.
//
// Lock order: m_lock alone; never held while a callback or fence runs.

#include "fence/RenderFence.h"
#include "geometry/Bounds.h"
#include "interface/RenderEnumNames.h"
#include "interface/RenderInterfaceValues.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Handles are checked in few places: the buffer, uniform, influence and texture loads and
// AddPostProcEffect look them up in m_kinds. The plain recording operations write down whatever
// handle they get, even 0 or one that was never registered, so a wrong handle shows up in the text
// and not as an error.
class RecordingServerInterface : public E2::ServerInterface
{
public:
    RecordingServerInterface() = default;
    // Loads still pending fail: their waiting callbacks run with false.
    ~RecordingServerInterface() override
    {
        // Runs first, while the lock and all members still exist.
        Depart();
        std::vector<E2::RenderIface::RenderFence*> fences;
        std::map<uint64_t, std::vector<Completion>> waiting;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Everything is moved out under the lock and used after it, because a callback may
            // call back into this object and the mutex can't be locked twice by one thread.
            waiting.swap(m_waiting);
            // Blocks of loads that never finished are still owned here. FinishLoad erases a block
            // from this set before deleting it, so no block is freed a second time.
            for (uint8_t* block : m_ownedBlocks)
                delete[] block;
            m_ownedBlocks.clear();
            for (auto& pending : m_pendingFences)
                fences.push_back(pending.second);
            m_pendingFences.clear();
        }
        // Only the reference taken in Fence is given back; the fences are neither started nor
        // finished, so a test that needs them reached calls CompleteFences before this.
        for (auto* fence : fences)
            fence->Release();
        for (auto& buffer : waiting)
            for (Completion& completion : buffer.second)
                if (completion)
                    completion(nullptr, false);
    }
    // A copy would delete the same owned blocks and release the same fence references a second
    // time.
    RecordingServerInterface(const RecordingServerInterface&) = delete;
    RecordingServerInterface& operator=(const RecordingServerInterface&) = delete;

    // --- What the test reads ---
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A copy, so the test can go through it while other threads go on recording.
        return m_calls;
    }
    // The calls so far, and forgets them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> calls;
        // The swap leaves m_calls empty within the same locked step, so a call from another thread
        // lands either in this result or in the next one, never in both or neither.
        calls.swap(m_calls);
        return calls;
    }
    // Calls whose text begins with the prefix (an operation name, say).
    size_t Count(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A plain text prefix, so "SetMeshLOD" also counts SetMeshLODCount and SetMeshLODDistance,
        // and "Release #1" also counts "Release #12". End an operation name with a space to count
        // it alone. An empty prefix counts every call.
        return static_cast<size_t>(std::count_if(m_calls.begin(), m_calls.end(), [&](const std::string& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    // Registrations of the kind under the name.
    size_t CountNamed(int32_t kind, const std::string& name) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The key must be built just as RegisterClientObject builds it: kind name, one space,
        // object name. Registrations without a name are not counted, and releasing an object does
        // not lower the count.
        const auto found = m_named.find(std::string(KindName(kind)) + " " + name);
        return found == m_named.end() ? 0 : found->second;
    }
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> out;
        // Same prefix rule as Count; the matches keep the order in which they were sent.
        for (const std::string& call : m_calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call);
        return out;
    }
    // The kind a handle was registered with (-1 for none); whether it was released.
    int32_t KindOf(uint64_t handle) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Entries stay in m_kinds after a release, so a released handle still answers its kind
        // here; IsReleased tells the two apart.
        auto it = m_kinds.find(handle);
        return it == m_kinds.end() ? -1 : it->second;
    }
    bool IsReleased(uint64_t handle) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_released.count(handle) != 0;
    }
    // Registered handles not yet released.
    size_t LiveObjects() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Relies on released handles having been registered here, since m_released is taken to be
        // a subset of m_kinds. With handles 1 to 3 registered and 2 released it gives 3 - 1 = 2.
        return m_kinds.size() - m_released.size();
    }
    // The bytes a copying load (uniform, influence) handed over, by handle.
    std::vector<uint8_t> CopiedBytes(uint64_t handle) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Holds the latest accepted load only, and is kept after the load finishes or the buffer
        // is released. Empty for a handle with no such load.
        auto it = m_copies.find(handle);
        return it == m_copies.end() ? std::vector<uint8_t>() : it->second;
    }

    // --- What the test steers ---
    // Off: every further registration answers 0.
    void SetRegistering(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A refused registration uses up no handle number, so numbering goes on without a gap once
        // this is on again.
        m_registering = on;
    }
    // Off: buffer, uniform and influence loads are refused (not queued).
    void SetAcceptLoads(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Texture loads don't look at this; SetTextureLoadResult steers them.
        m_acceptLoads = on;
    }
    // On: a queued load is loaded at once (its callbacks run before the load returns).
    void SetAutoFinish(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Read when a load is made, so loads already pending stay pending until FinishLoad or
        // FinishAllLoads.
        m_autoFinish = on;
    }
    // The answer of the texture loads (0 accepted).
    void SetTextureLoadResult(int32_t code)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Any other code leaves the texture's state at 0 and never auto-finishes. A load into an
        // unregistered handle answers 2 whatever is set here.
        m_textureResult = code;
    }
    // On: a fence is reached when inserted and removed when released.
    void SetAutoFences(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Applies to fence commands sent from now on; those already queued still wait for
        // CompleteFences.
        m_autoFences = on;
    }
    // Off: fence insertions and removals are not written to the calls.
    void SetRecordFences(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Affects the text only: unrecorded fences are still queued or run as usual.
        m_recordFences = on;
    }

    // The server side of a load ending: the state becomes 1 (or 0), the
    // buffer's owned block is freed and its waiting callbacks run.
    void FinishLoad(uint64_t handle, bool ok = true)
    {
        std::vector<Completion> run;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Set before the callbacks run, so one that asks GetBufferLoadState sees the final
            // state. There is no check that the handle was pending, so a test can also force the
            // state of a handle that was never loaded.
            m_states[handle] = ok ? 1 : 0;
            auto owned = m_ownedByHandle.find(handle);
            if (owned != m_ownedByHandle.end()) {
                // Both records of the block go together, or the destructor would delete it again.
                // Loads without an owned block, such as uniform and texture loads, have no entry
                // here.
                m_ownedBlocks.erase(owned->second);
                delete[] owned->second;
                m_ownedByHandle.erase(owned);
            }
            auto waiting = m_waiting.find(handle);
            if (waiting != m_waiting.end()) {
                // Taking the callbacks out of the map makes each run once: a second FinishLoad
                // finds none. They run in the order they were added.
                run.swap(waiting->second);
                m_waiting.erase(waiting);
            }
        }
        // The lock is released by now, so a callback may start another load or call
        // BufferCallbackImmed, which then sees the settled state and answers at once.
        for (Completion& completion : run)
            if (completion)
                completion(nullptr, ok);
    }
    // Every buffer still pending finishes.
    void FinishAllLoads(bool ok = true)
    {
        // The handles are gathered first because FinishLoad takes the lock itself and its
        // callbacks may change m_states. They finish in ascending handle order, not in the order
        // loaded. A load that a callback starts on a handle outside this list stays pending for
        // the next call. Texture loads are included, as they share m_states.
        std::vector<uint64_t> pending;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (auto& state : m_states)
                if (state.second == 2)
                    pending.push_back(state.first);
        }
        for (uint64_t handle : pending)
            FinishLoad(handle, ok);
    }
    size_t WaitingCallbacks(uint64_t handle) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Completions given with the load and those added by BufferCallbackImmed both count. Drops
        // to 0 once the load has finished.
        auto it = m_waiting.find(handle);
        return it == m_waiting.end() ? 0 : it->second.size();
    }
    // The server's queue reaches every fence command sent so far, in order.
    // Answers how many ran.
    size_t CompleteFences()
    {
        std::vector<std::pair<bool, E2::RenderIface::RenderFence*>> pending;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The batch is taken at once, so a fence command sent while these run waits for the
            // next call and is not in the count returned.
            pending.swap(m_pendingFences);
        }
        for (auto& command : pending) {
            if (command.first)
                command.second->ServerStart();
            else
                command.second->ServerFinish();
            // Gives back the reference Fence took when it queued the command. A fence both
            // inserted and removed is queued twice and so released twice.
            command.second->Release();
        }
        return pending.size();
    }
    size_t PendingFenceCommands() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_pendingFences.size();
    }

    // --- The interface ---
    uint64_t RegisterClientObject(int32_t kind, const Zel::String& name) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Kinds 2 to 22 are accepted. A refusal is written without a handle and answers 0, which
        // ReleaseServerObject later ignores.
        if (!m_registering || kind < 2 || kind > 22) {
            m_calls.push_back(Text("Register %s refused", KindName(kind)));
            return 0;
        }
        const uint64_t handle = m_next++;
        m_kinds[handle] = kind;
        // Only non-empty names enter the tally that CountNamed reads. The name is not part of the
        // recorded line, so that tally is how a test checks it.
        if (name.Text() && name.Text()[0])
            ++m_named[std::string(KindName(kind)) + " " + name.Text()];
        m_calls.push_back(Text("Register #%llu %s", Id(handle), KindName(kind)));
        return handle;
    }
    void ReleaseServerObject(uint64_t* handle) override
    {
        // These cases leave no line in the calls, so releasing through the same variable twice
        // records one release: the first sets it to 0.
        if (!handle || *handle == 0 || *handle == E2::kReleasedHandle)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        // A set, so two releases of one handle through separate copies give two lines but count
        // once in LiveObjects.
        m_released.insert(*handle);
        m_calls.push_back(Text("Release #%llu", Id(*handle)));
        *handle = 0;
    }
    void SetObjectFlags(uint64_t handle, uint32_t flags, void*) override
    {
        // The untyped last argument is left out of the line.
        Record(Text("SetObjectFlags #%llu 0x%x", Id(handle), flags));
    }
    void SetMaterialOverride(uint64_t handle, E2::RenderIface::BlendOverride* blendOverride) override
    {
        // The text is made before the release below, which may destroy the override. -1 stands for
        // no override.
        Record(Text("SetMaterialOverride #%llu %d", Id(handle), blendOverride ? blendOverride->blendGroup : -1));
        // The caller's reference is taken over here, so the caller must not release it again.
        if (blendOverride)
            blendOverride->Release();
    }

    void RequestQueueBlock(int32_t frameTag) override { Record(Text("RequestQueueBlock %d", frameTag)); }
    void InsertRenderFence(E2::RenderIface::RenderFence* fence) override { Fence(fence, true); }
    void RemoveRenderFence(E2::RenderIface::RenderFence* fence) override { Fence(fence, false); }

    void SetNodeEnabled(uint64_t node, bool enabled) override
    {
        Record(Text("SetNodeEnabled #%llu %d", Id(node), enabled ? 1 : 0));
    }
    void SetSceneNodeFlags(uint64_t node, uint32_t value) override
    {
        Record(Text("SetSceneNodeFlags #%llu 0x%x", Id(node), value));
    }
    void AddSceneNodeFlags(uint64_t node, uint32_t bits) override
    {
        Record(Text("AddSceneNodeFlags #%llu 0x%x", Id(node), bits));
    }
    void ClearSceneNodeFlags(uint64_t node, uint32_t bits) override
    {
        Record(Text("ClearSceneNodeFlags #%llu 0x%x", Id(node), bits));
    }
    void SetNodePosition(uint64_t node, const Zel::Vector3& p) override
    {
        // %g writes six significant digits and drops trailing zeros: (1, 2.5, 0) on node 3 reads
        // "SetNodePosition #3 (1, 2.5, 0)", and 0.1234567 reads 0.123457. Expected text must be
        // written the same way, and values that differ only beyond those digits look alike.
        Record(Text("SetNodePosition #%llu (%g, %g, %g)", Id(node), p.x, p.y, p.z));
    }
    void SetNodeOrientation(uint64_t node, const Zel::Quaternion& q) override
    {
        Record(Text("SetNodeOrientation #%llu (%g, %g, %g, %g)", Id(node), q.x, q.y, q.z, q.w));
    }
    void SetNodeTransform(uint64_t node, const Zel::Vector3& p, const Zel::Quaternion& q) override
    {
        Record(
            Text("SetNodeTransform #%llu (%g, %g, %g) (%g, %g, %g, %g)", Id(node), p.x, p.y, p.z, q.x, q.y, q.z, q.w));
    }
    void SetNodeGeometry(uint64_t node, uint64_t payload) override
    {
        Record(Text("SetNodeGeometry #%llu #%llu", Id(node), Id(payload)));
    }
    void AttachToGeometryNode(uint64_t node, int32_t slot, uint64_t object) override
    {
        Record(Text("AttachToGeometryNode #%llu %d #%llu", Id(node), slot, Id(object)));
    }
    void SetGeometryNodeData(uint64_t node, int32_t slot, const Zel::PString& name, uint64_t object) override
    {
        Record(Text("SetGeometryNodeData #%llu %d %s #%llu", Id(node), slot, name.TextOrEmpty(), Id(object)));
    }
    void AddMultiNodeChild(uint64_t multiNode, uint64_t child) override
    {
        Record(Text("AddMultiNodeChild #%llu #%llu", Id(multiNode), Id(child)));
    }
    void RemoveMultiNodeChild(uint64_t multiNode, uint64_t child) override
    {
        Record(Text("RemoveMultiNodeChild #%llu #%llu", Id(multiNode), Id(child)));
    }
    void AddNodeToScene(uint64_t scene, uint64_t node) override
    {
        Record(Text("AddNodeToScene #%llu #%llu", Id(scene), Id(node)));
    }
    void RemoveNodeFromScene(uint64_t scene, uint64_t node) override
    {
        Record(Text("RemoveNodeFromScene #%llu #%llu", Id(scene), Id(node)));
    }
    void SetSceneLight(uint64_t scene, const Zel::Vector3& d, const float a[4], const float b[4]) override
    {
        // Both arrays are read to their fourth element, so shorter ones must not be passed.
        Record(Text("SetSceneLight #%llu (%g, %g, %g) (%g, %g, %g, %g) (%g, %g, %g, %g)", Id(scene), d.x, d.y, d.z,
                    a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]));
    }

    void SetVertexBufferDecl(uint64_t buffer, E2::VertexDecl* decl) override
    {
        // Only the presence of a declaration is recorded, not its contents.
        Record(Text("SetVertexBufferDecl #%llu %s", Id(buffer), decl ? "decl" : "none"));
    }
    void SetVertexBufferCount(uint64_t buffer, uint32_t count) override
    {
        Record(Text("SetVertexBufferCount #%llu %u", Id(buffer), count));
    }
    bool LoadBufferData(uint64_t buffer, const uint8_t* data, uint32_t count, uint32_t elementSize, bool staticFlag,
                        bool owned, Completion completion) override
    {
        // A unique_lock, as the lock has to be dropped partway: neither the completion nor
        // FinishLoad may run with it held.
        std::unique_lock<std::mutex> hold(m_lock);
        m_calls.push_back(Text("LoadBufferData #%llu %u x %u static=%d owned=%d", Id(buffer), count, elementSize,
                               staticFlag ? 1 : 0, owned ? 1 : 0));
        // Refused when loads are switched off or the handle was never registered. The buffer's
        // earlier state stays as it was.
        if (!m_acceptLoads || m_kinds.count(buffer) == 0) {
            hold.unlock();
            // Ownership passes with the call even when it is refused, so the block is freed here
            // and the completion still runs, with false, before the return.
            if (owned)
                delete[] data;
            if (completion)
                completion(nullptr, false);
            return false;
        }
        m_states[buffer] = 2;
        // The block lives until FinishLoad, as a server that still reads it would need. If the
        // same buffer is loaded again while pending, m_ownedByHandle keeps only the newer block;
        // the older one stays in m_ownedBlocks and is freed by the destructor.
        if (owned) {
            uint8_t* block = const_cast<uint8_t*>(data);
            m_ownedBlocks.insert(block);
            m_ownedByHandle[buffer] = block;
        }
        // Queued even when auto-finish is on, because FinishLoad below is what runs it.
        if (completion)
            m_waiting[buffer].push_back(std::move(completion));
        // Read under the lock, then acted on after it, since FinishLoad locks again.
        const bool finish = m_autoFinish;
        hold.unlock();
        if (finish)
            FinishLoad(buffer, true);
        return true;
    }
    int32_t GetBufferLoadState(uint64_t buffer) const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // 0 for never loaded or failed, 1 for loaded, 2 for pending. Buffers, uniforms, influences
        // and textures share this map.
        auto it = m_states.find(buffer);
        return it == m_states.end() ? 0 : it->second;
    }
    void BufferCallbackImmed(uint64_t buffer, Completion completion) override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_calls.push_back(Text("BufferCallbackImmed #%llu", Id(buffer)));
        auto it = m_states.find(buffer);
        const int32_t state = it == m_states.end() ? 0 : it->second;
        // A pending buffer queues the callback for FinishLoad. Otherwise it runs before this
        // returns, with true only for state 1; a buffer that was never loaded gives false.
        if (state == 2) {
            m_waiting[buffer].push_back(std::move(completion));
            return;
        }
        hold.unlock();
        if (completion)
            completion(nullptr, state == 1);
    }
    bool LoadUniformBuffer(uint64_t buffer, const uint8_t* data, uint32_t size, bool owned, bool copy,
                           Completion completion) override
    {
        return CopyingLoad("LoadUniformBuffer", buffer, data, size, owned, copy, std::move(completion));
    }
    uint8_t GetUniformBufferState(uint64_t buffer) const override
    {
        // The states are 0, 1 or 2 and so fit the narrower type.
        return static_cast<uint8_t>(GetBufferLoadState(buffer));
    }
    void LoadInfluenceBuffer(uint64_t buffer, const uint8_t* data, uint32_t count, bool owned, bool copy,
                             Completion completion) override
    {
        // The count becomes bytes at 64 an entry, so a count of 3 is recorded as "192 bytes", and
        // that many must be readable at data. The result is dropped: the caller learns of a
        // refusal only through its completion.
        CopyingLoad("LoadInfluenceBuffer", buffer, data, count * 64u, owned, copy, std::move(completion));
    }
    uint8_t GetInfluenceBufferState(uint64_t buffer) const override
    {
        return static_cast<uint8_t>(GetBufferLoadState(buffer));
    }

    void SetChunkVertexBuffer(uint64_t chunk, int32_t stream, bool first, uint64_t buffer) override
    {
        Record(Text("SetChunkVertexBuffer #%llu %d first=%d #%llu", Id(chunk), stream, first ? 1 : 0, Id(buffer)));
    }
    void SetChunkIndexBuffer(uint64_t chunk, uint64_t buffer) override
    {
        Record(Text("SetChunkIndexBuffer #%llu #%llu", Id(chunk), Id(buffer)));
    }
    void SetChunkPrimitive(uint64_t chunk, uint8_t primitive) override
    {
        Record(Text("SetChunkPrimitive #%llu %u", Id(chunk), unsigned(primitive)));
    }
    void SetChunkFlags(uint64_t chunk, uint8_t flags) override
    {
        Record(Text("SetChunkFlags #%llu 0x%x", Id(chunk), unsigned(flags)));
    }
    void SetChunkIntParam(uint64_t chunk, uint32_t value) override
    {
        Record(Text("SetChunkIntParam #%llu %u", Id(chunk), value));
    }
    void SetChunkFloatParam(uint64_t chunk, float value) override
    {
        Record(Text("SetChunkFloatParam #%llu %g", Id(chunk), value));
    }
    void SetLODChunk(uint64_t lod, int32_t index, bool appended, uint64_t chunk) override
    {
        Record(Text("SetLODChunk #%llu %d appended=%d #%llu", Id(lod), index, appended ? 1 : 0, Id(chunk)));
    }
    void SetLODMaterial(uint64_t lod, int32_t index, bool appended, uint64_t material) override
    {
        Record(Text("SetLODMaterial #%llu %d appended=%d #%llu", Id(lod), index, appended ? 1 : 0, Id(material)));
    }
    void RemoveLODEntry(uint64_t lod, int32_t index) override
    {
        Record(Text("RemoveLODEntry #%llu %d", Id(lod), index));
    }
    void SetMeshLODCount(uint64_t mesh, int32_t count) override
    {
        Record(Text("SetMeshLODCount #%llu %d", Id(mesh), count));
    }
    void SetMeshLOD(uint64_t mesh, int32_t index, uint64_t lod, float distance) override
    {
        Record(Text("SetMeshLOD #%llu %d #%llu %g", Id(mesh), index, Id(lod), distance));
    }
    void SetMeshLODDistance(uint64_t mesh, int32_t index, float distance) override
    {
        Record(Text("SetMeshLODDistance #%llu %d %g", Id(mesh), index, distance));
    }
    void SetMeshBounds(uint64_t mesh, const ObjectBounds& b) override
    {
        Record(Text("SetMeshBounds #%llu (%g, %g, %g) (%g, %g, %g)", Id(mesh), b.centre.x, b.centre.y, b.centre.z,
                    b.halfExtents.x, b.halfExtents.y, b.halfExtents.z));
    }

    void SetMaterialDescriptor(uint64_t material, const E2::RenderIface::RenderMaterialDescriptor& d) override
    {
        Record(Text("SetMaterialDescriptor #%llu %s %s", Id(material), d.GetType().TextOrEmpty(),
                    d.GetInstanceName().TextOrEmpty()));
    }
    Zel::PString EnsureMaterialProxy(uint64_t material, uint64_t source) override
    {
        Record(Text("EnsureMaterialProxy #%llu #%llu", Id(material), Id(source)));
        // Answers a default string; no proxy name is made up for the material.
        return Zel::PString();
    }
    void SetMaterialTexture(uint64_t material, const Zel::PString& slot, uint64_t texture) override
    {
        Record(Text("SetMaterialTexture #%llu %s #%llu", Id(material), slot.TextOrEmpty(), Id(texture)));
    }
    void SetMaterialParameter(uint64_t material, const Zel::PString& name, const MaterialParameter& value) override
    {
        // Types 0 and 1 add one number and types 4 and 7 add four. Any other type, or a null
        // pointer for 4 or 7, leaves just "type=N".
        std::string text = Text("SetMaterialParameter #%llu %s type=%d", Id(material), name.TextOrEmpty(), value.type);
        // Four-float values are written out; the colour parameters are of that type.
        if (value.type == 0 || value.type == 1) {
            // In the payload itself.
            int32_t bits = 0;
            // The first four bytes of the payload field are the value, not an address to follow.
            // They are copied out and then read as a float for type 0 or an integer for type 1:
            // the bits 0x3F800000 read as type 0 give "(1)".
            std::memcpy(&bits, &value.value, sizeof bits);
            float number = 0;
            std::memcpy(&number, &bits, sizeof number);
            text += value.type == 0 ? Text(" (%g)", number) : Text(" (%d)", bits);
        } else if ((value.type == 4 || value.type == 7) && value.value) {
            const float* f = static_cast<const float*>(value.value);
            text += Text(" (%g, %g, %g, %g)", f[0], f[1], f[2], f[3]);
        }
        Record(text);
    }
    void SetMaterialObject(uint64_t material, const Zel::PString& block, uint64_t buffer) override
    {
        Record(Text("SetMaterialObject #%llu %s #%llu", Id(material), block.TextOrEmpty(), Id(buffer)));
    }

    void SetTextureBuffer(uint64_t texture, uint64_t buffer, uint8_t flag) override
    {
        Record(Text("SetTextureBuffer #%llu #%llu %u", Id(texture), Id(buffer), unsigned(flag)));
    }
    int32_t LoadTextureData(uint64_t buffer, MipSource* images, const E2::TextureDesc& desc, const E2::SamplerDesc&,
                            bool, bool) override
    {
        // The source is taken over and deleted without being read, whatever the load answers. The
        // line uses only the size in desc.
        delete images;
        return TextureLoad(Text("LoadTextureData #%llu %dx%d", Id(buffer), desc.width, desc.height), buffer);
    }
    int32_t LoadTextureMemory(uint64_t buffer, const uint8_t* data, const E2::TextureDesc& desc, const E2::SamplerDesc&,
                              bool, bool owned) override
    {
        // The pixels are never read, so owned ones can go before the load is even recorded, and
        // they go on refusal too.
        if (owned)
            delete[] data;
        return TextureLoad(
            Text("LoadTextureMemory #%llu %dx%d owned=%d", Id(buffer), desc.width, desc.height, owned ? 1 : 0), buffer);
    }

    // printf-style text for the records.
    __attribute__((format(printf, 1, 2))) static std::string Text(const char* format, ...)
    {
        // Longer text is cut to 511 characters plus the terminator. Being public and static, this
        // also lets a test build an expected line with the same formatting.
        char buffer[512];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        return buffer;
    }

    // --- Cameras, lights, views and post-processing ---
    void SetCameraClipPlane(uint64_t camera, float value, int32_t which) override
    {
        Record(Text("SetCameraClipPlane #%llu %g %d", Id(camera), value, which));
    }
    void SetCameraProjection(uint64_t camera, int32_t kind, float value, float aspect) override
    {
        Record(Text("SetCameraProjection #%llu %d %g %g", Id(camera), kind, value, aspect));
    }
    void SetCameraMatrices(uint64_t camera, ProjectionBuilder projection, FrustumBuilder frustum) override
    {
        {
            // Builders can't be written as text, so they are kept for the test to fetch. The last
            // call wins, whichever camera it was for. The block ends before Record, which takes
            // the lock itself.
            std::lock_guard<std::mutex> hold(m_lock);
            m_projection = std::move(projection);
            m_frustum = std::move(frustum);
        }
        Record(Text("SetCameraMatrices #%llu", Id(camera)));
    }
    // The builders of the last SetCameraMatrices.
    ProjectionBuilder LastProjectionBuilder() const
    {
        // A copy, which the test can use without the lock. Before the first SetCameraMatrices it
        // is default-constructed.
        std::lock_guard<std::mutex> hold(m_lock);
        return m_projection;
    }
    FrustumBuilder LastFrustumBuilder() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frustum;
    }
    void SetLightType(uint64_t light, int32_t type) override { Record(Text("SetLightType #%llu %d", Id(light), type)); }
    void SetLightColour(uint64_t light, const float c[4]) override
    {
        Record(Text("SetLightColour #%llu (%g, %g, %g, %g)", Id(light), c[0], c[1], c[2], c[3]));
    }
    void SetLightIntensity(uint64_t light, float intensity) override
    {
        Record(Text("SetLightIntensity #%llu %g", Id(light), intensity));
    }
    void SetLightCone(uint64_t light, float angle, float value) override
    {
        Record(Text("SetLightCone #%llu %g %g", Id(light), angle, value));
    }
    int32_t InitView(uint64_t view, int32_t kind, int32_t mode, int32_t width, int32_t height, uint64_t camera) override
    {
        // Always answers 0, and the view and camera handles are not checked.
        Record(Text("InitView #%llu %d %d %dx%d #%llu", Id(view), kind, mode, width, height, Id(camera)));
        return 0;
    }
    int32_t CreateViewTarget(uint64_t view, uint64_t texture, int32_t mode, int32_t width, int32_t height) override
    {
        Record(Text("CreateViewTarget #%llu #%llu %d %dx%d", Id(view), Id(texture), mode, width, height));
        return 0;
    }
    void SetViewSize(uint64_t view, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        Record(Text("SetViewSize #%llu %d %d %dx%d", Id(view), x, y, width, height));
    }
    void SetViewCamera(uint64_t view, uint64_t camera) override
    {
        Record(Text("SetViewCamera #%llu #%llu", Id(view), Id(camera)));
    }
    void SetViewScene(uint64_t view, uint64_t scene) override
    {
        Record(Text("SetViewScene #%llu #%llu", Id(view), Id(scene)));
    }
    // The chain counts as attached from then on (AddPostProcEffect answers 13).
    void SetViewPostProcChain(uint64_t view, uint64_t chain) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Nothing takes a chain out again, so it counts as attached even after the view gets
            // another chain.
            m_attached.insert(chain);
        }
        Record(Text("SetViewPostProcChain #%llu #%llu", Id(view), Id(chain)));
    }
    void SetViewLayer(uint64_t view, int32_t layer) override { Record(Text("SetViewLayer #%llu %d", Id(view), layer)); }
    void SetViewShadowSettings(uint64_t view, const E2::ViewParameterRecord&) override
    {
        Record(Text("SetViewShadowSettings #%llu", Id(view)));
    }
    void ExtractViewTexture(uint64_t view, E2::TextureExtractorMain* extractor) override
    {
        Record(Text("ExtractViewTexture #%llu %s", Id(view), extractor ? "extractor" : "none"));
    }
    void ReleaseViewResources(uint64_t view) override { Record(Text("ReleaseViewResources #%llu", Id(view))); }
    int32_t AddPostProcEffect(uint64_t chain, uint64_t effect) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // An unregistered chain answers 2 before attachment is looked at, an attached one 13, any
        // other 0. A client therefore has to add its effects before handing the chain to a view.
        const int32_t code = m_kinds.count(chain) == 0 ? 2 : m_attached.count(chain) ? 13 : 0;
        // Pushed directly, as Record would lock the mutex already held here. The answer is part of
        // the line, such as "AddPostProcEffect #4 #5 -> 13".
        m_calls.push_back(Text("AddPostProcEffect #%llu #%llu -> %d", Id(chain), Id(effect), code));
        return code;
    }
    void SetPostProcEffectInput(uint64_t effect, const Zel::PString& input, const Zel::PString& source, bool useDefault,
                                int32_t filter) override
    {
        Record(Text("SetPostProcEffectInput #%llu %s %s %d %d", Id(effect), input.TextOrEmpty(), source.TextOrEmpty(),
                    useDefault ? 1 : 0, filter));
    }
    void SetPostProcEffectOutput(uint64_t effect, const Zel::PString& output, const Zel::PString& target) override
    {
        Record(Text("SetPostProcEffectOutput #%llu %s %s", Id(effect), output.TextOrEmpty(), target.TextOrEmpty()));
    }
    void SetPostProcEffectTexture(uint64_t effect, const Zel::PString& source, uint64_t texture) override
    {
        Record(Text("SetPostProcEffectTexture #%llu %s #%llu", Id(effect), source.TextOrEmpty(), Id(texture)));
    }
    void SetPostProcEffectObject(uint64_t effect, const Zel::PString& block, uint64_t buffer) override
    {
        Record(Text("SetPostProcEffectObject #%llu %s #%llu", Id(effect), block.TextOrEmpty(), Id(buffer)));
    }
    void SetPostProcEffectRenderSize(uint64_t effect, int32_t width, int32_t height) override
    {
        Record(Text("SetPostProcEffectRenderSize #%llu %dx%d", Id(effect), width, height));
    }
    void SetPostProcEffectMaterial(uint64_t effect,
                                   const std::vector<std::pair<Zel::PString, Zel::PString>>& defines) override
    {
        std::string pairs;
        for (const auto& d : defines)
            pairs += std::string(" ") + d.first.TextOrEmpty() + "=" + d.second.TextOrEmpty();
        // The pairs are joined on after Text, so a long list of defines isn't cut at its buffer
        // size. They keep the given order: two pairs read " A=1 B=2" after the handle.
        Record(Text("SetPostProcEffectMaterial #%llu", Id(effect)) + pairs);
    }

private:
    // uint64_t is unsigned long on some platforms, while %llu needs unsigned long long; each
    // handle passes through here before it reaches Text.
    static unsigned long long Id(uint64_t handle) { return static_cast<unsigned long long>(handle); }
    static const char* KindName(int32_t kind)
    {
        const char* name = RenderEnumNames::ClientObjectKinds().Name(kind);
        // Keeps %s and std::string from getting a null pointer when a kind has no name, as can
        // happen for a refused registration.
        return name ? name : "?";
    }
    // Must not be called with m_lock held. The text is complete before the lock is taken, so lines
    // from different threads are never mixed.
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(std::move(call));
    }
    void Fence(E2::RenderIface::RenderFence* fence, bool insert)
    {
        // A null fence leaves no line and queues nothing.
        if (!fence)
            return;
        bool now;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Named fences (the origin's "RenderOrigin") carry their name.
            if (m_recordFences) {
                // The line is written when the command is sent, not when the fence is reached, so
                // it keeps its place among the other calls. An unnamed fence gives the bare
                // operation name.
                std::string call = insert ? "InsertRenderFence" : "RemoveRenderFence";
                if (const char* name = fence->GetName().Text())
                    call += std::string(" ") + name;
                m_calls.push_back(call);
            }
            now = m_autoFences;
            if (!now) {
                // The queue outlives this call, so it holds its own reference until CompleteFences
                // or the destructor releases it. A fence that runs at once needs none.
                fence->AddRef();
                m_pendingFences.emplace_back(insert, fence);
            }
        }
        // Outside the lock, because starting or finishing a fence may run code that calls the
        // recorder.
        if (now) {
            if (insert)
                fence->ServerStart();
            else
                fence->ServerFinish();
        }
    }
    bool CopyingLoad(const char* name, uint64_t buffer, const uint8_t* data, uint32_t bytes, bool owned, bool copy,
                     Completion completion)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_calls.push_back(
            Text("%s #%llu %u bytes owned=%d copy=%d", name, Id(buffer), bytes, owned ? 1 : 0, copy ? 1 : 0));
        // Null data is refused here, unlike in LoadBufferData, because the bytes are really read.
        const bool accepted = m_acceptLoads && m_kinds.count(buffer) != 0 && data != nullptr;
        if (accepted) {
            // Copied whether or not the copy flag is set; the flag only shows in the line. This
            // has to come before the delete below, and it replaces the bytes of an earlier load.
            m_copies[buffer].assign(data, data + bytes);
            m_states[buffer] = 2;
            if (completion)
                m_waiting[buffer].push_back(std::move(completion));
        }
        const bool finish = m_autoFinish;
        hold.unlock();
        // The server has its copy: owned bytes go at once.
        if (owned)
            delete[] data;
        if (!accepted) {
            if (completion)
                completion(nullptr, false);
            return false;
        }
        if (finish)
            FinishLoad(buffer, true);
        return true;
    }
    // The shared end of both texture loads. There is no completion to run, so a refusal is known
    // from the result alone.
    int32_t TextureLoad(std::string call, uint64_t buffer)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_calls.push_back(std::move(call));
        // Returns before m_states is touched, so an unregistered handle gets no state.
        if (m_kinds.count(buffer) == 0)
            return 2;
        const int32_t result = m_textureResult;
        // An accepted load is pending like a buffer's and needs FinishLoad or auto-finish to reach
        // 1. A refused one goes to 0, even if the texture was loaded before.
        m_states[buffer] = result == 0 ? 2 : 0;
        const bool finish = m_autoFinish && result == 0;
        hold.unlock();
        if (finish)
            FinishLoad(buffer, true);
        return result;
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    // Starts at 1 because 0 means no handle. Numbers are never reused, so a handle in the text
    // names one object for the recorder's whole life.
    uint64_t m_next = 1;
    // Entries are never erased, so a load into a released handle is still accepted.
    std::map<uint64_t, int32_t> m_kinds;
    std::map<std::string, size_t> m_named; // "<kind> <name>" of named registrations
    std::set<uint64_t> m_released;
    std::set<uint64_t> m_attached;
    ProjectionBuilder m_projection;
    FrustumBuilder m_frustum;
    std::map<uint64_t, int32_t> m_states;
    std::map<uint64_t, std::vector<Completion>> m_waiting;
    std::map<uint64_t, std::vector<uint8_t>> m_copies;
    // Every owned block not yet freed, including those that m_ownedByHandle no longer points to.
    std::set<uint8_t*> m_ownedBlocks;
    std::map<uint64_t, uint8_t*> m_ownedByHandle;
    // True for an insertion, false for a removal, in the order sent. Each entry holds one
    // reference to its fence.
    std::vector<std::pair<bool, E2::RenderIface::RenderFence*>> m_pendingFences;
    bool m_registering = true;
    bool m_acceptLoads = true;
    bool m_autoFinish = false;
    bool m_autoFences = false;
    bool m_recordFences = true;
    int32_t m_textureResult = 0;
};
