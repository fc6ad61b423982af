/*
 * Runs product queues: reads their settings from tag containers, moves units between them, shows
 * the units through a visual host, saves them and answers scripts. MakeAll builds the queues of
 * one owner around a shared set whose index order ties specs, queues and conflict lists together.
 * A client's TransferFrom only estimates and sends a record, which ApplyTransferRequest turns back
 * into a TransferFrom call. A queue takes no transferred or script-created units while a
 * conflicting sibling holds any. Visuals need a host and a LinkAttachments call before
 * UpdateVisuals does anything.
 */
#include "products/GSOProductQueue.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "products/ProductAssetSpec.h"
#include "results/VoskLogContext.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "values/GSArray.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

using GSRuntime::GSStack;

namespace GSOProductQueueLocal {

// Null until LoadScriptClasses has found the class. GetScriptObject can bind a queue that was
// constructed before then.
std::atomic<GSRuntime::GSClass*> g_queueClass{nullptr};
// Natives that were already in the machine are not counted.
std::atomic<size_t> g_registered{0};

using Method = void (GSOProductQueue::*)(GSStack*);

struct Entry
{
    const char* signature;
    Method method;
};

// A row added here needs kNativeCount raised as well, which the assertion after the table
// enforces.
const Entry kQueueNatives[] = {
    {"$int@ProductQueue::GetQueueSize()", &GSOProductQueue::NativeGetQueueSize},
    {"$void@ProductQueue::SetQueueSize(int)", &GSOProductQueue::NativeSetQueueSize},
    {"$int@ProductQueue::GetQueuePerHour()", &GSOProductQueue::NativeGetQueuePerHour},
    {"$void@ProductQueue::SetQueuePerHour(int)", &GSOProductQueue::NativeSetQueuePerHour},
    {"$int@ProductQueue::GetQueueSpace()", &GSOProductQueue::NativeGetQueueSpace},
    {"$int@ProductQueue::CountProductMatching(ProductFilter)", &GSOProductQueue::NativeCountProductMatching},
    {"$int@ProductQueue::TransferProductFrom(ProductQueue,ProductFilter,int,bool)",
     &GSOProductQueue::NativeTransferProductFrom},
    {"$int@ProductQueue::DestroyProductMatching(ProductFilter,int)", &GSOProductQueue::NativeDestroyProductMatching},
    {"$int@ProductQueue::CreateProduct(Asset,int)", &GSOProductQueue::NativeCreateProduct},
    {"$ProductFilter@ProductQueue::GetProductFilter()", &GSOProductQueue::NativeGetProductFilter},
    {"$void@ProductQueue::SetProductFilter(ProductFilter)", &GSOProductQueue::NativeSetProductFilter},
    {"$Asset[]@ProductQueue::GetProductList()", &GSOProductQueue::NativeGetProductList},
    {"$Asset@ProductQueue::GetProductCategory()", &GSOProductQueue::NativeGetProductCategory},
    {"$string@ProductQueue::GetQueueName()", &GSOProductQueue::NativeGetQueueName},
};

static_assert(sizeof kQueueNatives / sizeof kQueueNatives[0] == GSOProductQueue::kNativeCount);

void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

void Log(int32_t level, const char* text)
{
    VoskLogContext::LogToCurrent(level, text, KUID::Null());
}

// A filter argument that may be null; false after raising for another class.
bool ReadOptionalFilter(GSStack* stack, int i, const GSOProductFilter*& out)
{
    GSOProductFilter* filter = nullptr;
    const bool ok = GSNativeArgs(stack).GetObject(i, filter, true);
    // Null here is a valid answer meaning no filter, so callers must go by the return value and
    // not by the pointer.
    out = filter;
    return ok;
}

// Lowest byte first, whatever the machine's own order: 258 becomes 2, 1, 0, 0. ReadU32 is the
// counterpart.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool ReadU32(CXStream& stream, uint32_t& v)
{
    uint8_t raw[4];
    // On a short read v keeps its old value, so the caller has to check the result.
    if (stream.ReadBytes(raw, 4) != 4)
        return false;
    // Each byte is widened to unsigned before the shift; otherwise a top byte of 128 or more would
    // be shifted into the sign bit of an int.
    v = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    return true;
}

// The strings of a container under the tags "0", "1", ... up to the first
// missing or empty one.
std::vector<std::string> NumberedStrings(const TagContainer& list)
{
    std::vector<std::string> out;
    // The first gap ends the list: with tags 0, 1 and 3, only the first two strings are returned.
    for (int n = 0;; ++n) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%d", n);
        const Zel::PString value = list.GetString(Zel::PString(tag));
        const char* text = value.TextOrEmpty();
        if (!text || !*text)
            break;
        out.emplace_back(text);
    }
    return out;
}

} // namespace GSOProductQueueLocal

