#pragma once

#include "server/RenderResource.h"
#include "text/ZelPString.h"
#include "uniforms/GLSLUniformGroup.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct MaterialParameter;

namespace E2 {

class BaseMaterial;
class DrawListContext;
class DrawMethod;
class DrawUpdateQueue;
class GLSLProgram;
class GLSLUniformBlock;
class RenderContext;
class RenderView;
class VertexDecl;
namespace RenderIface {
class BlendOverride;
class RenderMaterialDescriptor;
} // namespace RenderIface

// The server-side state of one material instance as drawing reads it: the
// material's type flags (matched against a draw method's mask), its blend
// group and an optional render-state override.
//
// A proxy made from a material type (the material constructor, then
// Initialise) also holds the instance's inputs: one block of data for each
// parameter layout the material's programs described before the first proxy
// (which fixes the material's uniform group for good), a texture per texture
// slot, and a uniform block per buffer block. The part clones share (the
// material, the instance name, the parameter blocks and the texture slot
// table) is its ImmutableData. A proxy made with the mask constructor has
// none: it is a stand-in, and every input operation refuses.
//
// Parameters are written by uniform-slot name into the first block that
// lays the name out, only when the value has the entry's type, no more
// elements than the entry and stays inside the entry and the block.
//
// Threads: inputs change on the server's queue thread on a proxy no draw
// holds (the server material copies first, with Copy, which for such a
// proxy is CloneDeep: the copy owns its values, so the draw thread never
// reads bytes the queue thread writes). BindForDraw runs on the drawing
// thread and uploads the blocks that changed.
class MaterialProxy : public RenderResource
{
public:
    // One uniform slot of the material found in a parameter layout.
    struct BlockOffset
    {
        Zel::PString name;
        int32_t offset = -1;
    };
    struct BlockRecord
    {
        // An entry of the material's assigned uniform group (never moves).
        const GLSLUniformGroup::LayoutBlock* layoutBlock = nullptr;
        GLSLUniformBlock* data = nullptr; // one reference
        std::vector<BlockOffset> offsets;
        bool changed = true;
    };
    struct TextureSlot
    {
        Zel::PString name;
        int32_t reg = -1; // the texture unit; negative binds nothing
    };
    // What clones of a proxy share.
    class ImmutableData : public Zel::ReferenceCount
    {
    public:
        // Takes a reference to the material (null: none).
        explicit ImmutableData(BaseMaterial* material);
        ~ImmutableData() override;
        ImmutableData(const ImmutableData&) = delete;
        ImmutableData& operator=(const ImmutableData&) = delete;

        BaseMaterial* material = nullptr;
        Zel::PString instanceName;
        std::vector<BlockRecord> parameterBlocks;
        std::vector<TextureSlot> textureSlots;
    };
    struct BoundObject
    {
        const GLSLUniformGroup::BufferBlock* bufferBlock = nullptr;
        GLSLUniformBlock* object = nullptr; // one reference, or none
    };
    // A uniform buffer the drawn geometry offers to buffer blocks by name.
    struct GeometryBlock
    {
        Zel::PString name;
        GLSLUniformBlock* block = nullptr;
    };

    // Read by the draw lists; a field at its "keep" value changes nothing.
    struct RenderStateOverride
    {
        uint8_t depthFunction = 0;    // 1 to 8: compare entries 0 to 7; 0 keeps
        uint8_t depthTest = 2;        // 0 off, 1 on, 2 keeps
        uint8_t depthWrite = 2;       // 0 off, 1 on, 2 keeps
        uint8_t sourceBlend = 0;      // 1 to 11; 0 none
        uint8_t destinationBlend = 0; // 1 to 11; 0 none
        bool IsActive() const
        {
            return depthFunction != 0 || depthTest != 2 || depthWrite != 2 || (sourceBlend && destinationBlend);
        }
    };

    explicit MaterialProxy(int32_t materialMask = 0, int32_t blendGroup = 1)
        : m_materialMask(materialMask), m_blendGroup(blendGroup)
    {
    }
    // New immutable data over the material (one reference), nothing else
    // yet: Initialise fills it.
    explicit MaterialProxy(BaseMaterial* material);
    // Shares the data (one more reference); textures and objects empty.
    explicit MaterialProxy(ImmutableData* shared);
    ~MaterialProxy() override;

    // The blend groups a material system names.
    enum BlendGroup : int32_t
    {
        kUseDefault = 0,
        kNoBlend = 1,
        kDistanceSort = 2,
        kAlphaCoverage = 3,
        kPFX = 4,
        kDecal = 5
    };

    // A proxy of the same values for the material to change while a frame
    // in flight still draws this one; the caller takes the reference. For a
    // proxy of a material type, CloneDeep under the same instance name.
    virtual MaterialProxy* Copy() const;

