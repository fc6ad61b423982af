#include "config/ConfigNode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "memory/PtrBlockList.h"
#include "alloc/FixedBlockPool.h"

static_assert(sizeof(ConfigNode) == 32, "nodes fill the pool's 32-byte slots");

namespace {

// Array blocks: a 32-bit count (padded to pointer width for strings)
// followed by the elements.
struct CountedBlock
{
    int32_t count;
    int32_t pad;
};
constexpr size_t BlockHeader = sizeof(CountedBlock);

void* NewBlock(int32_t count, size_t elementSize)
{
    if (count < 0)
        return nullptr;
    void* block = std::malloc(BlockHeader + size_t(count) * elementSize);
    if (block)
        static_cast<CountedBlock*>(block)->count = count;
    return block;
}

template <typename T>
T* Elements(void* block)
{
    return reinterpret_cast<T*>(static_cast<char*>(block) + BlockHeader);
}
template <typename T>
const T* Elements(const void* block)
{
    return reinterpret_cast<const T*>(static_cast<const char*>(block) + BlockHeader);
}

Zel::PStringEntry* TakeReference(const Zel::PString& string)
{
    return Zel::PString(string).Detach();
}
void DropReference(Zel::PStringEntry* entry)
{
    (void)Zel::PString::Adopt(entry);
}

// The x86 conversion's answer (0x80000000) for NaN and values out of range,
// without the undefined behaviour of a plain cast.
int32_t TruncateToInt(float value)
{
    if (!(value > -2147483649.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

int32_t ConfigNode::ParseInt(const char* text)
{
    if (!text)
        return 0;
    const long long v = std::strtoll(text, nullptr, 0);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

FixedBlockPool& ConfigNode::Pool()
{
    // Kept until the process ends, so trees destroyed at exit still free into it.
    static FixedBlockPool* const pool = new FixedBlockPool(32, 512, 4);
    return *pool;
}

ConfigNode* ConfigNode::Allocate()
{
    return static_cast<ConfigNode*>(Pool().Allocate());
}

void ConfigNode::Free(ConfigNode* node)
{
    if (node)
        Pool().Free(node);
}

ConfigNode* ConfigNode::Create(const Zel::PString& name)
{
    ConfigNode* node = Allocate();
    if (node)
        node->InitNamed(name);
    return node;
}

void ConfigNode::InitNamed(const Zel::PString& name)
{
    new (&m_name) Zel::PString(name);
    m_kind = KindNone;
    m_value.block = nullptr;
    m_children = nullptr;
}

void ConfigNode::InitNamedString(const Zel::PString& name, const Zel::PString& text)
{
    InitNamed(name);
    SetString(text);
}

void ConfigNode::ClearValue()
{
    switch (m_kind) {
    case KindString:
        DropReference(m_value.string);
        break;
    case KindStringArray: {
        auto* strings = Elements<Zel::PStringEntry*>(m_value.block);
        for (int32_t i = 0; i < static_cast<CountedBlock*>(m_value.block)->count; ++i)
            DropReference(strings[i]);
        std::free(m_value.block);
        break;
    }
    case KindBytes:
    case KindIntArray:
    case KindFloatArray:
        std::free(m_value.block);
        break;
    default:
        break;
    }
    m_kind = KindNone;
    m_value.block = nullptr;
}

void ConfigNode::SetInt(int32_t value)
{
    ClearValue();
    m_kind = KindInt;
    m_value.integer = value;
}

void ConfigNode::SetFloat(float value)
{
    ClearValue();
    m_kind = KindFloat;
    m_value.real = value;
}

void ConfigNode::SetString(const Zel::PString& text)
{
    Zel::PStringEntry* entry = TakeReference(text);
    ClearValue();
    m_kind = KindString;
    m_value.string = entry;
}

bool ConfigNode::SetBytes(const uint8_t* bytes, int32_t length)
{
    ClearValue();
    void* block = NewBlock(length, 1);
    if (!block)
        return false;
    if (length)
        std::memcpy(Elements<uint8_t>(block), bytes, size_t(length));
    m_kind = KindBytes;
    m_value.block = block;
    return true;
}

bool ConfigNode::SetIntArray(const int32_t* values, int32_t count)
{
    ClearValue();
    void* block = NewBlock(count, sizeof(int32_t));
    if (!block)
        return false;
    if (count)
        std::memcpy(Elements<int32_t>(block), values, size_t(count) * sizeof(int32_t));
    m_kind = KindIntArray;
    m_value.block = block;
    return true;
}

bool ConfigNode::SetFloatArray(const float* values, int32_t count)
{
    ClearValue();
    void* block = NewBlock(count, sizeof(float));
    if (!block)
        return false;
    if (count)
        std::memcpy(Elements<float>(block), values, size_t(count) * sizeof(float));
    m_kind = KindFloatArray;
    m_value.block = block;
    return true;
}

bool ConfigNode::SetStringArray(const Zel::PString* strings, int32_t count)
{
    ClearValue();
    void* block = NewBlock(count, sizeof(Zel::PStringEntry*));
    if (!block)
        return false;
    auto* out = Elements<Zel::PStringEntry*>(block);
    for (int32_t i = 0; i < count; ++i)
        out[i] = TakeReference(strings[i]);
    m_kind = KindStringArray;
    m_value.block = block;
    return true;
}

bool ConfigNode::SetArrayFromItems(ConfigItemList& items)
{
    ClearValue();
    if (items.empty())
        return true;
    int32_t kind = items[0].kind;
    for (const ConfigItem& item : items) {
        if (item.kind == kind)
            continue;
        if (item.kind == ConfigItem::KindString)
            kind = ConfigItem::KindString;
        else if (kind != ConfigItem::KindString && item.kind == ConfigItem::KindFloat)
            kind = ConfigItem::KindFloat;
        break;
    }
    const int32_t count = int32_t(items.size());
    bool ok = false;
    if (kind == ConfigItem::KindString) {
        std::vector<Zel::PString> strings(items.size());
        char text[64];
        for (size_t i = 0; i < items.size(); ++i) {
            const ConfigItem& item = items[i];
            if (item.kind == ConfigItem::KindString) {
                strings[i] = item.stringValue;
            } else {
                if (item.kind == ConfigItem::KindInt)
                    std::snprintf(text, sizeof text, "%d", item.intValue);
                else
                    std::snprintf(text, sizeof text, "%f", double(item.floatValue));
                strings[i] = Zel::PString(text);
            }
        }
        ok = SetStringArray(strings.data(), count);
    } else if (kind == ConfigItem::KindFloat) {
        std::vector<float> values(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const ConfigItem& item = items[i];
            if (item.kind == ConfigItem::KindFloat)
                values[i] = item.floatValue;
            else if (item.kind == ConfigItem::KindInt)
                values[i] = float(item.intValue);
            else
                values[i] = float(std::strtod(item.stringValue.TextOrEmpty(), nullptr));
        }
        ok = SetFloatArray(values.data(), count);
    } else {
        std::vector<int32_t> values(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const ConfigItem& item = items[i];
            if (item.kind == ConfigItem::KindInt)
                values[i] = item.intValue;
            else if (item.kind == ConfigItem::KindFloat)
                values[i] = TruncateToInt(item.floatValue);
            else
                values[i] = ParseInt(item.stringValue.Text());
        }
        ok = SetIntArray(values.data(), count);
    }
    items.clear();
    return ok;
}

void ConfigNode::SwapChildren(PtrBlockList*& list)
{
    PtrBlockList* mine = m_children;
    m_children = list;
    list = mine;
}

bool ConfigNode::AddChild(ConfigNode* child)
{
    try {
        if (!m_children)
            m_children = new PtrBlockList();
        m_children->Append(child);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ConfigNode::Destroy()
{
    ClearValue();
    if (m_children) {
        m_children->ForEach([](void* child) {
            auto* node = static_cast<ConfigNode*>(child);
            node->Destroy();
            Free(node);
        });
        delete m_children;
        m_children = nullptr;
    }
    m_name.~PString();
}

Zel::PString ConfigNode::GetString() const
{
    if (m_kind != KindString || !m_value.string)
        return Zel::PString();
    Zel::PString handle = Zel::PString::Adopt(m_value.string);
    Zel::PString copy = handle;
    (void)handle.Detach();
    return copy;
}

int32_t ConfigNode::GetCount() const
{
    if (m_kind < KindBytes || m_kind > KindStringArray || !m_value.block)
        return 0;
    return static_cast<const CountedBlock*>(m_value.block)->count;
}

const uint8_t* ConfigNode::GetBytes() const
{
    return m_kind == KindBytes ? Elements<uint8_t>(static_cast<const void*>(m_value.block)) : nullptr;
}

const int32_t* ConfigNode::GetIntArray() const
{
    return m_kind == KindIntArray ? Elements<int32_t>(static_cast<const void*>(m_value.block)) : nullptr;
}

const float* ConfigNode::GetFloatArray() const
{
    return m_kind == KindFloatArray ? Elements<float>(static_cast<const void*>(m_value.block)) : nullptr;
}

Zel::PString ConfigNode::GetStringArrayItem(int32_t index) const
{
    if (m_kind != KindStringArray || index < 0 || index >= GetCount())
        return Zel::PString();
    Zel::PStringEntry* entry = Elements<Zel::PStringEntry*>(static_cast<const void*>(m_value.block))[index];
    Zel::PString handle = Zel::PString::Adopt(entry);
    Zel::PString copy = handle;
    (void)handle.Detach();
    return copy;
}

uint32_t ConfigNode::GetChildCount() const
{
    return m_children ? uint32_t(m_children->Count()) : 0;
}

ConfigNode* ConfigNode::GetChild(uint32_t index) const
{
    ConfigNode* found = nullptr;
    uint32_t i = 0;
    if (m_children)
        m_children->ForEach([&](void* child) {
            if (i++ == index)
                found = static_cast<ConfigNode*>(child);
        });
    return found;
}

ConfigNode* ConfigNode::FindChild(const char* name) const
{
    ConfigNode* found = nullptr;
    if (m_children && name)
        m_children->ForEach([&](void* child) {
            auto* node = static_cast<ConfigNode*>(child);
            if (!found && node->m_name.CompareText(name) == 0 && !node->m_name.IsNull())
                found = node;
        });
    return found;
}