using namespace GSOProductQueueLocal;

// ---- Spec ------------------------------------------------------------------

std::vector<std::unique_ptr<GSOProductQueueSpec>> GSOProductQueueSpec::ReadAll(const TagContainer& queues)
{
    // Works in two passes, because a queue may name a conflict that stands later in the container.
    // Init gives every spec its name first, then Link can search them all.
    std::vector<std::unique_ptr<GSOProductQueueSpec>> all;
    std::vector<TagContainer> containers;
    for (uint64_t i = 0; i < queues.GetTagCount(); ++i) {
        TagContainer queue = queues.GetSoupAt(i);
        // Tags that aren't containers are skipped in both lists, so containers[i] still belongs to
        // all[i]. The index is a queue's position among the accepted ones, not its tag position.
        if (!queue.IsAssigned())
            continue;
        auto spec = std::make_unique<GSOProductQueueSpec>();
        spec->Init(queue, queues.GetTagName(i).TextOrEmpty());
        all.push_back(std::move(spec));
        containers.push_back(queue);
    }
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->Link(containers[i], all);
    return all;
}

// Reads the plain values and leaves the filter and conflicts to Link. Size and custom-attachments
// must be read before the attachment points, which depend on both.
void GSOProductQueueSpec::Init(const TagContainer& queue, const std::string& queueName)
{
    name = queueName;
    size = queue.GetInt(Zel::PString("size"), 0);
    initialCount = queue.GetInt(Zel::PString("initial-count"), 0);
    perHour = queue.GetInt(Zel::PString("per-hour"), 120);
    product = queue.GetAsKUID(Zel::PString("product-kuid"), KUID::Null());
    passengerQueue = queue.GetBool(Zel::PString("passenger-queue"), false);
    customAttachments = queue.GetBool(Zel::PString("custom-attachments"), false);
    const char* mesh = queue.GetString(Zel::PString("animated-mesh")).TextOrEmpty();
    animatedMesh = mesh ? mesh : "";
    attachmentPoints.clear();
    if (!customAttachments) {
        const TagContainer points = queue.GetSoup(Zel::PString("attachment-points"));
        for (uint64_t i = 0; points.IsAssigned() && i < points.GetTagCount(); ++i) {
            // Keeps no more points than the queue has units: size 3 with five points keeps the
            // first three. A size of 0 or less keeps none.
            if (int64_t(attachmentPoints.size()) >= std::max(size, 0))
                break;
            const char* point = points.GetString(points.GetTagName(i)).TextOrEmpty();
            attachmentPoints.emplace_back(point ? point : "");
        }
    }
    // Drops the cached spec, so GetProduct looks up the KUID that was just read.
    m_product = SpecReference();
}

void GSOProductQueueSpec::Link(const TagContainer& queue,
                               const std::vector<std::unique_ptr<GSOProductQueueSpec>>& all)
{
    filter.Clear();
    // One reader serves both tags. A null KUID or one with no matching spec is passed over without
    // a message.
    auto kuids = [&](const char* tag, bool category) {
        const TagContainer list = queue.GetSoup(Zel::PString(tag));
        for (uint64_t i = 0; list.IsAssigned() && i < list.GetTagCount(); ++i) {
            const KUID kuid = list.GetAsKUID(list.GetTagName(i), KUID::Null());
            if (kuid.IsNull())
                continue;
            if (SpecReference spec = category ? FindProductCategorySpec(kuid) : FindProductSpec(kuid))
                category ? filter.AddCategory(spec) : filter.AddProduct(spec);
        }
    };
    kuids("allowed-products", false);
    kuids("allowed-categories", true);
    // The initial product is added even if no allowed tag lists it, so the queue's filter accepts
    // what the queue starts with.
    if (SpecReference initial = GetProduct())
        filter.AddProduct(initial);
    conflicts.clear();
    const std::vector<std::string> names = NumberedStrings(queue.GetSoup(Zel::PString("conflicts-with-queues")));
    for (size_t n = 0; n < names.size(); ++n) {
        // Conflicts are kept as indexes into all, which are also the indexes of the sibling list
        // in MakeAll. The search doesn't stop at a match, so of several queues with the same name
        // the last one counts.
        int32_t found = -1;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->name == names[n])
                found = int32_t(i);
        if (found >= 0) {
            conflicts.push_back(found);
            continue;
        }
        char line[320];
        std::snprintf(line, sizeof line, "Unable to find queue '%s' for conflicts-with-queue tag %d", names[n].c_str(),
                      int(n));
        Log(2, line);
    }
}

