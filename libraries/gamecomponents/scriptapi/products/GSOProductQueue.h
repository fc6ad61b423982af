#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "products/GSOProductFilter.h"
#include "products/ProductQueue.h"
#include "values/GSObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
struct GSOProductQueueSet;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The definition of one product queue of an owner asset: a child container
// of its "queues" container, named by its tag ("size", "initial-count",
// "per-hour", "product-kuid", "passenger-queue", "custom-attachments",
// "attachment-points", "allowed-products", "allowed-categories",
// "conflicts-with-queues").
class GSOProductQueueSpec
{
public:
    // Every queue of the "queues" container, read and linked (conflicts are
    // looked up by name once all are known; an unknown name logs a warning).
    static std::vector<std::unique_ptr<GSOProductQueueSpec>> ReadAll(const TagContainer& queues);

    void Init(const TagContainer& queue, const std::string& name);
    void Link(const TagContainer& queue, const std::vector<std::unique_ptr<GSOProductQueueSpec>>& all);
    // The initial product, resolved on first use; empty without one.
    SpecReference GetProduct();

    std::string name;
    int32_t size = 0;
    int32_t initialCount = 0;
    int32_t perHour = 120;
    std::string animatedMesh;
    bool customAttachments = false;
    bool passengerQueue = false;
    std::vector<std::string> attachmentPoints;
    KUID product = KUID::Null();
    // The products and categories the queue takes in transfers.
    GSOProductFilter filter;
    // Indices of the owner's queues that must be empty for this one to take products.
    std::vector<int32_t> conflicts;

private:
    SpecReference m_product;
};

// What a queue's visuals need of its owner's meshes: its attachment points
// and mesh table, and the mesh objects of the units (opaque handles owned by
// the queue through this host). Defaults are an owner without animated
// meshes.
class GSOQueueVisualHost
{
public:
    using Visual = void*;
    virtual ~GSOQueueVisualHost() = default;
    virtual bool HasAttachmentPoint(const std::string& name) = 0;
    virtual void LockOwnerMeshes() {}
    // The owner's spec as the log names it.
    virtual std::string DescribeOwner() { return std::string(); }
    // A mesh object of the product on the point, hidden like the owner, its
    // parent the owner, switched on; null when none can be made.
    virtual Visual CreateVisual(const SpecReference& product, const std::string& point) = 0;
    virtual void DeleteVisual(Visual visual) = 0;
    virtual const MarrowinSpec* GetVisualSpec(Visual visual) = 0;
    // Back on the point (when it hangs elsewhere), at its origin.
    virtual void PlaceVisual(Visual visual, const std::string& point) = 0;
    virtual void FadeVisual(Visual visual, bool in, float seconds) = 0;
    // False for a spec with a season selector or more than one detail level.
    virtual bool SelectsMeshes(Visual) { return true; }
    // Mesh v of its table shown, its other free-standing meshes hidden.
    virtual void SelectMesh(Visual visual, int32_t variant, float seconds) = 0;
    virtual void LockVisualMeshes(Visual, bool) {}
    virtual bool AreMeshesLoaded(Visual) { return true; }
    // The owner's mesh table: an index by name (-1 none), frames of a mesh's animation.
    virtual int32_t FindOwnerMesh(const std::string&) { return -1; }
    virtual int32_t CountAnimationFrames(int32_t) { return 0; }
    virtual void AnimateOwnerMesh(int32_t /*mesh*/, float /*frame*/, float /*seconds*/) {}
    virtual void ReplaceOwnerTexture(int32_t /*mesh*/, const char* /*name*/, const SpecReference& /*product*/) {}
};

// The 6-byte name of a replicated object: class, number (little-endian), sub.
struct GSOQueueNodeID
{
    uint8_t idClass = 0;
    uint32_t number = 0;
    uint8_t sub = 0;
    bool IsNull() const { return idClass == 0 && number == 0 && sub == 0; }
    bool operator==(const GSOQueueNodeID&) const = default;
};

// What a queue needs of the multiplayer layer: whether this machine is a
// client of a session, sending a transfer request to the server, finding a
// queue by its id, and being told of a change (the server then sends the
// queue's saved form to the clients). Without one a queue is a single-player
// queue.
class GSOProductQueueReplication
{
public:
    virtual ~GSOProductQueueReplication() = default;
    virtual bool IsClient() const = 0;
    // ("Product", "Transfer") with "len" and "buf" from the destination queue's node.
    virtual void SendTransferRequest(class GSOProductQueue& destination, const std::vector<uint8_t>& record) = 0;
    virtual class GSOProductQueue* FindQueue(const GSOQueueNodeID& id) = 0;
    virtual void OnQueueChanged(class GSOProductQueue&) {}
};

// A product queue as scripts see it: "ProductQueue" ("ProductQueue.gsl").
// The goods of an industry, a buildable or a vehicle under the rules of
// ProductQueue, with its name, its filter of what transfers may bring, and
// the queues of its owner that block it while they hold anything. Its 14
// natives size, rate, count, create, destroy and move products between
// queues.
//
// A transfer on a multiplayer client changes nothing locally: it asks the
// server, whose queues then send their new contents.
//
// Saved form (little-endian): u32 version 100, the ProductQueue record, the
// filter's saved form. A first word below 100 is a record written before
// queues had filters (read as the bare record); a version above 100 is
// refused whole.
//
// World thread; no lock.
class GSOProductQueue : public GSRuntime::GSObject, public ProductQueue
{
public:
    static constexpr size_t kNativeCount = 14;
    static constexpr uint32_t kVersion = 100;
    // At most this many bytes of a transfer request are read.
    static constexpr uint32_t kMaxTransferRecord = 4096;

