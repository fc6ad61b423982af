/*
 * Keeps a queue's goods as entries whose per-unit data lies in one of two packed pools, bytes for
 * instance products and script references for unique ones. AddProduct and RemoveProduct check the
 * request and hand the change to SetEntryCount, which resizes the entry's run, shifts the runs
 * behind it and keeps m_count and the pool's used length in step. Runs therefore move, and an
 * offset or pointer into a pool holds only until the next change. Write stores the entries and
 * variant bytes; Read builds everything in locals and replaces the queue's contents once the
 * record is whole.
 */
#include "products/ProductQueue.h"
#include "products/ProductAssetSpec.h"

#include "kuid/KUID.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "system/CXRandomGenerator.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ProductQueueLocal {

// The cap leaves room for the 1 added to the drawn number: 1 + 254 = 255 still fits in a byte.
constexpr uint32_t kMaxVariant = 254;

// Bytes the stream can still give; unknown sizes count as unbounded (short
// reads then end the record).
uint64_t BytesLeft(CXStream& stream)
{
    if ((stream.GetFlags() & CXStreamHasSize) == 0)
        return std::numeric_limits<uint64_t>::max();
    return stream.GetBytesLeft();
}

bool ReadWord(CXStream& stream, uint32_t& value)
{
    // Zeroed first, so a read that delivers nothing leaves 0 and not an old value.
    value = 0;
    return stream.ReadBytes(&value, 4) == 4;
}

const MarrowinSpec* CategoryOf(const SpecReference& product)
{
    const ProductAssetSpec* p = product.As<ProductAssetSpec>();
    return p ? p->GetCategory() : nullptr;
}

} // namespace ProductQueueLocal

ProductAssetSpec* ProductInfo::Product() const
{
    return product.As<ProductAssetSpec>();
}

GSRuntime::GSObjectReference* ProductQueue::GetScriptObject(GSRuntime::GSContext*)
{
    // A cross-cast: it succeeds only for a derived queue that is a script object as well, and the
    // result counts only once that object has its script instance.
    auto* object = dynamic_cast<GSRuntime::GSObject*>(this);
    return object && object->instance ? object : nullptr;
}

ProductQueue::~ProductQueue()
{
    Clear();
}

// Empties the goods but keeps m_size and m_perHour, which describe the queue and not its load.
// OnChanged is not called here; Read calls it itself after refilling.
void ProductQueue::Clear()
{
    for (uint64_t& slot : m_uniqueSlots) {
        GSRuntime::GSReleaseReference(slot);
        slot = 0;
    }
    m_entries.clear();
    m_category.Release();
    m_count = 0;
    m_instanceBytesUsed = 0;
    m_uniqueSlotsUsed = 0;
}

int32_t ProductQueue::TypeOf(const ProductInfo& entry)
{
    // An entry whose asset is missing counts as kInstanceNone, so it takes no room in either pool.
    const ProductAssetSpec* p = entry.Product();
    return p ? p->GetInstanceType() : ProductAssetSpec::kInstanceNone;
}

void ProductQueue::FillNewUnits(ProductInfo&, uint8_t* destination, uint32_t length)
{
    // AddProduct draws variants itself when it gets no data, so this default serves direct
    // SetEntryCount calls that grow an instance entry without data.
    std::memset(destination, 0, length);
}

uint32_t ProductQueue::OtherCounts(uint32_t entryIndex, int32_t type) const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_entries.size(); ++i)
        if (i != entryIndex && TypeOf(m_entries[i]) == type)
            total += m_entries[i].count;
    return total;
}