SpecReference GSOProductQueueSpec::GetProduct()
{
    // Looked up on first use and then cached. A lookup that finds nothing is tried again on the
    // next call.
    if (!m_product && !product.IsNull())
        m_product = FindProductSpec(product);
    return m_product;
}

// ---- Queue -----------------------------------------------------------------

GSOProductQueue::GSOProductQueue(GSRuntime::GSContext* owner) : m_filter(owner)
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && owner)
        SetScriptClass(cls, owner);
}

// What the queues of one owner share.
struct GSOProductQueueSet
{
    // The queues share ownership of this set, so specs and list last as long as any queue that
    // points into them.
    std::vector<std::unique_ptr<GSOProductQueueSpec>> specs;
    // Entry i belongs to specs[i]. The pointers don't own, and an entry turns null when its queue
    // is destroyed.
    std::vector<GSOProductQueue*> queues;
};

GSOProductQueue::~GSOProductQueue()
{
    // Visuals are deleted through the host, so a host that is still set must outlive the queue.
    RemoveAllVisuals();
    // The entry is nulled and not erased, because erasing would shift the indexes that the other
    // queues' conflict lists use.
    if (m_set)
        std::replace(m_set->queues.begin(), m_set->queues.end(), this, static_cast<GSOProductQueue*>(nullptr));
}

// Returns one queue per spec in the same order, or an empty list for a null container. The caller
// owns the queues.
std::vector<std::unique_ptr<GSOProductQueue>> GSOProductQueue::MakeAll(const TagContainer& queues)
{
    std::vector<std::unique_ptr<GSOProductQueue>> made;
    if (queues.IsNull())
        return made;
    auto set = std::make_shared<GSOProductQueueSet>();
    set->specs = GSOProductQueueSpec::ReadAll(queues);
    for (size_t i = 0; i < set->specs.size(); ++i) {
        made.push_back(std::make_unique<GSOProductQueue>());
        set->queues.push_back(made.back().get());
    }
    // A second loop, so that the sibling list is complete before the first Init. The set is
    // attached first, because Init stores plain pointers to the spec and the list inside it.
    for (size_t i = 0; i < made.size(); ++i) {
        made[i]->m_set = set;
        made[i]->Init(*set->specs[i], &set->queues);
    }
    return made;
}

// Binds the queue to the script class on the first successful call. Later calls return the same
// object and ignore their owner argument. Returns null while there is no class or owner, or when
// binding fails.
GSRuntime::GSObjectReference* GSOProductQueue::GetScriptObject(GSRuntime::GSContext* owner)
{
    if (!instance) {
        GSRuntime::GSClass* cls = ScriptClass();
        if (!cls || !owner || !SetScriptClass(cls, owner))
            return nullptr;
    }
    // The filter joins the context the queue is bound to, which may differ from the owner passed
    // in. A missing filter class doesn't hold back the queue.
    if (!m_filter.instance)
        if (GSRuntime::GSClass* filterClass = GSOProductFilter::ScriptClass())
            m_filter.SetScriptClass(filterClass, context);
    return this;
}

void GSOProductQueue::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const Entry& e : kQueueNatives) {
            // A signature that is already known keeps its function.
            if (machine.FindNative("ProductQueue", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOProductQueue>("ProductQueue", e.signature, e.method));
            ++g_registered;
        }
    });
}

size_t GSOProductQueue::CountRegistered()
{
    return g_registered.load();
}

bool GSOProductQueue::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("ProductQueue.gsl", "ProductQueue", cls);
    // Stored even when the lookup fails, so a failed load replaces an earlier class.
    g_queueClass.store(cls);
    return found;
}

GSRuntime::GSClass* GSOProductQueue::ScriptClass()
{
    return g_queueClass.load();
}

void GSOProductQueue::Init(GSOProductQueueSpec& spec, const std::vector<GSOProductQueue*>* siblings)
{
    m_spec = &spec;
    m_siblings = siblings;
    m_name = spec.name;
    // The queue gets its own copy, so later changes to its filter leave the spec's filter alone.
    m_filter.CopyFrom(spec.filter);
    // The size is set before the initial units go in, because a queue's room is its size less its
    // count.
    SetSize(spec.size);
    SetPerHour(spec.perHour);
    if (SpecReference product = spec.GetProduct(); product && spec.initialCount > 0)
        AddProduct(product, uint32_t(spec.initialCount), nullptr, true);
}

