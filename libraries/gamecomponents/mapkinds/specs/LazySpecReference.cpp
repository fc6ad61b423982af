/*
 * Keeps a KUID and a weak spec pointer in step by changing both under one process-wide recursive
 * lock. GetSpec turns the pointer into a counted reference under that same lock.
 */
#include "specs/LazySpecReference.h"

#include <mutex>

namespace LazySpecReferenceLocal {

// The function-local static is created on first use, so references built during static
// initialisation find it ready.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace LazySpecReferenceLocal

LazySpecReference::LazySpecReference(MarrowinSpec* spec)
{
    Link(spec);
}

LazySpecReference::LazySpecReference(const LazySpecReference& other)
{
    *this = other;
}

LazySpecReference& LazySpecReference::operator=(const LazySpecReference& other)
{
    if (&other == this)
        return *this;
    std::lock_guard<std::recursive_mutex> hold(LazySpecReferenceLocal::Lock());
    if (m_spec.Get() != other.m_spec.Get())
        m_spec.Set(other.m_spec.Get());
    m_kuid = other.m_kuid;
    return *this;
}

// Linking to null clears the KUID too, leaving nothing to look up again.
void LazySpecReference::Link(MarrowinSpec* spec)
{
    std::lock_guard<std::recursive_mutex> hold(LazySpecReferenceLocal::Lock());
    m_spec.Set(spec);
    m_kuid = spec ? spec->GetKUID() : KUID::Null();
}

SpecReference LazySpecReference::GetSpec() const
{
    std::lock_guard<std::recursive_mutex> hold(LazySpecReferenceLocal::Lock());
    return SpecReference::AcquireWatched(m_spec);
}
