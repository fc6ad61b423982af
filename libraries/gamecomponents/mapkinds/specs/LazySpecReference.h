#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "spec/SpecReference.h"

// A KUID with a weak link to the spec of that asset: the link empties when
// the spec manager frees the spec, and the owner looks the KUID up again
// when it finds it empty. Holds no use of the spec.
//
// Lock: one process-wide lock over every lazy reference's relinking and reads.
class LazySpecReference
{
public:
    LazySpecReference() = default;
    explicit LazySpecReference(MarrowinSpec* spec);
    explicit LazySpecReference(const KUID& kuid) : m_kuid(kuid) {}
    LazySpecReference(const LazySpecReference& other);
    LazySpecReference& operator=(const LazySpecReference& other);

    const KUID& GetKUID() const { return m_kuid; }
    // The linked spec with one use, or empty when the link is empty.
    SpecReference GetSpec() const;
    // Links to the spec (its KUID taken when it has one).
    void Link(MarrowinSpec* spec);

private:
    KUID m_kuid;
    CXSafePointer<MarrowinSpec> m_spec;
};