// Looks only at this queue's own list: if A names B, units in B block A, but units in A don't
// block B unless B names A. A destroyed sibling is a null entry and doesn't block, nor does an
// index outside the list.
bool GSOProductQueue::IsBlockedByConflict() const
{
    if (!m_spec || !m_siblings)
        return false;
    for (const int32_t i : m_spec->conflicts)
        if (i >= 0 && size_t(i) < m_siblings->size() && (*m_siblings)[size_t(i)] &&
            (*m_siblings)[size_t(i)]->GetCount() > 0)
            return true;
    return false;
}

// Removes up to n units from the front entries on and returns how many went; a null filter matches
// everything. With entries of 5 and 3 and n = 6, it takes 5, stays at index 0 because that entry
// is gone, then takes 1 from the next.
uint32_t GSOProductQueue::DestroyMatching(const GSOProductFilter* filter, uint32_t n)
{
    uint32_t removed = 0;
    uint32_t i = 0;
    while (n > 0 && i < GetEntryCount()) {
        if (filter && !filter->DoesAcceptProduct(GetEntryProduct(i))) {
            ++i;
            continue;
        }
        const uint32_t before = GetEntryCount();
        const uint32_t r = RemoveProduct(i, n);
        removed += r;
        // The minimum keeps the unsigned n from wrapping below zero.
        n -= std::min(r, n);
        // An emptied entry is gone: the next one now has this index.
        if (GetEntryCount() == before)
            ++i;
    }
    return removed;
}

// Returns the units moved, or those that would move when commit is false or this is a client. A
// unit has to pass the optional filter and this queue's own filter. The source's conflicts play no
// part.
uint32_t GSOProductQueue::TransferFrom(GSOProductQueue& source, const GSOProductFilter* filter, int32_t n,
                                       bool commit)
{
    if (IsBlockedByConflict() || n <= 0)
        return 0;
    // The second test returns even if the failed assertion lets the code go on; adding to the
    // queue being walked would disturb the entry indexes.
    if (!GSRuntime::GSAssert(&source != this, "ProductQueue.TransferProductFrom> cant transfer to self") ||
        &source == this)
        return 0;
    const int32_t room = std::max(GetSize() - GetCount(), 0);
    // With size 10, 7 units held and n = 5, the limit is 3. From source entries of 2 and 4 it
    // takes 2, then 1. The clamp on room covers a queue holding more than its size.
    const uint32_t limit = uint32_t(std::min(n, room));
    const bool client = m_replication && m_replication->IsClient();
    // A client changes nothing: the server moves the units and sends both queues.
    const bool change = commit && !client;
    uint32_t moved = 0;
    uint32_t wouldTake = 0; // units a dry run has counted from earlier entries
    for (uint32_t i = 0; i < source.GetEntryCount() && moved < limit;) {
        const SpecReference product = source.GetEntryProduct(i);
        const uint32_t have = source.GetEntryAmount(i);
        if ((filter && !filter->DoesAcceptProduct(product)) || !m_filter.DoesAcceptProduct(product) || have == 0) {
            ++i;
            continue;
        }
        const uint32_t e = std::min(limit - moved, have);
        uint32_t a = 0;
        if (change) {
            // Units are added here before they leave the source, because their data is read from
            // the source entry. Only the amount that was accepted is removed afterwards, so units
            // that didn't fit stay where they are.
            a = AddProduct(product, e, source.GetLastUnitsData(i, e), true);
        } else {
            // What would fit after the units counted so far.
            a = std::min(AddProduct(product, e, source.GetLastUnitsData(i, e), false),
                         room > int32_t(wouldTake) ? uint32_t(room) - wouldTake : 0u);
            wouldTake += a;
        }
        moved += a;
        // If nothing was accepted, the loop must still step to the next entry, or it would try
        // this one forever.
        if (change && a > 0) {
            const uint32_t before = source.GetEntryCount();
            source.RemoveProduct(i, a);
            if (source.GetEntryCount() != before)
                continue; // the entry went: examine index i again
        }
        ++i;
    }
    // The request carries the n that was asked for and not the estimate, since the server works
    // out the room from its own state. It is sent even when the estimate is 0.
    if (commit && client)
        m_replication->SendTransferRequest(*this, TransferRecord(source, filter, n));
    return moved;
}

// Layout: class byte, number in four bytes, sub byte, filter flag, the filter's saved form if the
// flag is 1, then the count in four bytes. That makes 11 bytes without a filter and 23 with an
// empty one. ApplyTransferRequest reads the same order, so both must change together.
std::vector<uint8_t> GSOProductQueue::TransferRecord(const GSOProductQueue& source, const GSOProductFilter* filter,
                                                     int32_t n) const
{
    std::vector<uint8_t> out;
    const GSOQueueNodeID& id = source.GetNodeID();
    out.push_back(id.idClass);
    PutU32(out, id.number);
    out.push_back(id.sub);
    out.push_back(filter ? 1 : 0);
    if (filter) {
        CXStreamDynamicBuffer saved;
        filter->Write(saved);
        out.insert(out.end(), saved.GetData(), saved.GetData() + saved.GetSize());
    }
    PutU32(out, uint32_t(n));
    return out;
}

