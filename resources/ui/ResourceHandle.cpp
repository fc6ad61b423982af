/*
 * Keeps a resource's use count in step with the handles pointing at it. Constructors and Assign
 * add a use, MoveAssign passes the existing one along, and GiveUp takes one back. Assign,
 * MoveAssign and Destroy all go through GiveUp, so deletion happens in one place.
 */
#include "ui/ResourceHandle.h"

#include "textures/HolvarTextureResource.h"

ResourceHandle::ResourceHandle(const SpecReference& spec, AutoReleasingResource* resource, bool owned)
    : m_resource(resource), m_owned(owned)
{
    if (!owned)
        m_spec = spec;
    m_specHandle.Bind(spec.Get());
    if (m_resource)
        m_resource->AddUse(1);
}

ResourceHandle::ResourceHandle(const SpecHandle& owner, AutoReleasingResource* resource, bool owned)
    : m_specHandle(owner), m_resource(resource), m_owned(owned)
{
    if (m_resource)
        m_resource->AddUse(1);
}

HolvarTextureResource* ResourceHandle::GetTextureResource() const
{
    return dynamic_cast<HolvarTextureResource*>(m_resource);
}

void ResourceHandle::GiveUp()
{
    AutoReleasingResource* resource = m_resource;
    // Cleared first, so a second GiveUp finds nothing to return.
    m_resource = nullptr;
    if (!resource)
        return;
    // Marked before the use goes, so whoever gives up the last use sees it.
    if (m_owned)
        resource->MarkDeleteWhenUnused();
    m_owned = false;
    if (resource->AddUseAndGet(-1) == 0 && resource->IsDeletedWhenUnused())
        delete resource;
}

void ResourceHandle::Assign(const ResourceHandle& other)
{
    if (&other == this)
        return;
    AutoReleasingResource* resource = other.m_resource;
    // Counted before the old use goes, so a resource shared by both handles goes from 2 to 3 to 2.
    if (resource)
        resource->AddUse(1);
    GiveUp();
    m_resource = resource;
    // An owner has no m_spec of its own, so the copy asks the spec handle for a reference.
    m_spec = other.m_specHandle.AcquireReference();
    m_specHandle = other.m_specHandle;
    m_owned = false;
}

void ResourceHandle::MoveAssign(ResourceHandle& other) noexcept
{
    if (&other == this)
        return;
    GiveUp();
    m_resource = other.m_resource;
    m_owned = other.m_owned;
    m_spec = std::move(other.m_spec);
    m_specHandle = other.m_specHandle;
    other.m_resource = nullptr;
    other.m_owned = false;
    other.m_specHandle.Clear();
}

void ResourceHandle::Destroy()
{
    GiveUp();
    m_specHandle.Clear();
    m_spec.Release();
}