// Narrows the request step by step: free capacity, then category, then mixing, then pool room.
// With a size of 10, a count of 7 and an amount of 5, room is 3 and at most 3 units go in. The
// answer may be less than asked, so callers have to use the returned number.
uint32_t ProductQueue::AddProduct(const SpecReference& product, uint32_t amount, const void* unitData, bool commit)
{
    // A queue at or over its size, for instance after SetSize lowered it, gives 0 here; the plain
    // unsigned difference would wrap to a huge room.
    const uint32_t room = m_count >= m_size ? 0 : uint32_t(m_size - m_count);
    amount = std::min(amount, room);
    const ProductAssetSpec* p = product.As<ProductAssetSpec>();
    if (!p)
        return 0;
    // Categories are compared as spec pointers. A product without a linked category is refused too
    // once the queue has one.
    if (m_category && p->GetCategory() != m_category.Get())
        return 0;
    // For entries added here, comparing with the first one is enough: a second product gets in
    // only when both allow mixing, so whichever entry is first later allows it as well. More units
    // of the first product need no permission.
    if (!m_entries.empty()) {
        const ProductAssetSpec* first = m_entries.front().Product();
        if (first && first != p && !(first->AllowsMixing() && p->AllowsMixing()))
            return 0;
    }
    uint8_t variants[kInstanceBytes];
    if (p->GetInstanceType() == ProductAssetSpec::kInstanceVariant) {
        // Relies on the used length never passing 256. Clamping before the loop below also keeps
        // it inside the variants array.
        amount = std::min(amount, kInstanceBytes - m_instanceBytesUsed);
        if (!unitData && amount != 0) {
            // Units without given data each get their own random variant. The added 1 keeps 0 from
            // being drawn.
            const int32_t choices = int32_t(std::min(p->GetMeshTableCount(), ProductQueueLocal::kMaxVariant));
            for (uint32_t i = 0; i < amount; ++i)
                variants[i] = uint8_t(1 + CXRandomInt(0, choices));
            unitData = variants;
        }
    } else if (p->GetInstanceType() == ProductAssetSpec::kInstanceUnique) {
        amount = std::min(amount, kUniqueSlots - m_uniqueSlotsUsed);
    }
    // A dry run ends here with the same number a commit would add, since the limits above apply to
    // both.
    if (amount == 0 || !commit)
        return amount;
    uint32_t index = 0;
    while (index < m_entries.size() && m_entries[index].Product() != p)
        ++index;
    if (index < m_entries.size()) {
        SetEntryCount(index, m_entries[index].count + amount, unitData);
    } else {
        // Count 0 and run -1 make SetEntryCount place the new run at the end of the used pool.
        m_entries.push_back(ProductInfo{product, 0, -1});
        // The first product to come in decides the category; it stays until RemoveProduct drops
        // the last entry.
        if (!m_category)
            m_category = SpecReference(const_cast<MarrowinSpec*>(p->GetCategory()));
        SetEntryCount(index, amount, unitData);
    }
    RepairInstanceEntries();
    return amount;
}

// Takes units from the end of the entry, the ones GetLastUnitsData points at. A caller moving
// units has to use that data before removing them, because the pools shift here.
uint32_t ProductQueue::RemoveProduct(uint32_t entryIndex, uint32_t amount)
{
    if (entryIndex >= m_entries.size() || amount == 0)
        return 0;
    const uint32_t had = m_entries[entryIndex].count;
    if (amount >= had) {
        // The count goes to 0 before the erase: SetEntryCount needs the entry to close its gap and
        // correct the other runs.
        SetEntryCount(entryIndex, 0, nullptr);
        m_entries.erase(m_entries.begin() + entryIndex);
        if (m_entries.empty())
            m_category.Release();
    } else {
        SetEntryCount(entryIndex, had - amount, nullptr);
    }
    // An emptied entry still in the list may keep an offset past the shortened pool; this pulls it
    // back to the end of the used bytes.
    RepairInstanceEntries();
    return std::min(had, amount);
}