// False means the record couldn't be read or names no other queue known here. True means only that
// it reached TransferFrom, which applies its own limits and may still move nothing.
bool GSOProductQueue::ApplyTransferRequest(const uint8_t* buf, size_t bufSize, int32_t len)
{
    if (!buf || len <= 0)
        return false;
    // Never past the bytes that came, nor past what a request can need.
    const size_t size = std::min({size_t(len), bufSize, size_t(kMaxTransferRecord)});
    std::vector<uint8_t> bytes(buf, buf + size);
    CXStreamStaticBuffer stream;
    stream.Attach(bytes.data(), bytes.size(), bytes.size());
    // The fixed part: byte 0 is the class, 1 to 4 the number, 5 the sub, 6 the filter flag.
    uint8_t head[7];
    if (stream.ReadBytes(head, 7) != 7)
        return false;
    GSOQueueNodeID id;
    id.idClass = head[0];
    id.number = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 | uint32_t(head[4]) << 24;
    id.sub = head[5];
    GSOProductFilter filter;
    // The filter lies between the flag and the count, so it must be read through before the count
    // can be found. Any flag other than 1 counts as no filter.
    if (head[6] == 1 && !filter.Read(stream))
        return false;
    uint32_t count = 0;
    if (!ReadU32(stream, count) || stream.HasFailed())
        return false;
    GSOProductQueue* source = m_replication ? m_replication->FindQueue(id) : nullptr;
    if (!source || source == this)
        return false;
    // A count above 2147483647 turns negative in the cast, and TransferFrom then moves nothing.
    TransferFrom(*source, head[6] == 1 ? &filter : nullptr, int32_t(count), true);
    return true;
}

void GSOProductQueue::OnChanged()
{
    UpdateVisuals();
    // State replicates whether or not the queue shows its units.
    if (m_replication)
        m_replication->OnQueueChanged(*this);
}

namespace GSOProductQueueLocal {
// Shared by all queues. ShowVisual raises it only after the host has made a visual, and
// RemoveVisual lowers it for each one deleted.
std::atomic<uint32_t> g_liveVisuals{0};
} // namespace GSOProductQueueLocal

uint32_t GSOProductQueue::CountLiveVisuals()
{
    return g_liveVisuals.load();
}

// True when "sit" starts at the third character or fifth from the end, in a name of at least six.
// "a.sit0" matches by the first rule and "a.left_sit01" by the second; "a.sit" is too short. The
// length test also keeps n - 5 from wrapping.
bool GSOProductQueue::IsSeat(const std::string& point)
{
    const size_t n = point.size();
    if (n <= 5)
        return false;
    return point.compare(2, 3, "sit") == 0 || point.compare(n - 5, 3, "sit") == 0;
}

// Has to run before UpdateVisuals, which does nothing until m_linked is set.
void GSOProductQueue::LinkAttachments()
{
    if (!m_visualHost || !m_spec)
        return;
    const size_t points = m_spec->customAttachments ? 0 : m_spec->attachmentPoints.size();
    if (points > 0) {
        m_visualHost->LockOwnerMeshes();
        // The old visuals must go before the list is overwritten below, or their handles would be
        // lost without the host being told to delete them.
        RemoveAllVisuals();
        m_points.assign(m_spec->attachmentPoints.begin(), m_spec->attachmentPoints.begin() + long(points));
        // Points, found flags and visuals get the same length, so one slot number fits all three.
        m_pointFound.assign(points, false);
        m_visuals.assign(points, nullptr);
        for (size_t i = 0; i < points; ++i) {
            // A missing point is reported here once, and ShowVisual then leaves its slot empty
            // without further messages.
            m_pointFound[i] = m_visualHost->HasAttachmentPoint(m_points[i]);
            if (m_pointFound[i])
                continue;
            char line[384];
            std::snprintf(line, sizeof line, "GSOProductQueue::LinkAttachments> Missing attachment point '%s' on %s",
                          m_points[i].c_str(), m_visualHost->DescribeOwner().c_str());
            Log(3, line);
        }
    }
    // -1 stands for no animated mesh, and UpdateVisuals skips the animation for it.
    m_animatedMesh = m_spec->animatedMesh.empty() ? -1 : m_visualHost->FindOwnerMesh(m_spec->animatedMesh);
    m_linked = true;
}