    explicit GSOProductQueue(GSRuntime::GSContext* context = nullptr);
    ~GSOProductQueue() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // From the owner's definition: name, filter, capacity, rate and the
    // initial units. siblings: the owner's queues, in its spec's order
    // (conflicts are indices into it); it must outlive this queue's use.
    void Init(GSOProductQueueSpec& spec, const std::vector<GSOProductQueue*>* siblings);
    // Every queue of an owner's "queues" container, each made from its
    // definition (ReadAll) with the others as its siblings. The queues share
    // the definitions, which go with the last of them; a queue that goes
    // first blocks its siblings no more.
    static std::vector<std::unique_ptr<GSOProductQueue>> MakeAll(const TagContainer& queues);
    void SetReplication(GSOProductQueueReplication* replication) { m_replication = replication; }
    void SetNodeID(const GSOQueueNodeID& id) { m_id = id; }
    const GSOQueueNodeID& GetNodeID() const { return m_id; }

    const std::string& GetName() const { return m_name; }
    GSOProductFilter& Filter() { return m_filter; }
    bool IsBlockedByConflict() const override;
    // Removes up to n units the filter accepts (all products without one).
    uint32_t DestroyMatching(const GSOProductFilter* filter, uint32_t n);
    // Moves up to n units from the source that the filter (if any) and this
    // queue's filter accept. Without commit nothing changes: the answer is
    // what would move. On a client the request goes to the server.
    uint32_t TransferFrom(GSOProductQueue& source, const GSOProductFilter* filter, int32_t n, bool commit);
    // On the server: a client's transfer request into this queue, of which
    // at most len bytes of buf are read (and never more than buf holds).
    // False when the record is damaged or its source unknown.
    bool ApplyTransferRequest(const uint8_t* buf, size_t bufSize, int32_t len);
    // The record a transfer request carries.
    std::vector<uint8_t> TransferRecord(const GSOProductQueue& source, const GSOProductFilter* filter,
                                        int32_t n) const;

    // Visuals: the owner's meshes, set before LinkAttachments (null: none).
    // The queue deletes its visuals through the host before the host goes.
    void SetVisualHost(GSOQueueVisualHost* host) { m_visualHost = host; }
    // Once the owner's meshes are ready: the spec's points found (a missing
    // one logged), the animated mesh looked up.
    void LinkAttachments();
    bool AreAttachmentsLinked() const { return m_linked; }
    // Units on the points in proportion to the count, the fill mesh's frame
    // and texture; after every change of contents.
    void UpdateVisuals();
    void ShowVisual(uint32_t slot);
    void RemoveVisual(uint32_t slot);
    void RemoveAllVisuals();
    void LockVisualMeshes(bool lock);
    bool AreVisualsLoaded() const;
    uint32_t GetShownVisualCount() const { return m_shown; }
    GSOQueueVisualHost::Visual GetVisual(uint32_t slot) const
    {
        return slot < m_visuals.size() ? m_visuals[slot] : nullptr;
    }
    // Bit 0 of a passenger unit's variant: the point's name (longer than 5)
    // has "sit" at its 3rd to 5th characters or its 5th- to 3rd-last.
    static bool IsSeat(const std::string& point);
    static uint32_t CountLiveVisuals();

    void OnChanged() override;
    void Write(CXStream& stream) override;
    bool Read(CXStream& stream) override;
    // Itself; without a script instance yet it (and its filter) first takes
    // the class in that context. Null without the loaded class or a context.
    GSRuntime::GSObjectReference* GetScriptObject(GSRuntime::GSContext* context) override;

    void NativeGetQueueSize(GSRuntime::GSStack* stack);
    void NativeSetQueueSize(GSRuntime::GSStack* stack);
    void NativeGetQueuePerHour(GSRuntime::GSStack* stack);
    void NativeSetQueuePerHour(GSRuntime::GSStack* stack);
    void NativeGetQueueSpace(GSRuntime::GSStack* stack);
    void NativeCountProductMatching(GSRuntime::GSStack* stack);
    void NativeTransferProductFrom(GSRuntime::GSStack* stack);
    void NativeDestroyProductMatching(GSRuntime::GSStack* stack);
    void NativeCreateProduct(GSRuntime::GSStack* stack);
    void NativeGetProductFilter(GSRuntime::GSStack* stack);
    void NativeSetProductFilter(GSRuntime::GSStack* stack);
    void NativeGetProductList(GSRuntime::GSStack* stack);
    void NativeGetProductCategory(GSRuntime::GSStack* stack);
    void NativeGetQueueName(GSRuntime::GSStack* stack);

private:
    std::string m_name;
    const GSOProductQueueSpec* m_spec = nullptr;
    const std::vector<GSOProductQueue*>* m_siblings = nullptr;
    // The queue's own filter, shown to scripts as a ProductFilter object of its context.
    GSOProductFilter m_filter;
    GSOProductQueueReplication* m_replication = nullptr;
    GSOQueueNodeID m_id;
    GSOQueueVisualHost* m_visualHost = nullptr;
    std::vector<std::string> m_points;        // the spec's names
    std::vector<bool> m_pointFound;           // whether the owner has each
    std::vector<GSOQueueVisualHost::Visual> m_visuals;
    uint32_t m_shown = 0;
    int32_t m_animatedMesh = -1;
    bool m_linked = false;
    bool m_locked = false;
    // The definitions and siblings of a queue made by MakeAll.
    std::shared_ptr<GSOProductQueueSet> m_set;
};