// Resizes one entry's run in place. Say A has run 0 and 3 units, B run 3 and 2 units, 5 bytes
// used. Growing A to 5 moves B's 2 bytes from offset 3 to 5, sets B's run to 5, writes A's new
// bytes at 3 and 4, and makes 7 used. Capacity, category and mixing are not checked here, only the
// pool's limit, and unitData covers just the added units.
void ProductQueue::SetEntryCount(uint32_t entryIndex, uint32_t newCount, const void* unitData)
{
    if (entryIndex >= m_entries.size())
        return;
    ProductInfo& entry = m_entries[entryIndex];
    const int32_t type = TypeOf(entry);
    const uint32_t old = entry.count;
    if (type == ProductAssetSpec::kInstanceVariant || type == ProductAssetSpec::kInstanceUnique) {
        const bool bytes = type == ProductAssetSpec::kInstanceVariant;
        const uint32_t pool = bytes ? kInstanceBytes : kUniqueSlots;
        uint32_t& used = bytes ? m_instanceBytesUsed : m_uniqueSlotsUsed;
        // The limit comes from the other entries' counts, so an entry may grow into all they
        // leave: with 250 bytes held by others, it stops at 6.
        const uint32_t others = OtherCounts(entryIndex, type);
        newCount = std::min(newCount, others >= pool ? 0u : pool - others);
        const int32_t diff = int32_t(newCount) - int32_t(old);
        // An entry with no units owns no place in the pool. It takes the else branch and starts
        // again at the end, whatever offset it had.
        if (entry.run >= 0 && old != 0) {
            const uint32_t run = uint32_t(entry.run);
            // Shrinking gives up the units at the end of the run, and their script references have
            // to be released before the tail is moved over them. When the entry grows, the loop
            // does not run.
            if (!bytes)
                for (uint32_t i = run + newCount; i < run + old; ++i) {
                    GSRuntime::GSReleaseReference(m_uniqueSlots[i]);
                    m_uniqueSlots[i] = 0;
                }
            // The units behind this entry's run move with its new length.
            const uint32_t tailFrom = run + old;
            const uint32_t tailLength = used > tailFrom ? used - tailFrom : 0;
            // Source and destination may overlap in both directions, which is why this is memmove
            // and not memcpy.
            if (bytes)
                std::memmove(m_instanceBytes + run + newCount, m_instanceBytes + tailFrom, tailLength);
            else
                std::memmove(m_uniqueSlots + run + newCount, m_uniqueSlots + tailFrom, tailLength * sizeof(uint64_t));
            for (ProductInfo& other : m_entries)
                if (&other != &entry && TypeOf(other) == type && other.run > entry.run)
                    other.run += diff;
        } else {
            entry.run = int32_t(used);
        }
        if (newCount > old) {
            // The kept units stay at the front of the run, so the new ones start right after the
            // old count.
            const uint32_t at = uint32_t(entry.run) + old;
            const uint32_t n = newCount - old;
            if (bytes) {
                if (unitData)
                    std::memcpy(m_instanceBytes + at, unitData, n);
                else
                    FillNewUnits(entry, m_instanceBytes + at, n);
            } else {
                const uint64_t* references = static_cast<const uint64_t*>(unitData);
                for (uint32_t i = 0; i < n; ++i) {
                    m_uniqueSlots[at + i] = references ? references[i] : 0;
                    // The queue counts its own reference for each stored object; the caller's
                    // references remain the caller's.
                    GSRuntime::GSAddReference(m_uniqueSlots[at + i]);
                }
            }
        }
        used = uint32_t(int32_t(used) + diff);
    }
    m_count += int32_t(newCount) - int32_t(old);
    entry.count = newCount;
    // Called last, so an override sees the count, the offsets and the used length already in
    // agreement.
    OnChanged();
}

void ProductQueue::RepairInstanceEntries()
{
    for (ProductInfo& entry : m_entries) {
        if (TypeOf(entry) != ProductAssetSpec::kInstanceVariant)
            continue;
        if (entry.run < 0 || uint32_t(entry.run) + entry.count > m_instanceBytesUsed) {
            // The entry's units leave the total together with its count, or m_count would claim
            // goods that no entry has. The entry itself stays in the list.
            m_count -= int32_t(entry.count);
            entry.count = 0;
            entry.run = int32_t(m_instanceBytesUsed);
        }
    }
}

SpecReference ProductQueue::GetEntryProduct(uint32_t entryIndex) const
{
    return entryIndex < m_entries.size() ? m_entries[entryIndex].product : SpecReference();
}

uint32_t ProductQueue::GetEntryAmount(uint32_t entryIndex) const
{
    return entryIndex < m_entries.size() ? m_entries[entryIndex].count : 0;
}

// Units are numbered through the entries in order. With entries of 3 and 2 units, unit 4 passes
// the first as 4 - 3 = 1 and is the second entry's unit 1; unit 5 is past the end and gives null.
ProductAssetSpec* ProductQueue::GetProductAtUnit(uint32_t unit) const
{
    for (const ProductInfo& entry : m_entries) {
        if (unit < entry.count)
            return entry.Product();
        unit -= entry.count;
    }
    return nullptr;
}

const uint8_t* ProductQueue::GetUnitVariant(uint32_t unit) const
{
    for (const ProductInfo& entry : m_entries) {
        if (unit < entry.count) {
            if (TypeOf(entry) != ProductAssetSpec::kInstanceVariant || entry.run < 0)
                return nullptr;
            // What is left of unit after the subtractions is the index within this entry, hence
            // also within its run.
            return m_instanceBytes + entry.run + unit;
        }
        unit -= entry.count;
    }
    return nullptr;
}