// Fits the visuals to the current count: fades out slots that are no longer filled, refreshes the
// filled ones, then drives the animated mesh. m_shown carries the last result to the next call.
void GSOProductQueue::UpdateVisuals()
{
    if (!m_visualHost || !m_linked || !m_spec)
        return;
    const uint32_t slots = m_spec->customAttachments ? uint32_t(std::max(m_spec->size, 0)) : uint32_t(m_points.size());
    uint32_t visible = 0;
    // Points are filled in proportion, rounding down: 4 points with 5 of 10 units show 2, and a
    // single unit of 10 shows none. The product is taken in 64 bits so that large queues don't
    // overflow, and a count above the size is cut to the slots below.
    if (m_spec->customAttachments)
        visible = uint32_t(std::max(GetCount(), 0));
    else if (!m_points.empty() && GetSize() > 0)
        visible = uint32_t(int64_t(m_points.size()) * GetCount() / GetSize());
    visible = std::min(visible, slots);
    // These visuals are faded and kept, so ShowVisual can fade them in again without creating new
    // ones.
    for (uint32_t slot = visible; slot < m_shown; ++slot)
        if (GSOQueueVisualHost::Visual v = GetVisual(slot))
            m_visualHost->FadeVisual(v, false, 0.5f);
    // Slots that were already visible are refreshed too, because the product of the unit behind
    // them may have changed.
    for (uint32_t slot = 0; slot < visible; ++slot)
        ShowVisual(slot);
    m_shown = visible;
    const int32_t meshes = m_animatedMesh;
    if (meshes >= 0) {
        float f = GetSize() > 0 ? float(GetCount()) / float(GetSize()) : 0.0f;
        const int32_t frames = m_visualHost->CountAnimationFrames(meshes);
        if (frames > 0) {
            // Turns the filled share into a frame position: half full with 11 frames gives 0.5 *
            // 10 = 5, and a full queue lands on the last frame.
            f *= float(frames - 1);
            m_visualHost->AnimateOwnerMesh(meshes, f, 1.0f);
        }
        if (f > 0.0f)
            if (ProductAssetSpec* first = GetProductAtUnit(0))
                m_visualHost->ReplaceOwnerTexture(meshes, "product-texture", SpecReference(first));
    }
}

void GSOProductQueue::ShowVisual(uint32_t slot)
{
    if (!m_visualHost || slot >= m_visuals.size())
        return;
    const uint32_t points = uint32_t(m_points.size());
    // Spreads the slots over the queue's units: 4 points and size 10 give units 0, 2, 5 and 7.
    // Since UpdateVisuals rounds the visible count down, a visible slot falls on a unit the queue
    // holds as long as the count is within the size.
    const uint32_t unit = points ? uint32_t(int64_t(slot) * GetSize() / points) : slot;
    ProductAssetSpec* product = GetProductAtUnit(unit);
    // A visual made for another product can't be reused, so it is removed and the slot is filled
    // afresh below.
    if (m_visuals[slot] && m_visualHost->GetVisualSpec(m_visuals[slot]) != product)
        RemoveVisual(slot);
    const bool hasPoint = slot < m_pointFound.size() && m_pointFound[slot];
    // An existing visual is placed again and faded in, which also brings back one that
    // UpdateVisuals had faded out.
    if (m_visuals[slot]) {
        m_visualHost->PlaceVisual(m_visuals[slot], m_points[slot]);
        m_visualHost->FadeVisual(m_visuals[slot], true, 0.5f);
    } else if (hasPoint && product) {
        m_visuals[slot] = m_visualHost->CreateVisual(SpecReference(product), m_points[slot]);
        if (m_visuals[slot])
            ++g_liveVisuals;
    }
    GSOQueueVisualHost::Visual visual = m_visuals[slot];
    if (!visual)
        return;
    int32_t variant = 0;
    // The unit's byte is one higher than the variant, so 3 selects variant 2. A unit without a
    // byte uses variant 0.
    if (const uint8_t* byte = GetUnitVariant(unit))
        variant = int32_t(*byte) - 1;
    // In a passenger queue the lowest bit follows the point: variant 2 becomes 3 at a seat, and 3
    // becomes 2 at any other point.
    if (m_spec && m_spec->passengerQueue && slot < m_points.size())
        variant = IsSeat(m_points[slot]) ? (variant | 1) : (variant & ~1);
    if (m_visualHost->SelectsMeshes(visual))
        m_visualHost->SelectMesh(visual, variant, 0.5f);
    // LockVisualMeshes reaches only visuals that exist when it is called, so one made later gets
    // the lock here.
    if (m_locked)
        m_visualHost->LockVisualMeshes(visual, true);
}