    // Fixes the material's uniform group (no program may add a block from
    // now on) and lays out the instance: a parameter block per layout that
    // holds one of the material's uniform slots (starting as the layout's
    // defaults), the texture slot table, a bound object per buffer block,
    // the instance name. False without a material or its shader group.
    bool Initialise(const RenderIface::RenderMaterialDescriptor& descriptor);
    // A proxy sharing the immutable data (parameter blocks included) with
    // the textures, objects and blend override referenced again; null
    // without a material.
    MaterialProxy* CloneShared() const;
    // A proxy with its own copy of every parameter block's current values,
    // the textures, slot table, objects and blend override; the instance
    // name is the given one when not empty, else this one's. Null without a
    // material.
    MaterialProxy* CloneDeep(const char* instanceName) const;
    // False while the material type is not ready to draw (its programs are
    // not built); such pairs are not filed.
    virtual bool IsTypeReady() const { return true; }
    // Set while a slot holds a texture that is rendered into.
    virtual bool HasRenderTextures() const;
    // Whether the type draws into the second depth sub-list (either of its
    // depth bits set).
    virtual bool UsesDepthSubList() const { return false; }
    // The screen size of the proxy's textures this cull phase: each slot
    // texture with levels asks the texture manager for it.
    virtual void ReportScreenSize(float pixels);
    // Shadow casting limited to the server's shadow distance.
    virtual bool IsShadowDistanceLimited() const { return false; }

    // The client's inputs by slot name; false when the type has no slot of
    // that name (the proxy is then unchanged). The value's data are read
    // during the call only; a texture or object is referenced while bound.
    virtual bool SetParameter(const char* name, const MaterialParameter& value);
    // A texture or texture buffer into the slot of that name.
    virtual bool SetTexture(const char* name, RenderResource* texture);
    // A server buffer object's uniform block for the buffer block of that
    // name: an influence buffer's own, or a copy of a loaded uniform buffer's
    // bytes (at most kObjectStorageBytes).
    virtual bool SetObject(const char* name, RenderResource* object);
    // The device storage of a uniform buffer's copy: the smallest uniform
    // block every device takes, so no program's block outruns it.
    static constexpr uint32_t kObjectStorageBytes = 16384;
    // Takes a reference (null: none); a blend group other than 0 overrides
    // the material's.
    void SetBlendOverride(RenderIface::BlendOverride* blendOverride);

    // Queues a copy of every changed parameter block's bytes on the draw
    // update queue and clears the changed flags; the number queued.
    int32_t UploadChangedBlocks(DrawUpdateQueue& queue);
    // The drawing thread: uploads the changed parameter blocks and binds
    // each at its layout block's binding, each texture slot's texture (or,
    // not usable yet, the back end's stand-in) at its register, and each
    // buffer block's object, or else the geometry's block of its name.
    void BindMaterialInputs(RenderContext* context, std::span<const GeometryBlock> geometry);
    // The material's program for the layout and method; null without one.
    GLSLProgram* GetProgramFor(const VertexDecl& decl, const DrawMethod& method) const;
    // The slot's texture (held by the proxy), or null.
    RenderResource* FindTexture(const Zel::PString& slotName) const;
    // Hands the collector, once per slot texture that is rendered into, the
    // published view whose target frame (its own, else its main one) holds
    // that texture, so the cull renders it before it is sampled; the number
    // handed.
    int32_t CollectRenderTextureViews(const std::function<void(RenderView*)>& collector) const;

    virtual int32_t GetMaterialMask() const { return m_materialMask; }
    virtual int32_t GetBlendGroup() const;

    const ImmutableData* GetImmutableData() const { return m_immutable; }
    BaseMaterial* GetMaterial() const;
    const std::vector<RenderResource*>& GetTextures() const { return m_textures; }
    const std::vector<BoundObject>& GetBoundObjects() const { return m_objects; }
    // The engine uniform type and element count a client parameter type
    // writes; false for a type that writes none.
    static bool ParameterShape(const MaterialParameter& value, int32_t* type, int32_t* count);
    // Null when the proxy has none.
    const RenderStateOverride* GetRenderStateOverride() const { return m_hasOverride ? &m_override : nullptr; }
    void SetRenderStateOverride(const RenderStateOverride& value)
    {
        m_override = value;
        m_hasOverride = true;
    }
    void ClearRenderStateOverride() { m_hasOverride = false; }

protected:
    // Copies the stand-in state only (no immutable data, no inputs).
    MaterialProxy(const MaterialProxy& other)
        : RenderResource(), m_materialMask(other.m_materialMask), m_blendGroup(other.m_blendGroup),
          m_override(other.m_override), m_hasOverride(other.m_hasOverride)
    {
    }
    // A proxy of this one's own kind over the given data (taking one more
    // reference): the clones' factory, which back ends override.
    virtual MaterialProxy* CreateShared(ImmutableData* shared) const { return new MaterialProxy(shared); }
    // Binds the slot's texture at the unit when it can be drawn, else the
    // back end's stand-in; the base binds nothing.
    virtual void BindSlotTexture(RenderContext* context, int32_t unit, RenderResource* texture)
    {
        (void)context;
        (void)unit;
        (void)texture;
    }

private:
    // Initialise's walk of the slots over the assigned group.
    void LayOut(const BaseMaterial& material, const GLSLUniformGroup& group);
    // Copies this proxy's textures, objects, override and flags into a clone.
    void CopyInputsTo(MaterialProxy& clone) const;
    static bool IsRenderTexture(RenderResource* texture);

    int32_t m_materialMask;
    int32_t m_blendGroup;
    RenderStateOverride m_override;
    bool m_hasOverride = false;
    ImmutableData* m_immutable = nullptr;
    std::vector<RenderResource*> m_textures; // one reference each, or null
    std::vector<BoundObject> m_objects;
    RenderIface::BlendOverride* m_blendOverride = nullptr;
    bool m_hasRenderTextures = false;
};

} // namespace E2
