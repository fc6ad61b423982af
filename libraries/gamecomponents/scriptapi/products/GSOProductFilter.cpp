/*
 * Holds the two maps behind a product filter, one of product specs and one of category specs, and
 * opens them to scripts and to saved records. A native reads its argument through the local
 * helpers, returns early when they refuse it, and otherwise calls the plain method that works on
 * the maps. Each key is a spec's address and the reference stored beside it holds that spec; null
 * specs are never put in. Reading fills new maps and swaps them in only once the whole record has
 * been read. Script instances depend on LoadScriptClasses having found the class.
 */
#include "products/GSOProductFilter.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "interp/GSThread.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUID.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "products/ProductAssetSpec.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "streams/CXStream.h"
#include "results/VoskLogContext.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using GSRuntime::GSStack;

namespace GSOProductFilterLocal {

// Null until LoadScriptClasses has found the class; a filter constructed before that gets no
// script instance.
std::atomic<GSRuntime::GSClass*> g_filterClass{nullptr};
// Counts only natives added by RegisterNatives; a signature the machine already had is skipped and
// not counted.
std::atomic<size_t> g_registered{0};

using Method = void (GSOProductFilter::*)(GSStack*);

struct Entry
{
    const char* signature;
    Method method;
};

// RegisterNatives looks up each signature and registers the method under it. A new row also needs
// kNativeCount raised in the header, or the assertion below stops the build.
const Entry kFilterNatives[] = {
    {"$void@ProductFilter::Clear()", &GSOProductFilter::NativeClear},
    {"$void@ProductFilter::CopyFilter(ProductFilter)", &GSOProductFilter::NativeCopyFilter},
    {"$void@ProductFilter::AppendFilter(ProductFilter)", &GSOProductFilter::NativeAppendFilter},
    {"$ProductFilter@ProductFilter::IntersectFilter(ProductFilter)", &GSOProductFilter::NativeIntersectFilter},
    {"$void@ProductFilter::AddProduct(Asset)", &GSOProductFilter::NativeAddProduct},
    {"$void@ProductFilter::RemoveProduct(Asset)", &GSOProductFilter::NativeRemoveProduct},
    {"$void@ProductFilter::AddProductCategory(Asset)", &GSOProductFilter::NativeAddProductCategory},
    {"$void@ProductFilter::RemoveProductCategory(Asset)", &GSOProductFilter::NativeRemoveProductCategory},
    {"$bool@ProductFilter::DoesAcceptProduct(Asset)", &GSOProductFilter::NativeDoesAcceptProduct},
    {"$bool@ProductFilter::DoesAcceptProductCategory(Asset)", &GSOProductFilter::NativeDoesAcceptProductCategory},
    {"$Asset[]@ProductFilter::GetProducts()", &GSOProductFilter::NativeGetProducts},
    {"$Asset[]@ProductFilter::GetProductCategories()", &GSOProductFilter::NativeGetProductCategories},
    {"$bool@ProductFilter::IsLocked()", &GSOProductFilter::NativeIsLocked},
};

static_assert(sizeof kFilterNatives / sizeof kFilterNatives[0] == GSOProductFilter::kNativeCount);

// Callers return straight after raising and push no result.
void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

// The product's linked category spec; null for none.
const MarrowinSpec* CategoryOf(const MarrowinSpec* product)
{
    // The cast gives null for a null pointer and for a spec of another kind, so callers need not
    // check the kind first.
    const auto* spec = dynamic_cast<const ProductAssetSpec*>(product);
    return spec ? spec->GetCategory() : nullptr;
}

// The spec behind an Asset argument, narrowed to a product (or a category);
// false after raising the native's message.
bool ReadSpec(GSStack* stack, bool category, const char* message, SpecReference& out)
{
    GSOAsset* asset = nullptr;
    // Argument 1 is the first script argument. The code below uses asset without a null check,
    // relying on GetObject to fail for null when its last argument is false.
    if (!GSNativeArgs(stack).GetObject(1, asset, false))
        return false;
    const SpecReference& spec = asset->GetSpec();
    // An asset that has no spec fails here too, because a dynamic_cast of null is null.
    const bool fits = category ? dynamic_cast<const ProductCategorySpec*>(spec.Get()) != nullptr
                               : dynamic_cast<const ProductAssetSpec*>(spec.Get()) != nullptr;
    if (!fits) {
        Raise(message);
        return false;
    }
    out = spec;
    return true;
}

// Null means the argument was refused; the callers then return and leave their maps as they were.
GSOProductFilter* ReadFilter(GSStack* stack)
{
    GSOProductFilter* other = nullptr;
    GSNativeArgs(stack).GetObject(1, other, false);
    return other;
}

// Pushes one element per spec in map order. That is the order of spec addresses, so scripts can't
// rely on it staying the same from run to run. The array belongs to the filter's context, while
// the assets are looked up in the running one if there is one.
void PushAssets(GSStack* stack, GSRuntime::GSContext* own, const GSOProductFilter::SpecSet& set)
{
    GSRuntime::GSContext* running = GSRuntime::GSThread::CurrentContext();
    GSRuntime::GSContext* context = running ? running : own;
    auto* array = new GSRuntime::GSArray(own, true);
    array->Resize(int64_t(set.size()));
    int64_t i = 0;
    for (const auto& [spec, reference] : set) {
        // A spec with no script asset leaves its element as Resize made it. The index still
        // advances, so the array is as long as the set.
        if (const uint64_t asset = GSOAsset::ScriptAsset(context, reference->GetKUID())) {
            array->SetReference(i, asset, true, GSOAsset::ScriptClass());
            // The reference from ScriptAsset is given back only after the array has been handed
            // the asset.
            GSRuntime::GSReleaseReference(asset);
        }
        ++i;
    }
    stack->PushNewArray(array);
}

void LogError(const char* format, const char* text)
{
    char line[256];
    std::snprintf(line, sizeof line, format, text);
    VoskLogContext::LogToCurrent(3, line, KUID::Null());
}

// One set of the saved form: a count the bytes left can hold, then its records.
bool ReadSet(CXStream& stream, bool category, GSOProductFilter::SpecSet& out)
{
    uint32_t count = 0;
    if (stream.ReadBytes(&count, 4) != 4)
        return false;
    const uint64_t size = stream.GetSize();
    const int64_t at = stream.GetPosition();
    // Refuses a false count before looping on it: with 20 bytes left, a count of 3 needs 24 and
    // fails, while 2 needs 16 and passes. The product is taken in 64 bits so that a huge count
    // can't wrap. With a size of 0 or a negative position there is nothing to compare, and a
    // failed record read ends the loop instead.
    if (size > 0 && at >= 0 && uint64_t(count) * GSOProductFilter::kKUIDRecordSize > size - uint64_t(at))
        return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        KUID kuid;
        if (!ReadKUIDFromStream(stream, kuid))
            return false;
        SpecReference spec = category ? FindProductCategorySpec(kuid) : FindProductSpec(kuid);
        // The KUID has already been consumed, so skipping a missing asset leaves the stream at the
        // next record. The filter loads without it, and a later Write no longer contains it.
        if (!spec) {
            LogError(category ? "GSOProductFilter::Read> missing product category asset %s"
                              : "GSOProductFilter::Read> missing product asset %s",
                     kuid.ToString().TextOrEmpty());
            continue;
        }
        // A spec that is already in the set is left alone, so a repeated record does no harm to
        // the result.
        const MarrowinSpec* key = spec.Get();
        out.emplace(key, std::move(spec));
    }
    return true;
}

