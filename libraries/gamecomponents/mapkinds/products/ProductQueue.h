#pragma once

#include "spec/SpecReference.h"

#include <cstdint>
#include <vector>

class CXStream;
class ProductAssetSpec;

namespace GSRuntime {
class GSContext;
class GSObjectReference;
} // namespace GSRuntime

// One product in a queue: the product, its units and where their per-unit
// data lies (a run of bytes for instance products, of slots for unique ones).
struct ProductInfo
{
    SpecReference product;
    uint32_t count = 0;
    // Offset of the run in the queue's byte or slot pool; -1 without one.
    int32_t run = -1;

    ProductAssetSpec* Product() const;
};

// The goods of a map object: the load of a wagon, an industry's stock. An
// ordered list of entries (one per product, in the order first added) under
// a capacity, with the category and mixing rules checked on every addition.
// A unit of an instance product carries a variant byte (1 up to its mesh
// table's count), one of a unique product a script object reference; both
// live packed inside the queue (256 bytes, 4 slots), so adding and removing
// units only moves them in place.
//
// The record (little-endian):
//   version u32 (0), size u32, count u32, entries u32 n,
//   n x {product KUID (content id, packed word), count u32, byte offset i32 or -1},
//   bytes used u32 b, b bytes, unique slots used u32, category KUID.
// Reading checks the whole record first: a count larger than the bytes left
// can hold, or a record that ends early, is refused with a log line and the
// queue stays as it was. Runs must lie inside the used bytes without
// overlapping an earlier entry's; an entry whose run does not is emptied, and
// the accepted runs are packed again in entry order.
//
// World thread; product and category references count under the spec lock.
class ProductQueue
{
public:
    static constexpr uint32_t kInstanceBytes = 256;
    static constexpr uint32_t kUniqueSlots = 4;
    static constexpr uint32_t kEntryRecordSize = 16;

    ProductQueue() = default;
    ProductQueue(const ProductQueue&) = delete;
    ProductQueue& operator=(const ProductQueue&) = delete;
    virtual ~ProductQueue();

    // Supplies the bytes of new instance units when the caller gave none.
    virtual void FillNewUnits(ProductInfo& entry, uint8_t* destination, uint32_t length);
    // After every change of an entry's count and at the end of every read.
    virtual void OnChanged() {}
    // Whether a queue its owner names as conflicting with it holds units, so
    // that nothing may be put in it (the script queues' "conflicts"); a queue
    // of no such owner never is.
    virtual bool IsBlockedByConflict() const { return false; }
    virtual void Write(CXStream& stream);
    // False (queue unchanged) for an unknown version or a damaged record.
    virtual bool Read(CXStream& stream);
    // The queue as the scripts of the context see it, for handing out; null
    // for a queue that is no script object. A queue made before the context
    // existed takes its script class there on first use.
    virtual GSRuntime::GSObjectReference* GetScriptObject(GSRuntime::GSContext* context);

    // Up to amount units of the product; unitData, when given, holds the new
    // units' bytes (instance) or script references (unique, as uint64_t).
    // Without commit nothing changes: the answer is what would be added.
    uint32_t AddProduct(const SpecReference& product, uint32_t amount, const void* unitData, bool commit);
    uint32_t RemoveProduct(uint32_t entryIndex, uint32_t amount);
    void SetEntryCount(uint32_t entryIndex, uint32_t newCount, const void* unitData);

    uint32_t GetEntryCount() const { return uint32_t(m_entries.size()); }
    SpecReference GetEntryProduct(uint32_t entryIndex) const;
    uint32_t GetEntryAmount(uint32_t entryIndex) const;
    ProductAssetSpec* GetProductAtUnit(uint32_t unit) const;
    const uint8_t* GetUnitVariant(uint32_t unit) const;
    // The per-unit data of an entry's last amount units (null for products
    // without any): what moving units to another queue passes on.
    const void* GetLastUnitsData(uint32_t entryIndex, uint32_t amount) const;
    float GetTotalMass() const;

    int32_t GetSize() const { return m_size; }
    void SetSize(int32_t size) { m_size = size; }
    int32_t GetCount() const { return m_count; }
    int32_t GetPerHour() const { return m_perHour; }
    void SetPerHour(int32_t perHour) { m_perHour = perHour; }
    const MarrowinSpec* GetCategory() const { return m_category.Get(); }
    uint32_t GetInstanceBytesUsed() const { return m_instanceBytesUsed; }
    uint32_t GetUniqueSlotsUsed() const { return m_uniqueSlotsUsed; }
    uint64_t GetUniqueSlot(uint32_t slot) const { return slot < kUniqueSlots ? m_uniqueSlots[slot] : 0; }

    // Every instance entry whose run lies outside the used bytes is emptied.
    void RepairInstanceEntries();

private:
    static int32_t TypeOf(const ProductInfo& entry);
    uint32_t OtherCounts(uint32_t entryIndex, int32_t type) const;
    void Clear();

    int32_t m_size = 0;
    int32_t m_count = 0;
    int32_t m_perHour = 120;
    std::vector<ProductInfo> m_entries;
    uint32_t m_instanceBytesUsed = 0;
    uint8_t m_instanceBytes[kInstanceBytes] = {};
    uint32_t m_uniqueSlotsUsed = 0;
    uint64_t m_uniqueSlots[kUniqueSlots] = {};
    SpecReference m_category;
};
