#pragma once

#include "server/RenderResource.h"
#include "text/ZelPString.h"

#include <cstdint>

namespace E2 {

class RenderContext;
class RenderIndexBuffer;
class RenderVertexBuffer;
class VertexDecl;

// Binds a vertex buffer, an index buffer and a declaration on a render
// context, keeping what it bound so an unchanged draw binds nothing. The base
// binds nothing and answers false; the back ends make their own.
class VertexBindCache : public RenderResourceThreadSpecific
{
public:
    virtual bool BindGeometry(RenderContext* context, RenderVertexBuffer* vertices, RenderIndexBuffer* indices,
                              VertexDecl* decl)
    {
        (void)context;
        (void)vertices;
        (void)indices;
        (void)decl;
        return false;
    }
    virtual bool UnbindGeometry(RenderContext* context)
    {
        (void)context;
        return false;
    }
};

// A vertex declaration with its bind cache, for the server's own drawing of
// geometry that no client made.
class SimpleGeometry : public RenderResource
{
public:
    ~SimpleGeometry() override;
    // Takes the shared declaration of the format and a bind cache of the
    // back end; false (nothing kept) for a format that does not exist.
    bool Init(const Zel::PString& formatName);
    // Drops the bind cache and the two further references.
    bool ReleaseResources();

    VertexDecl* GetDecl() const { return m_decl; }
    VertexBindCache* GetBindCache() const { return m_bindCache; }

private:
    VertexDecl* m_decl = nullptr;
    VertexBindCache* m_bindCache = nullptr;
    RenderResource* m_first = nullptr;
    RenderResource* m_second = nullptr;
};

} // namespace E2
