/*
 * Implements text access to values of several kinds, the reference counting behind the property
 * handles, and operations by name over a property list. Setting parses the text into the bound
 * variable or the property's own KUID, or hands it to a callback; reading formats the current
 * value afresh. The base class supplies defaults that do nothing or answer empty, and the counted
 * class and the kinds override what they need. Only the reference count is atomic, so values
 * shared between threads need the caller's own locking.
 */
#include "properties/HolvarProperty.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void HolvarProperty::SetValueFromText(const Zel::PString&) {}

void HolvarProperty::GetValueAsText(Zel::PString& out) const
{
    out = Zel::PString("");
}

void HolvarProperty::Notify(void*) {}

HolvarProperty* HolvarProperty::AddRef()
{
    return nullptr;
}

void HolvarProperty::Release() {}

HolvarProperty* HolvarPropertyRefCounted::AddRef()
{
    m_count.fetch_add(1);
    return this;
}

void HolvarPropertyRefCounted::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
    // reference, and just one thread can see it. The object must not be touched afterwards.
    if (m_count.fetch_sub(1) == 1)
        delete this;
}

// Stores the pointer without AddRef, since a counted property starts at 1. Adopting the same raw
// pointer twice would release that one reference twice.
HolvarPropertyHandle HolvarPropertyHandle::Adopt(HolvarProperty* property)
{
    HolvarPropertyHandle handle;
    handle.m_property = property;
    return handle;
}

HolvarPropertyHandle::HolvarPropertyHandle(const HolvarPropertyHandle& other)
    : m_property(other.m_property ? other.m_property->AddRef() : nullptr)
{
}

HolvarPropertyHandle& HolvarPropertyHandle::operator=(const HolvarPropertyHandle& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is released, so the release cannot destroy
        // the property being assigned, even if the old property was what kept it alive.
        HolvarProperty* taken = other.m_property ? other.m_property->AddRef() : nullptr;
        if (m_property)
            m_property->Release();
        m_property = taken;
    }
    return *this;
}

HolvarPropertyHandle::HolvarPropertyHandle(HolvarPropertyHandle&& other) noexcept : m_property(other.m_property)
{
    // Emptied so that the other handle's destructor does not release the reference that moved
    // here.
    other.m_property = nullptr;
}

HolvarPropertyHandle& HolvarPropertyHandle::operator=(HolvarPropertyHandle&& other) noexcept
{
    if (this != &other) {
        if (m_property)
            m_property->Release();
        m_property = other.m_property;
        other.m_property = nullptr;
    }
    return *this;
}

HolvarPropertyHandle::~HolvarPropertyHandle()
{
    if (m_property)
        m_property->Release();
}

Zel::PString GetPropertyText(const HolvarProperty* property)
{
    Zel::PString text;
    if (property)
        property->GetValueAsText(text);
    return text;
}

AccessorProperty::AccessorProperty(const Zel::PString& name, Callback getter, Callback setter)
    : HolvarPropertyRefCounted(name, kTypeAccessor), m_getter(std::move(getter)), m_setter(std::move(setter))
{
}

void AccessorProperty::SetValueFromText(const Zel::PString& text)
{
    // The setter works on a temporary pair, so changes it makes to the pair are dropped.
    HolvarPropertyText pair{GetName(), text};
    if (m_setter)
        m_setter(pair);
}

void AccessorProperty::GetValueAsText(Zel::PString& out) const
{
    // The getter answers by writing the pair's value; without a getter the text stays the empty
    // one set here.
    HolvarPropertyText pair{GetName(), Zel::PString("")};
    if (m_getter)
        m_getter(pair);
    out = pair.value;
}

// strtof reads the leading number and ignores the rest: "2.5m" stores 2.5, and text without a
// number stores 0, as null text does.
void FloatProperty::SetValueFromText(const Zel::PString& text)
{
    *m_value = text.IsNull() ? 0.0f : std::strtof(text.Text(), nullptr);
}