void GSOProductQueue::RemoveVisual(uint32_t slot)
{
    if (!m_visualHost || slot >= m_visuals.size() || !m_visuals[slot])
        return;
    GSOQueueVisualHost::Visual visual = m_visuals[slot];
    // The slot is emptied before the host is called, so the queue no longer refers to the visual
    // while it is being deleted. The lock is lifted before the deletion.
    m_visuals[slot] = nullptr;
    m_visualHost->LockVisualMeshes(visual, false);
    m_visualHost->DeleteVisual(visual);
    --g_liveVisuals;
}

void GSOProductQueue::RemoveAllVisuals()
{
    // Empties the slots but keeps their number, so ShowVisual can fill them again.
    for (uint32_t slot = 0; slot < m_visuals.size(); ++slot)
        RemoveVisual(slot);
}

void GSOProductQueue::LockVisualMeshes(bool lock)
{
    if (lock == m_locked)
        return;
    // Remembered even without a host, since ShowVisual consults it for each visual it shows.
    m_locked = lock;
    if (m_visualHost)
        for (GSOQueueVisualHost::Visual v : m_visuals)
            if (v)
                m_visualHost->LockVisualMeshes(v, lock);
}

// Empty slots don't count, so a queue with no host or no visuals reports loaded.
bool GSOProductQueue::AreVisualsLoaded() const
{
    if (!m_visualHost)
        return true;
    for (GSOQueueVisualHost::Visual v : m_visuals)
        if (v && !m_visualHost->AreMeshesLoaded(v))
            return false;
    return true;
}

// The queue's version comes first, then the base record, then the filter; Read depends on this
// order.
void GSOProductQueue::Write(CXStream& stream)
{
    const uint32_t version = kVersion;
    stream.Write(&version, 4);
    ProductQueue::Write(stream);
    m_filter.Write(stream);
}

bool GSOProductQueue::Read(CXStream& stream)
{
    const int64_t start = stream.GetPosition();
    uint32_t version = 0;
    const bool read = ReadU32(stream, version);
    // A first word below kVersion is taken for the base record's own version, so base versions
    // have to stay below kVersion. The stream goes back to the start, since ProductQueue::Read
    // reads that word itself. A stream too short for the word comes this way too, which is why the
    // error is cleared before seeking. The filter stays as it was.
    if (!read || version < kVersion) {
        // Written before queues had filters: the record's own version comes first.
        stream.ClearError();
        if (stream.Seek(start, 0) != start)
            return false;
        return ProductQueue::Read(stream);
    }
    if (version > kVersion) {
        char line[96];
        std::snprintf(line, sizeof line, "GSOProductQueue::Read> unknown FileFormatVersion %u", unsigned(version));
        Log(3, line);
        return false;
    }
    if (!ProductQueue::Read(stream))
        return false;
    return m_filter.Read(stream);
}

// ---- Natives ---------------------------------------------------------------

void GSOProductQueue::NativeGetQueueSize(GSStack* stack)
{
    stack->PushInt(GetSize());
}

void GSOProductQueue::NativeSetQueueSize(GSStack* stack)
{
    const int32_t size = GSRuntime::GSNativeArgInt(stack, 1);
    // A size equal to the current count is allowed: with 8 units held, 8 passes and 7 is refused
    // with the size unchanged.
    if (!GSRuntime::GSAssert(size >= GetCount(), "ProductQueue.SetQueueSize> new queue size smaller than current amount"))
        return;
    SetSize(size);
}

void GSOProductQueue::NativeGetQueuePerHour(GSStack* stack)
{
    stack->PushInt(GetPerHour());
}

void GSOProductQueue::NativeSetQueuePerHour(GSStack* stack)
{
    const int32_t perHour = GSRuntime::GSNativeArgInt(stack, 1);
    if (perHour < 0)
        return Raise("ProductQueue.SetQueuePerHour> new per hour less than 0");
    SetPerHour(perHour);
}

void GSOProductQueue::NativeGetQueueSpace(GSStack* stack)
{
    // Reports 0 while a conflicting sibling holds units, which matches what a transfer would then
    // accept.
    stack->PushInt(IsBlockedByConflict() ? 0 : std::max(GetSize() - GetCount(), 0));
}

void GSOProductQueue::NativeCountProductMatching(GSStack* stack)
{
    const GSOProductFilter* filter = nullptr;
    if (!ReadOptionalFilter(stack, 1, filter))
        return;
    // Summed in 64 bits, so many large entries can't overflow the total. Without a filter every
    // entry counts.
    int64_t count = 0;
    for (uint32_t i = 0; i < GetEntryCount(); ++i)
        if (!filter || filter->DoesAcceptProduct(GetEntryProduct(i)))
            count += GetEntryAmount(i);
    stack->PushInt(count);
}

