#pragma once

#include "server/RenderResource.h"

#include <cstdint>

namespace E2 {

class GLSLUniformLayout;

// The data of one uniform block instance (a std140 block under OpenGL, a
// constant buffer under Direct3D 11) and the back end's buffer that holds it
// on the device. A block either owns its bytes or points at bytes someone
// else keeps (a built-in structure embedded in a template block); the
// back-end buffer is made on the first upload. A block built from a layout
// keeps the layout without counting it: the material's group outlives every
// instance of the material.
//
// Not locked: a block is written by one thread at a time (its owner, or the
// draw thread once the owner handed it over); the count is interlocked.
class GLSLUniformBlock : public Zel::ReferenceCount
{
public:
    // The back end's device object behind a block; released with the block.
    class APIInfo : public RenderResource
    {
    public:
        // Writes bytes at the start of the existing device storage; false
        // when the storage cannot take them (the caller then re-creates it).
        virtual bool UpdateInPlace(const void* data, uint32_t bytes)
        {
            (void)data;
            (void)bytes;
            return false;
        }
        // Goes at once, not after the frames in flight: draws hold the block,
        // never its storage, and the block lets it go only when replacing it
        // or when the block itself goes.
        bool QueueForDelete() override { return false; }
    };

    // Over bytes the caller keeps: no layout, no ownership, no back-end
    // buffer (GLSLUniformBlockExternal).
    GLSLUniformBlock(uint32_t size, void* data);
    GLSLUniformBlock() : GLSLUniformBlock(0, nullptr) {}
    ~GLSLUniformBlock() override;

    // A block owning size zeroed bytes, without a layout.
    static GLSLUniformBlock* CreateOwned(uint32_t size);
    // A block described by the layout (size: the layout's, 0 without one).
    // With own it holds a copy of the layout's defaults (zeros when no
    // program gave any); without, it has no data until given some.
    static GLSLUniformBlock* FromLayout(const GLSLUniformLayout* layout, bool own);

    // Frees owned data and drops the back-end buffer, then takes the other
    // block's layout, ownership and size: owned non-empty data is copied,
    // anything else is shared by pointer.
    void CopyFrom(const GLSLUniformBlock& other);
    // True only when the block has data of exactly size bytes equal to data.
    bool IsSameData(const void* data, uint32_t size) const;

    // Takes over the caller's reference; the previous one is released.
    void SetAPIInfo(APIInfo* info);
    APIInfo* GetAPIInfo() const { return m_api; }
    void SetSize(uint32_t size) { m_size = size; }
    uint32_t GetSize() const { return m_size; }
    uint8_t* GetData() const { return m_data; }
    bool OwnsData() const { return m_owns; }
    const GLSLUniformLayout* GetLayout() const { return m_layout; }

private:
    void FreeOwned();

    const GLSLUniformLayout* m_layout = nullptr;
    bool m_owns = false;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    APIInfo* m_api = nullptr;
};

// A block whose data is a structure embedded in the same object (the built-in
// blocks of the shader manager): the block owns no separate storage.
template <typename T>
class GLSLUniformBlockTemplate : public GLSLUniformBlock
{
public:
    GLSLUniformBlockTemplate() : GLSLUniformBlock(uint32_t(sizeof(T)), &m_value) {}
    T& Value() { return m_value; }
    const T& Value() const { return m_value; }

private:
    T m_value{};
};

} // namespace E2
