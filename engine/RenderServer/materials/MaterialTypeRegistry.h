#pragma once

#include "materials/MaterialProxy.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace E2 {

namespace RenderIface {
class RenderMaterialDescriptor;
}

// The material types the server can make proxies of, by name. It stands in
// for the material system until that is part of the server: the server
// knows the built-in unlit type "UnlitZeroTex" itself (a proxy that draws
// its chunks' vertex colours), and a back end registers its own maker for a
// name so that its proxies can give the chunk draw a program. The newest
// registration of a name wins; taking it back uncovers the one before.
//
// Locks: the registry's lock is a leaf lock; makers run outside it.
class MaterialTypeRegistry
{
public:
    // Makes a proxy of the type for the descriptor; the caller takes the
    // reference. Null when it cannot.
    using Maker = std::function<MaterialProxy*(const RenderIface::RenderMaterialDescriptor&)>;

    static MaterialTypeRegistry& Get();

    // A token for Unregister (never 0).
    uint64_t Register(const char* name, Maker maker);
    // Takes the registration back; false when the token is not registered.
    bool Unregister(uint64_t token);
    // A new proxy of the named type (case-insensitive), or null when no type
    // has that name.
    MaterialProxy* Make(const char* name, const RenderIface::RenderMaterialDescriptor& descriptor) const;
    bool IsRegistered(const char* name) const;

private:
    MaterialTypeRegistry();
    struct Entry
    {
        std::string name;
        Maker maker;
        uint64_t token;
    };
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    uint64_t m_nextToken = 1;
};

// The server's own unlit proxy: type flag unlit (2), blend group NoBlend,
// vertex colours. The textured kind ("UnlitOneTex") has the texture slot
// "texture0", which holds a render texture or a texture buffer; neither
// kind takes a parameter.
class UnlitMaterialProxy : public MaterialProxy
{
public:
    static constexpr int32_t kUnlitTypeFlags = 2;
    explicit UnlitMaterialProxy(bool textured = false) : MaterialProxy(kUnlitTypeFlags, kNoBlend), m_textured(textured)
    {
    }
    ~UnlitMaterialProxy() override;
    MaterialProxy* Copy() const override { return new UnlitMaterialProxy(*this); }
    bool SetTexture(const char* name, RenderResource* texture) override;
    bool IsTextured() const { return m_textured; }
    // The slot's texture (held by the proxy), or null.
    RenderResource* GetTexture() const { return m_texture; }

protected:
    UnlitMaterialProxy(const UnlitMaterialProxy& other);

private:
    bool m_textured;
    RenderResource* m_texture = nullptr;
};

} // namespace E2