void GSOProductQueue::NativeTransferProductFrom(GSStack* stack)
{
    GSOProductQueue* source = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, source, false))
        return;
    const GSOProductFilter* filter = nullptr;
    if (!ReadOptionalFilter(stack, 2, filter))
        return;
    const int32_t n = GSRuntime::GSNativeArgInt(stack, 3);
    // Only the low byte of the argument decides the bool. With false the script gets the amount
    // that would move and neither queue changes.
    const bool commit = (GSRuntime::GSNativeArgInt(stack, 4) & 0xff) != 0;
    // Tested before the self check, so an amount of 0 or less gives 0 even when the source is this
    // queue.
    if (n <= 0)
        return stack->PushInt(0);
    if (source == this) {
        GSRuntime::GSAssert(false, "ProductQueue.TransferProductFrom> cant transfer to self");
        return;
    }
    stack->PushInt(TransferFrom(*source, filter, n, commit));
}

void GSOProductQueue::NativeDestroyProductMatching(GSStack* stack)
{
    const GSOProductFilter* filter = nullptr;
    if (!ReadOptionalFilter(stack, 1, filter))
        return;
    const int32_t n = GSRuntime::GSNativeArgInt(stack, 2);
    // The sign is tested before the cast; -1 would otherwise become 4294967295 and destroy
    // everything that matches.
    stack->PushInt(n <= 0 ? 0 : DestroyMatching(filter, uint32_t(n)));
}

void GSOProductQueue::NativeCreateProduct(GSStack* stack)
{
    GSOAsset* asset = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, asset, false))
        return;
    const SpecReference& spec = asset->GetSpec();
    // An asset without a spec and one that isn't a product both end here, with nothing created.
    if (!dynamic_cast<const ProductAssetSpec*>(spec.Get()))
        return Raise("ProductQueue.CreateProduct> null product");
    const int32_t n = GSRuntime::GSNativeArgInt(stack, 2);
    // Zero is an ordinary answer for a blocked queue and raises nothing, so a script should look
    // at the returned amount.
    if (n <= 0 || IsBlockedByConflict())
        return stack->PushInt(0);
    stack->PushInt(AddProduct(spec, uint32_t(n), nullptr, true));
}

void GSOProductQueue::NativeGetProductFilter(GSStack* stack)
{
    // Hands out the queue's own filter and not a copy, so a script that changes it changes what
    // this queue accepts in transfers.
    stack->PushNativeObject(&m_filter, GSOProductFilter::ScriptClass());
}

void GSOProductQueue::NativeSetProductFilter(GSStack* stack)
{
    GSOProductFilter* filter = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, filter, false))
        return;
    // Copies the contents into the queue's own filter. Later changes to the script's filter don't
    // reach the queue, and units already held are not checked against the new one.
    m_filter.CopyFrom(*filter);
}

void GSOProductQueue::NativeGetProductList(GSStack* stack)
{
    GSRuntime::GSContext* running = GSRuntime::GSThread::CurrentContext();
    GSRuntime::GSContext* own = context ? context : running;
    auto* array = new GSRuntime::GSArray(own, true);
    // One element per entry and not per unit. An entry with no product or no script asset keeps
    // its place, so indexes match the queue's entries.
    array->Resize(int64_t(GetEntryCount()));
    for (uint32_t i = 0; i < GetEntryCount(); ++i) {
        const SpecReference product = GetEntryProduct(i);
        if (!product)
            continue;
        if (const uint64_t asset = GSOAsset::ScriptAsset(running ? running : own, product->GetKUID())) {
            array->SetReference(int64_t(i), asset, true, GSOAsset::ScriptClass());
            // Our reference is given back after the array has been handed the asset.
            GSRuntime::GSReleaseReference(asset);
        }
    }
    stack->PushNewArray(array);
}

void GSOProductQueue::NativeGetProductCategory(GSStack* stack)
{
    const MarrowinSpec* category = GetCategory();
    GSRuntime::GSContext* running = GSRuntime::GSThread::CurrentContext();
    // A queue without a category asks for the null KUID, and whatever comes back is pushed, so the
    // script gets a result either way.
    const uint64_t asset =
        GSOAsset::ScriptAsset(running ? running : context, category ? category->GetKUID() : KUID::Null());
    stack->PushObject(asset, GSOAsset::ScriptClass());
    GSRuntime::GSReleaseReference(asset);
}

void GSOProductQueue::NativeGetQueueName(GSStack* stack)
{
    // An unbound queue has no context of its own, so the string is then made in the running one.
    stack->PushString(context ? context : GSRuntime::GSThread::CurrentContext(), m_name.c_str());
}
