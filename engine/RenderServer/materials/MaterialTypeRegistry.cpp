/*
 * Maps type names to maker functions in a list kept in registration order, and implements the
 * built-in unlit proxy. Make searches from the newest entry back, which is how a later
 * registration hides an earlier one of the same name, built-ins included. Unregister erases by
 * token and leaves the order of the rest unchanged.
 */
#include "materials/MaterialTypeRegistry.h"

#include <strings.h>

namespace E2 {

namespace materialtypes {

bool SameName(const std::string& a, const char* b)
{
    return b && strcasecmp(a.c_str(), b) == 0;
}

} // namespace materialtypes

MaterialTypeRegistry::MaterialTypeRegistry()
{
    // The built-ins take tokens 1 and 2, so the first Register call returns 3.
    m_entries.push_back(
        {"UnlitZeroTex",
         [](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* { return new UnlitMaterialProxy(false); },
         m_nextToken++});
    m_entries.push_back(
        {"UnlitOneTex",
         [](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* { return new UnlitMaterialProxy(true); },
         m_nextToken++});
}

MaterialTypeRegistry& MaterialTypeRegistry::Get()
{
    static MaterialTypeRegistry registry;
    return registry;
}

uint64_t MaterialTypeRegistry::Register(const char* name, Maker maker)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const uint64_t token = m_nextToken++;
    m_entries.push_back({name ? name : "", std::move(maker), token});
    return token;
}

bool MaterialTypeRegistry::Unregister(uint64_t token)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->token == token) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

MaterialProxy* MaterialTypeRegistry::Make(const char* name,
                                          const RenderIface::RenderMaterialDescriptor& descriptor) const
{
    // The maker is copied so that it can run after the lock is released. A maker may call Make
    // again, as the particle type's does, and would otherwise lock the same mutex twice.
    Maker maker;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (materialtypes::SameName(it->name, name)) {
                maker = it->maker;
                break;
            }
        }
    }
    return maker ? maker(descriptor) : nullptr;
}

UnlitMaterialProxy::UnlitMaterialProxy(const UnlitMaterialProxy& other)
    : MaterialProxy(other), m_textured(other.m_textured), m_texture(other.m_texture)
{
    if (m_texture)
        m_texture->AddRef();
}

UnlitMaterialProxy::~UnlitMaterialProxy()
{
    if (m_texture)
        m_texture->Release();
}

bool UnlitMaterialProxy::SetTexture(const char* name, RenderResource* texture)
{
    if (!m_textured || !name || strcasecmp(name, "texture0") != 0)
        return false;
    // The new texture is referenced before the old one is released, since both may be the same
    // object with this proxy holding its last reference. A null texture empties the slot and still
    // returns true.
    if (texture)
        texture->AddRef();
    if (m_texture)
        m_texture->Release();
    m_texture = texture;
    return true;
}

bool MaterialTypeRegistry::IsRegistered(const char* name) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Entry& e : m_entries)
        if (materialtypes::SameName(e.name, name))
            return true;
    return false;
}

} // namespace E2