const void* ProductQueue::GetLastUnitsData(uint32_t entryIndex, uint32_t amount) const
{
    if (entryIndex >= m_entries.size())
        return nullptr;
    const ProductInfo& entry = m_entries[entryIndex];
    if (entry.run < 0 || amount > entry.count)
        return nullptr;
    // Points at the first of the last units: run 10 with 6 units and an amount of 2 gives 10 + 6 -
    // 2 = 14. The pointer leads into the queue's own pool.
    const uint32_t at = uint32_t(entry.run) + entry.count - amount;
    switch (TypeOf(entry)) {
    case ProductAssetSpec::kInstanceVariant:
        return m_instanceBytes + at;
    case ProductAssetSpec::kInstanceUnique:
        return m_uniqueSlots + at;
    default:
        return nullptr;
    }
}

float ProductQueue::GetTotalMass() const
{
    float mass = 0.0f;
    // Entries whose product asset is missing add no mass, though their units still count.
    for (const ProductInfo& entry : m_entries)
        if (const ProductAssetSpec* p = entry.Product())
            mass += float(entry.count) * p->GetMass();
    return mass;
}

void ProductQueue::Write(CXStream& stream)
{
    const uint32_t header[4] = {0, uint32_t(m_size), uint32_t(m_count), uint32_t(m_entries.size())};
    stream.Write(header, sizeof header);
    for (const ProductInfo& entry : m_entries) {
        const ProductAssetSpec* p = entry.Product();
        WriteKUIDToStream(stream, p ? p->GetKUID() : KUID::Null());
        // Unique runs are written as -1 because the slots' contents are not stored; Read hands out
        // their offsets anew.
        const int32_t run = TypeOf(entry) == ProductAssetSpec::kInstanceVariant ? entry.run : -1;
        stream.Write(&entry.count, 4);
        stream.Write(&run, 4);
    }
    stream.Write(&m_instanceBytesUsed, 4);
    stream.Write(m_instanceBytes, m_instanceBytesUsed);
    stream.Write(&m_uniqueSlotsUsed, 4);
    const MarrowinSpec* category = m_category.Get();
    WriteKUIDToStream(stream, category ? category->GetKUID() : KUID::Null());
}