// The KUID is taken from the key, which stays valid because the reference beside it holds the
// spec. Records follow address order, so equal filters may be written with their records in a
// different order.
void WriteSet(CXStream& stream, const GSOProductFilter::SpecSet& set)
{
    const uint32_t count = uint32_t(set.size());
    stream.Write(&count, 4);
    for (const auto& [spec, reference] : set)
        WriteKUIDToStream(stream, spec->GetKUID());
}

} // namespace GSOProductFilterLocal

// Without an owner or a loaded class the filter has no script instance, but its C++ methods work
// as usual.
GSOProductFilter::GSOProductFilter(GSRuntime::GSContext* owner)
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && owner)
        SetScriptClass(cls, owner);
}

GSOProductFilter::~GSOProductFilter() = default;

void GSOProductFilter::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOProductFilterLocal::Entry& e : GSOProductFilterLocal::kFilterNatives) {
            // A signature that is already registered keeps its earlier function.
            if (machine.FindNative("ProductFilter", e.signature))
                continue;
            machine.AddNative(
                new GSRuntime::GSCPPNativeFunction<GSOProductFilter>("ProductFilter", e.signature, e.method));
            ++GSOProductFilterLocal::g_registered;
        }
    });
}

size_t GSOProductFilter::CountRegistered()
{
    return GSOProductFilterLocal::g_registered.load();
}

