#pragma once

#include <cstdint>
#include <vector>

#include "text/ZelPString.h"

class FixedBlockPool;
class PtrBlockList;

// One item of a typed array as the grammar collects it. The kind is the
// token code of the item: 10 integer, 5 float (special floats too), 15 string.
struct ConfigItem
{
    static constexpr int32_t KindInt = 10;
    static constexpr int32_t KindFloat = 5;
    static constexpr int32_t KindString = 15;

    int32_t kind = KindInt;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    Zel::PString stringValue;
};
using ConfigItemList = std::vector<ConfigItem>;

// A node of a parsed configuration text: an optional interned name, one typed
// value and an ordered list of children. Nodes live in a process-wide pool of
// 32-byte slots; a node is set up by an Init call after Allocate and torn
// down, children included, by Destroy before Free.
class ConfigNode
{
public:
    enum Kind : int32_t
    {
        KindNone = 0,
        KindInt = 1,
        KindFloat = 2,
        KindString = 3,
        KindBytes = 4,
        KindIntArray = 5,
        KindFloatArray = 6,
        KindStringArray = 7,
    };

    // Pool memory for a node (uninitialised; null when the pool is exhausted).
    static ConfigNode* Allocate();
    static void Free(ConfigNode* node);
    // Allocate and InitNamed in one; null when out of memory.
    static ConfigNode* Create(const Zel::PString& name);
    static FixedBlockPool& Pool();
    // Integer text with base detection (0x hexadecimal, leading 0 octal),
    // held to the 32-bit range.
    static int32_t ParseInt(const char* text);

    void InitNamed(const Zel::PString& name);
    void InitNamedString(const Zel::PString& name, const Zel::PString& text);

    void ClearValue();
    void SetInt(int32_t value);
    void SetFloat(float value);
    void SetString(const Zel::PString& text);
    // The setters of copied blocks answer false (and leave kind 0) when the
    // block cannot be allocated.
    bool SetBytes(const uint8_t* bytes, int32_t length);
    bool SetIntArray(const int32_t* values, int32_t count);
    bool SetFloatArray(const float* values, int32_t count);
    bool SetStringArray(const Zel::PString* strings, int32_t count);
    // Builds a typed array from grammar items and empties the list. The first
    // item whose kind differs from the first decides once: a string makes a
    // string array, else a float makes a float array.
    bool SetArrayFromItems(ConfigItemList& items);
    // Exchanges the child list (null for none) with the given one.
    void SwapChildren(PtrBlockList*& list);
    // Appends a child; false when out of memory.
    bool AddChild(ConfigNode* child);
    // Clears the value, destroys and frees every child, releases the name.
    void Destroy();

    const Zel::PString& GetName() const { return m_name; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetInt() const { return m_kind == KindInt ? m_value.integer : 0; }
    float GetFloat() const { return m_kind == KindFloat ? m_value.real : 0.0f; }
    // The string value (kind 3), or the null handle.
    Zel::PString GetString() const;
    // Bytes (kind 4) or array elements (kinds 5 to 7); 0 for other kinds.
    int32_t GetCount() const;
    const uint8_t* GetBytes() const;
    const int32_t* GetIntArray() const;
    const float* GetFloatArray() const;
    Zel::PString GetStringArrayItem(int32_t index) const;

    uint32_t GetChildCount() const;
    // Null when out of range.
    ConfigNode* GetChild(uint32_t index) const;
    // The first child of that name, or null.
    ConfigNode* FindChild(const char* name) const;

private:
    ConfigNode() = delete;
    ~ConfigNode() = delete;

    Zel::PString m_name;
    int32_t m_kind;
    union
    {
        int32_t integer;
        float real;
        Zel::PStringEntry* string;
        void* block;
    } m_value;
    PtrBlockList* m_children;
};
