/*
 * Ties a vertex format's shared declaration to a bind cache and lets go of the cache on release or
 * destruction.
 */
#include "geometry/SimpleGeometry.h"

#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"

namespace E2 {

namespace {
void Drop(RenderResource*& field)
{
    if (field)
        field->Release();
    field = nullptr;
}
} // namespace

SimpleGeometry::~SimpleGeometry()
{
    ReleaseResources();
}

// The declaration is looked up first, so an unknown format leaves an earlier declaration and cache
// in place.
bool SimpleGeometry::Init(const Zel::PString& formatName)
{
    VertexDecl* decl = GetVertexDecl(formatName);
    if (!decl) {
        Zel::LogError("SimpleGeometry::Init> no vertex format \"%s\"", formatName.TextOrEmpty());
        return false;
    }
    RenderServerManager* server = RenderServerManager::GetPublished();
    // Without a published server the base cache is used, whose BindGeometry answers false.
    VertexBindCache* cache = server ? server->CreateVertexBindCache() : new VertexBindCache();
    if (m_bindCache)
        m_bindCache->Release();
    m_bindCache = cache;
    m_decl = decl;
    return true;
}

// Pointers are nulled after release, so the destructor may repeat the call; m_decl stays set.
bool SimpleGeometry::ReleaseResources()
{
    Drop(m_first);
    Drop(m_second);
    if (m_bindCache)
        m_bindCache->Release();
    m_bindCache = nullptr;
    return true;
}

} // namespace E2
