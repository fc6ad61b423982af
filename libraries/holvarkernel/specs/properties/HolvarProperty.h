#pragma once

#include "kuid/KUID.h"
#include "spec/MarrowinSpec.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// One named value of another object exposed as text, so that property
// browsers and dialogs show and edit it without knowing the owner's type.
// Most kinds bind to a variable the owner keeps and must not outlive it; the
// owner makes them for a browser or dialog and drops them when it closes.
// Names are interned, so comparisons are exact and case-sensitive.
class HolvarProperty : public IdentifiableType
{
public:
    // The type ids tell editors which control to use.
    static constexpr int32_t kTypeAccessor = 0;
    static constexpr int32_t kTypeFloat = 1;
    static constexpr int32_t kTypePString = 2;
    static constexpr int32_t kTypeInt = 3;
    static constexpr int32_t kTypeBool = 5;
    static constexpr int32_t kTypeFlag = 6;
    static constexpr int32_t kTypeTextID = 7;
    static constexpr int32_t kTypeAssetID = 8;

    HolvarProperty(const Zel::PString& name, int32_t typeId) : m_name(name), m_typeId(typeId) {}
    ~HolvarProperty() override = default;

    virtual void SetValueFromText(const Zel::PString& text);
    virtual void GetValueAsText(Zel::PString& out) const;
    virtual void Notify(void* argument);
    // The property after counting one more reference; null for a property
    // that is not counted.
    virtual HolvarProperty* AddRef();
    virtual void Release();

    const Zel::PString& GetName() const { return m_name; }
    int32_t GetTypeId() const { return m_typeId; }

private:
    Zel::PString m_name;
    int32_t m_typeId;
};

// Counted: the creator holds the first reference; the last release deletes.
class HolvarPropertyRefCounted : public HolvarProperty
{
public:
    using HolvarProperty::HolvarProperty;
    HolvarProperty* AddRef() override;
    void Release() override;
    int32_t GetReferenceCount() const { return m_count.load(); }

private:
    std::atomic<int32_t> m_count{1};
};

// A handle that holds a property: copies take a reference through AddRef
// (so a copy of an uncounted property is empty), destruction releases.
class HolvarPropertyHandle
{
public:
    HolvarPropertyHandle() = default;
    // Takes over the creator's reference.
    static HolvarPropertyHandle Adopt(HolvarProperty* property);
    HolvarPropertyHandle(const HolvarPropertyHandle& other);
    HolvarPropertyHandle& operator=(const HolvarPropertyHandle& other);
    HolvarPropertyHandle(HolvarPropertyHandle&& other) noexcept;
    HolvarPropertyHandle& operator=(HolvarPropertyHandle&& other) noexcept;
    ~HolvarPropertyHandle();

    HolvarProperty* Get() const { return m_property; }
    HolvarProperty* operator->() const { return m_property; }
    explicit operator bool() const { return m_property != nullptr; }

private:
    HolvarProperty* m_property = nullptr;
};

// The property's text; the null text for a null property.
Zel::PString GetPropertyText(const HolvarProperty* property);

// A name and a value text, as the accessor kind's callbacks see them.
struct HolvarPropertyText
{
    Zel::PString name;
    Zel::PString value;
};

class AccessorProperty final : public HolvarPropertyRefCounted
{
public:
    using Callback = std::function<void(HolvarPropertyText&)>;
    AccessorProperty(const Zel::PString& name, Callback getter, Callback setter);
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;

private:
    Callback m_getter;
    Callback m_setter;
};

class FloatProperty final : public HolvarPropertyRefCounted
{
public:
    FloatProperty(const Zel::PString& name, float* value) : HolvarPropertyRefCounted(name, kTypeFloat), m_value(value) {}
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;

private:
    float* m_value;
};

class PStringProperty final : public HolvarPropertyRefCounted
{
public:
    PStringProperty(const Zel::PString& name, Zel::PString* value)
        : HolvarPropertyRefCounted(name, kTypePString), m_value(value)
    {
    }
    void SetValueFromText(const Zel::PString& text) override { *m_value = text; }
    void GetValueAsText(Zel::PString& out) const override { out = *m_value; }

private:
    Zel::PString* m_value;
};

class IntProperty final : public HolvarPropertyRefCounted
{
public:
    IntProperty(const Zel::PString& name, int32_t* value) : HolvarPropertyRefCounted(name, kTypeInt), m_value(value) {}
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;

private:
    int32_t* m_value;
};

class BoolProperty final : public HolvarPropertyRefCounted
{
public:
    BoolProperty(const Zel::PString& name, uint8_t* value) : HolvarPropertyRefCounted(name, kTypeBool), m_value(value)
    {
    }
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;
    // "true", "t" or "1" in any case.
    static bool ReadsTrue(const Zel::PString& text);

private:
    uint8_t* m_value;
};

class FlagProperty final : public HolvarPropertyRefCounted
{
public:
    FlagProperty(const Zel::PString& name, uint32_t* word, uint32_t mask)
        : HolvarPropertyRefCounted(name, kTypeFlag), m_word(word), m_mask(mask)
    {
    }
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;

private:
    uint32_t* m_word;
    uint32_t m_mask;
};

class TextIDProperty final : public HolvarPropertyRefCounted
{
public:
    TextIDProperty(const Zel::PString& name, uint32_t* code)
        : HolvarPropertyRefCounted(name, kTypeTextID), m_code(code)
    {
    }
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;

private:
    uint32_t* m_code;
};

// The asset-id kind: holds its KUID itself.
class AssetIDProperty final : public HolvarPropertyRefCounted
{
public:
    AssetIDProperty(const Zel::PString& name, const KUID& kuid)
        : HolvarPropertyRefCounted(name, kTypeAssetID), m_kuid(kuid)
    {
    }
    void SetValueFromText(const Zel::PString& text) override;
    void GetValueAsText(Zel::PString& out) const override;
    const KUID& GetKUID() const { return m_kuid; }

private:
    KUID m_kuid;
};

// Operations on the property lists owners keep, in insertion order.
using HolvarPropertyList = std::vector<HolvarPropertyHandle>;
// The first property of the name's text; the empty text when there is none.
Zel::PString GetPropertyValue(const HolvarPropertyList& list, const Zel::PString& name);
void SetPropertyValue(const HolvarPropertyList& list, const Zel::PString& name, const Zel::PString& text);
void NotifyProperties(const HolvarPropertyList& list, const Zel::PString& name, void* argument);