bool ProductQueue::Read(CXStream& stream)
{
    uint32_t version = 0;
    // The result is not tested here: an empty stream leaves version 0, and the header words read
    // next then refuse the record.
    ProductQueueLocal::ReadWord(stream, version);
    if (version != 0) {
        VoskLogContext::LogToCurrent(1, "ProductQueue::Read> Unknown file format version", KUID::Null());
        return false;
    }
    auto damaged = [](const char* why) {
        char text[128];
        std::snprintf(text, sizeof text, "ProductQueue::Read> %s; the queue is left as it was", why);
        VoskLogContext::LogToCurrent(2, text, KUID::Null());
        return false;
    };
    uint32_t header[3] = {0, 0, 0};
    for (uint32_t& word : header)
        if (!ProductQueueLocal::ReadWord(stream, word))
            return damaged("the record ends early");
    const uint32_t n = header[2];
    // The entries, the two counts and the category still to come.
    const uint64_t left = ProductQueueLocal::BytesLeft(stream);
    // Those 16 bytes are two counts of 4 and a KUID of 8. With 48 bytes left, at most (48 - 16) /
    // 16 = 2 entries are accepted. The test for fewer than 16 comes first because the subtraction
    // would wrap, and both come before the vector is sized by n.
    if (left < 16 || uint64_t(n) > (left - 16) / kEntryRecordSize)
        return damaged("the entry count exceeds the record");

    struct Read
    {
        KUID kuid;
        uint32_t count;
        int32_t run;
    };
    std::vector<Read> raw(n);
    for (Read& r : raw) {
        uint32_t count = 0, run = 0;
        if (!ReadKUIDFromStream(stream, r.kuid) || !ProductQueueLocal::ReadWord(stream, count) ||
            !ProductQueueLocal::ReadWord(stream, run))
            return damaged("the record ends early");
        r.count = count;
        r.run = int32_t(run);
    }
    uint32_t bytesUsed = 0;
    if (!ProductQueueLocal::ReadWord(stream, bytesUsed))
        return damaged("the record ends early");
    // A queue never holds more: the rest of such a record would be read out of step.
    if (bytesUsed > kInstanceBytes)
        return damaged("the instance byte count exceeds 256");
    uint8_t bytes[kInstanceBytes] = {};
    if (stream.ReadBytes(bytes, bytesUsed) != bytesUsed)
        return damaged("the record ends early");
    uint32_t slotsUsed = 0;
    KUID categoryKUID;
    if (!ProductQueueLocal::ReadWord(stream, slotsUsed) || !ReadKUIDFromStream(stream, categoryKUID))
        return damaged("the record ends early");

    // The record is whole: the queue takes it.
    std::vector<ProductInfo> entries(n);
    char text[160];
    for (uint32_t i = 0; i < n; ++i) {
        ProductInfo& e = entries[i];
        e.product = FindProductSpec(raw[i].kuid);
        // The entry stays in the list with its count, so the order and total of the record survive
        // a missing asset.
        if (!e.product) {
            std::snprintf(text, sizeof text, "ProductInfo::Read> missing product asset %s",
                          raw[i].kuid.ToString().TextOrEmpty());
            VoskLogContext::LogToCurrent(2, text, KUID::Null());
        }
        e.count = raw[i].count;
        e.run = raw[i].run;
    }
    SpecReference category = FindProductCategorySpec(categoryKUID);
    // A missing category does not fail the read. The queue is left without one, and the next new
    // entry sets it.
    if (!category && !categoryKUID.IsNull()) {
        std::snprintf(text, sizeof text, "ProductQueue::Read> missing product category asset %s",
                      categoryKUID.ToString().TextOrEmpty());
        VoskLogContext::LogToCurrent(1, text, KUID::Null());
    }

    // Instance runs: inside the used bytes and clear of every earlier run, or
    // the entry is emptied; the kept runs are packed again in entry order.
    uint8_t packed[kInstanceBytes] = {};
    uint32_t cursor = 0;
    std::vector<std::pair<uint32_t, uint32_t>> taken;
    uint32_t slotCursor = 0;
    for (ProductInfo& e : entries) {
        const int32_t type = TypeOf(e);
        if (type == ProductAssetSpec::kInstanceVariant) {
            e.count = std::min(e.count, kInstanceBytes);
            bool ok = e.run >= 0 && uint64_t(e.run) + e.count <= bytesUsed;
            const uint32_t from = ok ? uint32_t(e.run) : 0;
            // Runs are half-open ranges. If the first entry took 2 to 6, a second with run 5 and 3
            // units covers 5 to 8; 5 < 6 and 2 < 8, so they overlap and the second is emptied.
            // Without this, two entries would share the same bytes.
            for (const auto& [a, b] : taken)
                if (ok && from < b && a < from + e.count)
                    ok = false;
            if (!ok || cursor + e.count > kInstanceBytes) {
                e.count = 0;
                e.run = -1;
                continue;
            }
            taken.emplace_back(from, from + e.count);
            std::memcpy(packed + cursor, bytes + from, e.count);
            e.run = int32_t(cursor);
            cursor += e.count;
        } else if (type == ProductAssetSpec::kInstanceUnique) {
            // The record keeps no slot contents: the units come back as empty slots.
            e.count = std::min(e.count, kUniqueSlots - slotCursor);
            e.run = int32_t(slotCursor);
            slotCursor += e.count;
        }
    }
    (void)slotsUsed;

    // Nothing of the queue was touched before this point, which is what lets each refusal above
    // leave it as it was.
    Clear();
    m_size = int32_t(header[0]);
    m_entries = std::move(entries);
    std::memcpy(m_instanceBytes, packed, sizeof packed);
    m_instanceBytesUsed = cursor;
    m_uniqueSlotsUsed = slotCursor;
    m_category = std::move(category);
    int64_t total = 0;
    for (ProductInfo& e : m_entries) {
        // Emptied instance entries get the end of the used bytes as their offset, so the repair
        // below finds nothing wrong with them.
        if (TypeOf(e) == ProductAssetSpec::kInstanceVariant && e.run < 0)
            e.run = int32_t(m_instanceBytesUsed);
        total += e.count;
    }
    // The total is summed from the entries because some may have been emptied or cut, so the
    // record's own count is not used. The 64-bit sum is capped to what m_count can hold.
    m_count = int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    RepairInstanceEntries();
    OnChanged();
    return true;
}
