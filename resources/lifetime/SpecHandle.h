#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "spec/MarrowinSpec.h"
#include "spec/SpecReference.h"

// Names a spec without holding it: its KUID and a safe pointer that the spec
// clears when the manager frees it. Use the spec through AcquireReference,
// which counts a use (or gives the empty reference once the spec is gone).
class SpecHandle
{
public:
    SpecHandle() = default;
    explicit SpecHandle(MarrowinSpec* spec) { Bind(spec); }

    void Bind(MarrowinSpec* spec)
    {
        m_kuid = spec ? spec->GetKUID() : KUID::Null();
        m_spec.Set(spec);
    }
    void Clear()
    {
        m_kuid = KUID::Null();
        m_spec.Unlink();
    }

    const KUID& GetKUID() const { return m_kuid; }
    bool IsBound() const { return m_spec.Get() != nullptr; }
    SpecReference AcquireReference() const { return SpecReference::AcquireWatched(m_spec); }

private:
    KUID m_kuid = KUID::Null();
    CXSafePointer<MarrowinSpec> m_spec;
};
