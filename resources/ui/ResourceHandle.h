#pragma once

#include "lifetime/AutoReleasingResource.h"
#include "lifetime/SpecHandle.h"
#include "spec/SpecReference.h"

class HolvarTextureResource;

// Holds one loaded resource (a texture-group entry, a glyph's texture) with
// the spec that keeps its source alive. Every handle that points at a
// resource counts one use of it, so the release sweep keeps it loaded. A
// handle may own its resource (it made it); copies never own. The owner's
// going does not pull the resource from under its copies: the last use
// given back deletes an owned resource.
class ResourceHandle
{
public:
    ResourceHandle() = default;
    // The spec reference is taken from spec unless owned; the handle names
    // the spec either way.
    ResourceHandle(const SpecReference& spec, AutoReleasingResource* resource, bool owned);
    // Names the spec of a handle (an owner) without holding it.
    ResourceHandle(const SpecHandle& owner, AutoReleasingResource* resource, bool owned);
    ResourceHandle(const ResourceHandle& other) { Assign(other); }
    ResourceHandle(ResourceHandle&& other) noexcept { MoveAssign(other); }
    ResourceHandle& operator=(const ResourceHandle& other)
    {
        Assign(other);
        return *this;
    }
    ResourceHandle& operator=(ResourceHandle&& other) noexcept
    {
        MoveAssign(other);
        return *this;
    }
    ~ResourceHandle() { Destroy(); }

    void Assign(const ResourceHandle& other);
    void MoveAssign(ResourceHandle& other) noexcept;
    void Destroy();

    AutoReleasingResource* GetResource() const { return m_resource; }
    HolvarTextureResource* GetTextureResource() const;
    bool IsOwned() const { return m_owned; }
    const SpecReference& GetSpec() const { return m_spec; }
    const SpecHandle& GetSpecHandle() const { return m_specHandle; }

private:
    // Gives up this handle's use; deletes the resource when it was owned and
    // this was its last use.
    void GiveUp();

    SpecReference m_spec;
    SpecHandle m_specHandle;
    AutoReleasingResource* m_resource = nullptr;
    bool m_owned = false;
};