bool GSOProductFilter::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("ProductFilter.gsl", "ProductFilter", cls);
    // Stored whether or not the lookup succeeded, so a failed load also replaces the class of an
    // earlier one.
    GSOProductFilterLocal::g_filterClass.store(cls);
    return found;
}

GSRuntime::GSClass* GSOProductFilter::ScriptClass()
{
    return GSOProductFilterLocal::g_filterClass.load();
}

// A product listed by itself is accepted whatever its category; otherwise its category must be
// listed. Removing a product whose category is still listed therefore leaves it accepted, and a
// product without a category has to be listed itself. An empty filter accepts nothing.
bool GSOProductFilter::DoesAcceptProduct(const SpecReference& product) const
{
    if (!product)
        return false;
    if (m_products.count(product.Get()))
        return true;
    const MarrowinSpec* category = GSOProductFilterLocal::CategoryOf(product.Get());
    return category && m_categories.count(category);
}

bool GSOProductFilter::DoesAcceptCategory(const SpecReference& category) const
{
    return category && m_categories.count(category.Get());
}

void GSOProductFilter::Clear()
{
    m_products.clear();
    m_categories.clear();
}

// Takes over the two maps only; this filter keeps its own script instance and m_locked.
void GSOProductFilter::CopyFrom(const GSOProductFilter& other)
{
    if (&other == this)
        return;
    m_products = other.m_products;
    m_categories = other.m_categories;
}

void GSOProductFilter::Append(const GSOProductFilter& other)
{
    // Appending a filter to itself would change nothing, and map insertion must not be given a
    // range from the same map.
    if (&other == this)
        return;
    m_products.insert(other.m_products.begin(), other.m_products.end());
    m_categories.insert(other.m_categories.begin(), other.m_categories.end());
}

// A product survives if both filters list it, or if one lists it and the other lists its category.
// With a = {coal} and b = {category bulk}, where coal is in bulk, the result is {coal} with no
// categories, since only categories listed in both are kept.
void GSOProductFilter::SetIntersection(const GSOProductFilter& a, const GSOProductFilter& b)
{
    SpecSet products, categories;
    for (const auto& [spec, reference] : a.m_products)
        if (b.m_products.count(spec))
            products.emplace(spec, reference);
    for (const auto& [spec, reference] : a.m_categories)
        if (b.m_categories.count(spec))
            categories.emplace(spec, reference);
    const auto categoryIn = [](const MarrowinSpec* product, const SpecSet& set) {
        const MarrowinSpec* category = GSOProductFilterLocal::CategoryOf(product);
        return category && set.count(category) != 0;
    };
    // This needs both directions, because the product may be listed on either side and its
    // category on the other. A product already found above is not added twice.
    for (const auto& [spec, reference] : b.m_products)
        if (categoryIn(spec, a.m_categories))
            products.emplace(spec, reference);
    for (const auto& [spec, reference] : a.m_products)
        if (categoryIn(spec, b.m_categories))
            products.emplace(spec, reference);
    // The results are built apart and moved in last, so a or b may be this filter itself.
    m_products = std::move(products);
    m_categories = std::move(categories);
}

// Checks for null but not for the kind of spec; C++ callers must pass a product here. The natives
// get that check from ReadSpec.
void GSOProductFilter::AddProduct(const SpecReference& product)
{
    if (product)
        m_products.emplace(product.Get(), product);
}

// A null reference erases nothing, because null is never a key.
void GSOProductFilter::RemoveProduct(const SpecReference& product)
{
    m_products.erase(product.Get());
}

void GSOProductFilter::AddCategory(const SpecReference& category)
{
    if (category)
        m_categories.emplace(category.Get(), category);
}

void GSOProductFilter::RemoveCategory(const SpecReference& category)
{
    m_categories.erase(category.Get());
}