void FloatProperty::GetValueAsText(Zel::PString& out) const
{
    char buffer[64];
    // %g keeps six significant digits, so the text may not read back to the same float: 1234.5678
    // becomes "1234.57".
    std::snprintf(buffer, sizeof buffer, "%g", double(*m_value));
    out = Zel::PString(buffer);
}

void IntProperty::SetValueFromText(const Zel::PString& text)
{
    if (text.IsNull()) {
        *m_value = 0;
        return;
    }
    // Parsed wider than the target and then clamped, so "3000000000" stores 2147483647 instead of
    // wrapping to a negative number.
    const long long value = std::strtoll(text.Text(), nullptr, 10);
    *m_value = int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

void IntProperty::GetValueAsText(Zel::PString& out) const
{
    // Room for the longest case, "-2147483648", which is 11 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", *m_value);
    out = Zel::PString(buffer);
}

bool BoolProperty::ReadsTrue(const Zel::PString& text)
{
    std::string lower(text.TextOrEmpty());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower == "true" || lower == "t" || lower == "1";
}

void BoolProperty::SetValueFromText(const Zel::PString& text)
{
    *m_value = ReadsTrue(text) ? 1 : 0;
}

void BoolProperty::GetValueAsText(Zel::PString& out) const
{
    out = Zel::PString(*m_value ? "true" : "false");
}

// Sets or clears all bits of the mask together and leaves the word's other bits alone.
void FlagProperty::SetValueFromText(const Zel::PString& text)
{
    if (BoolProperty::ReadsTrue(text))
        *m_word |= m_mask;
    else
        *m_word &= ~m_mask;
}

void FlagProperty::GetValueAsText(Zel::PString& out) const
{
    // True needs every bit of the mask: with mask 6, a word of 2 reads "false".
    out = Zel::PString((*m_word & m_mask) == m_mask ? "true" : "false");
}

void TextIDProperty::SetValueFromText(const Zel::PString& text)
{
    // Short text is padded with spaces and bytes past the fourth are ignored. The first character
    // lands in the highest byte, so "ab" becomes 0x61622020.
    std::string padded(text.TextOrEmpty());
    while (padded.size() < 4)
        padded += ' ';
    // Through unsigned char, or a byte of 0x80 and above would be sign-extended and spill ones
    // over the other characters.
    const auto byte = [&padded](size_t i) { return uint32_t(static_cast<unsigned char>(padded[i])); };
    *m_code = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

void TextIDProperty::GetValueAsText(Zel::PString& out) const
{
    const char text[5] = {char(*m_code >> 24), char(*m_code >> 16), char(*m_code >> 8), char(*m_code), 0};
    out = Zel::PString(text, 4);
}

void AssetIDProperty::SetValueFromText(const Zel::PString& text)
{
    m_kuid = text.IsNull() ? KUID::Null() : KUID::Parse(text.Text(), false);
}

void AssetIDProperty::GetValueAsText(Zel::PString& out) const
{
    out = m_kuid.ToString();
}

Zel::PString GetPropertyValue(const HolvarPropertyList& list, const Zel::PString& name)
{
    for (const HolvarPropertyHandle& property : list)
        if (property && property->GetName() == name)
            return GetPropertyText(property.Get());
    return Zel::PString("");
}

void SetPropertyValue(const HolvarPropertyList& list, const Zel::PString& name, const Zel::PString& text)
{
    // Unlike GetPropertyValue, this does not stop at the first match: with two properties of one
    // name both are set, but only the first is read back.
    for (const HolvarPropertyHandle& property : list)
        if (property && property->GetName() == name)
            property->SetValueFromText(text);
}

void NotifyProperties(const HolvarPropertyList& list, const Zel::PString& name, void* argument)
{
    for (const HolvarPropertyHandle& property : list)
        if (property && property->GetName() == name)
            property->Notify(argument);
}
