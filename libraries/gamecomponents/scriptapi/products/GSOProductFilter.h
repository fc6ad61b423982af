#pragma once

#include "spec/SpecReference.h"
#include "values/GSObject.h"

#include <cstddef>
#include <cstdint>
#include <map>

class CXStream;
class MarrowinSpec;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// A set of products and product categories that answers whether a product is
// acceptable: its spec is in the products, or its category is in the
// categories. Industries, vehicles and product queues say what they take
// with one; scripts build, combine and query them as "ProductFilter".
//
// Saved form (little-endian): u32 version 0, u32 N, N KUID records
// (content id, packed word), u32 M, M KUID records. Reading refuses an
// unknown version and a count larger than the bytes left can hold, so the
// enclosing record is never read on from the middle of one.
//
// World thread; spec references count under the spec-reference lock.
class GSOProductFilter : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 13;
    static constexpr uint32_t kKUIDRecordSize = 8;

    // Bound to the class "ProductFilter" in the context when both are known.
    explicit GSOProductFilter(GSRuntime::GSContext* context = nullptr);
    ~GSOProductFilter() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    bool DoesAcceptProduct(const SpecReference& product) const;
    bool DoesAcceptCategory(const SpecReference& category) const;
    void Clear();
    void CopyFrom(const GSOProductFilter& other);
    void Append(const GSOProductFilter& other);
    // What both a and b accept, into this filter.
    void SetIntersection(const GSOProductFilter& a, const GSOProductFilter& b);
    void AddProduct(const SpecReference& product);
    void RemoveProduct(const SpecReference& product);
    void AddCategory(const SpecReference& category);
    void RemoveCategory(const SpecReference& category);

    void Write(CXStream& stream) const;
    // False, with one error line and the filter as it was, for an unknown
    // version or a damaged record; missing assets are dropped with a line each.
    bool Read(CXStream& stream);

    using SpecSet = std::map<const MarrowinSpec*, SpecReference>;
    const SpecSet& Products() const { return m_products; }
    const SpecSet& Categories() const { return m_categories; }
    bool IsLocked() const { return m_locked; }

    void NativeClear(GSRuntime::GSStack* stack);
    void NativeCopyFilter(GSRuntime::GSStack* stack);
    void NativeAppendFilter(GSRuntime::GSStack* stack);
    void NativeIntersectFilter(GSRuntime::GSStack* stack);
    void NativeAddProduct(GSRuntime::GSStack* stack);
    void NativeRemoveProduct(GSRuntime::GSStack* stack);
    void NativeAddProductCategory(GSRuntime::GSStack* stack);
    void NativeRemoveProductCategory(GSRuntime::GSStack* stack);
    void NativeDoesAcceptProduct(GSRuntime::GSStack* stack);
    void NativeDoesAcceptProductCategory(GSRuntime::GSStack* stack);
    void NativeGetProducts(GSRuntime::GSStack* stack);
    void NativeGetProductCategories(GSRuntime::GSStack* stack);
    void NativeIsLocked(GSRuntime::GSStack* stack);

private:
    bool m_locked = false;
    SpecSet m_products;
    SpecSet m_categories;
};
