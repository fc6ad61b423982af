#pragma once

#include "server/RenderResource.h"

#include <cstdint>

struct MaterialParameter;

namespace E2 {

class DrawListContext;
class DrawMethod;

// The server-side state of one material instance as drawing reads it: the
// material's type flags (matched against a draw method's mask), its blend
// group and an optional render-state override. Materials give their proxies
// the rest (textures, parameter blocks, programs).
class MaterialProxy : public RenderResource
{
public:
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
    // in flight still draws this one; the caller takes the reference.
    virtual MaterialProxy* Copy() const { return new MaterialProxy(*this); }
    // False while the material type is not ready to draw (its programs are
    // not built); such pairs are not filed.
    virtual bool IsTypeReady() const { return true; }
    virtual bool HasRenderTextures() const { return false; }
    // Whether the type draws into the second depth sub-list (either of its
    // depth bits set).
    virtual bool UsesDepthSubList() const { return false; }
    // The screen size of the proxy's textures this cull phase: each texture
    // with levels asks the texture manager for it. The base has no textures.
    virtual void ReportScreenSize(float pixels) { (void)pixels; }
    // Shadow casting limited to the server's shadow distance.
    virtual bool IsShadowDistanceLimited() const { return false; }

    // The client's inputs by slot name; false when the type has no slot of
    // that name (the proxy is then unchanged). The value's data are read
    // during the call only; a texture or object is referenced while bound.
    virtual bool SetParameter(const char* name, const MaterialParameter& value)
    {
        (void)name;
        (void)value;
        return false;
    }
    virtual bool SetTexture(const char* name, RenderResource* texture)
    {
        (void)name;
        (void)texture;
        return false;
    }
    virtual bool SetObject(const char* name, RenderResource* object)
    {
        (void)name;
        (void)object;
        return false;
    }

    virtual int32_t GetMaterialMask() const { return m_materialMask; }
    virtual int32_t GetBlendGroup() const { return m_blendGroup; }
    // Null when the proxy has none.
    const RenderStateOverride* GetRenderStateOverride() const { return m_hasOverride ? &m_override : nullptr; }
    void SetRenderStateOverride(const RenderStateOverride& value)
    {
        m_override = value;
        m_hasOverride = true;
    }
    void ClearRenderStateOverride() { m_hasOverride = false; }

protected:
    MaterialProxy(const MaterialProxy& other)
        : RenderResource(), m_materialMask(other.m_materialMask), m_blendGroup(other.m_blendGroup),
          m_override(other.m_override), m_hasOverride(other.m_hasOverride)
    {
    }

private:
    int32_t m_materialMask;
    int32_t m_blendGroup;
    RenderStateOverride m_override;
    bool m_hasOverride = false;
};

} // namespace E2
