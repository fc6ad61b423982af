#pragma once

#include "properties/HolvarProperty.h"

#include <functional>

// Property kinds elements publish that the shared kinds do not cover: a
// boolean kept as a C++ bool, and a value of any kind read and written
// through the owner (so a write takes the owner's own path, a tooltip its
// key hint). Both bind to their owner and must not outlive it: lists are
// made for a property browser or page and dropped with it.
class ElementBoolProperty final : public HolvarPropertyRefCounted
{
public:
    ElementBoolProperty(const Zel::PString& name, bool* value)
        : HolvarPropertyRefCounted(name, kTypeBool), m_value(value)
    {
    }
    void SetValueFromText(const Zel::PString& text) override { *m_value = BoolProperty::ReadsTrue(text); }
    void GetValueAsText(Zel::PString& out) const override { out = Zel::PString(*m_value ? "true" : "false"); }

private:
    bool* m_value;
};

class ElementCallbackProperty final : public HolvarPropertyRefCounted
{
public:
    using Getter = std::function<Zel::PString()>;
    using Setter = std::function<void(const Zel::PString&)>;
    ElementCallbackProperty(const Zel::PString& name, int32_t typeId, Getter getter, Setter setter)
        : HolvarPropertyRefCounted(name, typeId), m_getter(std::move(getter)), m_setter(std::move(setter))
    {
    }
    void SetValueFromText(const Zel::PString& text) override { m_setter(text); }
    void GetValueAsText(Zel::PString& out) const override { out = m_getter(); }

private:
    Getter m_getter;
    Setter m_setter;
};

// Appends a new property, taking over the creator's reference.
inline void AppendElementProperty(HolvarPropertyList& list, HolvarProperty* property)
{
    list.push_back(HolvarPropertyHandle::Adopt(property));
}

// The leading decimal number of a text (0 when there is none), as integer
// properties written as text read it.
int32_t LeadingInteger(const Zel::PString& text);