// The record takes 4 + (4 + 8N) + (4 + 8M) bytes: 12 for an empty filter, 36 for two products and
// one category.
void GSOProductFilter::Write(CXStream& stream) const
{
    const uint32_t version = 0;
    stream.Write(&version, 4);
    GSOProductFilterLocal::WriteSet(stream, m_products);
    GSOProductFilterLocal::WriteSet(stream, m_categories);
}

bool GSOProductFilter::Read(CXStream& stream)
{
    uint32_t version = 0;
    // A stream too short for the version goes on as version 0 and then fails in ReadSet, which
    // finds no count, so it is reported as damaged.
    if (stream.ReadBytes(&version, 4) != 4)
        version = 0;
    if (version != 0) {
        char line[96];
        std::snprintf(line, sizeof line, "GSOProductFilter::Read> unknown file format version %d", int(version));
        VoskLogContext::LogToCurrent(3, line, KUID::Null());
        return false;
    }
    // Products come before categories, as Write puts them. Both go into local maps, so a failure
    // in the second leaves the first unused.
    SpecSet products, categories;
    if (!GSOProductFilterLocal::ReadSet(stream, false, products) ||
        !GSOProductFilterLocal::ReadSet(stream, true, categories)) {
        VoskLogContext::LogToCurrent(3, "GSOProductFilter::Read> damaged record; the filter is left as it was",
                                     KUID::Null());
        return false;
    }
    m_products = std::move(products);
    m_categories = std::move(categories);
    return true;
}

void GSOProductFilter::NativeClear(GSStack*)
{
    Clear();
}

void GSOProductFilter::NativeCopyFilter(GSStack* stack)
{
    if (GSOProductFilter* other = GSOProductFilterLocal::ReadFilter(stack))
        CopyFrom(*other);
}

void GSOProductFilter::NativeAppendFilter(GSStack* stack)
{
    if (GSOProductFilter* other = GSOProductFilterLocal::ReadFilter(stack))
        Append(*other);
}

void GSOProductFilter::NativeIntersectFilter(GSStack* stack)
{
    GSOProductFilter* other = GSOProductFilterLocal::ReadFilter(stack);
    if (!other)
        return;
    // The new filter is made in this filter's context. Without a context or a class it gets no
    // instance to push, so it is deleted and the script receives no value.
    auto* result = new GSOProductFilter(context);
    result->SetIntersection(*this, *other);
    if (!result->instance) {
        delete result;
        return;
    }
    // The new filter's only count passes to the script.
    stack->PushValue(result->instance);
}

void GSOProductFilter::NativeAddProduct(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, false, "ProductFilter.AddProduct> invalid product: ", spec))
        AddProduct(spec);
}

void GSOProductFilter::NativeRemoveProduct(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, false, "ProductFilter.RemoveProduct> invalid product: ", spec))
        RemoveProduct(spec);
}

void GSOProductFilter::NativeAddProductCategory(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, true,
                                        "ProductFilter.AddProductCategory> invalid productCategory: ", spec))
        AddCategory(spec);
}

void GSOProductFilter::NativeRemoveProductCategory(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, true,
                                        "ProductFilter.RemoveProductCategory> invalid productCategory: ", spec))
        RemoveCategory(spec);
}

// Pushes 1 or 0. For a refused argument the exception stands alone and no result is pushed.
void GSOProductFilter::NativeDoesAcceptProduct(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, false, "ProductFilter.DoesAcceptProduct> invalid product: ", spec))
        stack->PushInt(DoesAcceptProduct(spec) ? 1 : 0);
}

void GSOProductFilter::NativeDoesAcceptProductCategory(GSStack* stack)
{
    SpecReference spec;
    if (GSOProductFilterLocal::ReadSpec(stack, true,
                                        "ProductFilter.DoesAcceptProductCategory> invalid productCategory: ", spec))
        stack->PushInt(DoesAcceptCategory(spec) ? 1 : 0);
}

void GSOProductFilter::NativeGetProducts(GSStack* stack)
{
    GSOProductFilterLocal::PushAssets(stack, context, m_products);
}

void GSOProductFilter::NativeGetProductCategories(GSStack* stack)
{
    GSOProductFilterLocal::PushAssets(stack, context, m_categories);
}

void GSOProductFilter::NativeIsLocked(GSStack* stack)
{
    stack->PushInt(m_locked ? 1 : 0);
}
