#pragma once

#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "renderclient/ClientTexture.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

class ClientUniformBuffer;

// One material instance of the render server: which material it is, its
// named textures, its parameters (the diffuse colour among them) and a blend
// override. The diffuse colour and alpha are sent only when they change, so
// an object that fades every frame sends one parameter per change.
class ClientMaterial : public E2::RefClientObject
{
public:
    static constexpr uint8_t kBlendOpaque = 1;
    static constexpr uint8_t kBlendBlended = 3;

    ClientMaterial() : E2::RefClientObject(E2::KindMaterial) {}
    // A material that has no server object and registers none, from any
    // thread: what keys the stitched buffers of a world that draws them
    // through no server. Only its own fields (blend mode, draw group) are
    // for it; the setters that send would reach the calling thread's server.
    static CXAutoReference<ClientMaterial> MakeServerless();
    // The server object goes before the textures.
    ~ClientMaterial() override;

    void SetDescriptor(const E2::RenderIface::RenderMaterialDescriptor& descriptor);
    // A null texture empties the slot. True when a slot of that name existed.
    bool SetTexture(const Zel::PString& name, ClientTexture* texture);
    // Only into a slot that holds a texture; false (nothing sent) otherwise
    // or for a null texture. The slot keeps its texture name.
    bool ReplaceTexture(const Zel::PString& name, ClientTexture* texture);
    void SetDiffuseColour(float r, float g, float b, float a);
    // A first alpha below 1 on an opaque material also switches it to the
    // blended group, once.
    void SetAlpha(float alpha);
    // The value points at its data for every type (nothing is sent without
    // it for a float or an int); a float or an int goes to the server in the
    // payload itself, as the server reads them.
    void SetParameter(const Zel::PString& name, const MaterialParameter& value);
    // Nothing for a null buffer or one without a server object.
    void SetObject(const Zel::PString& block, ClientUniformBuffer* buffer);
    // The override's one reference passes to the server.
    virtual void SetOverride(E2::RenderIface::BlendOverride* blendOverride);

    const CXAutoReference<ClientTexture>& GetTexture(const Zel::PString& name) const;
    const Zel::PString& GetTextureName(uint32_t index) const;
    // The slot's name, or null out of range.
    Zel::PString GetSlotName(uint32_t index) const;
    uint32_t GetTextureCount() const { return uint32_t(m_slots.size()); }
    // Over the slots holding a texture: 2 at the first pending, else 0 when
    // any failed, else 1 (also without textures).
    int32_t GetTextureState() const;
    void WaitForTextures();
    // A new material with a copy of this one's server state and its slots.
    CXAutoReference<ClientMaterial> Clone() const;

    bool HasDescriptor() const { return m_descriptorSet; }
    const E2::RenderIface::RenderMaterialDescriptor& GetDescriptor() const { return m_descriptor; }
    const float* GetDiffuseColour() const { return m_diffuse; }
    uint8_t GetBlendMode() const { return m_blendMode; }
    // Set by the code that builds the material (the mesh reader).
    void SetBlendMode(uint8_t mode) { m_blendMode = mode; }
    // Which of the server's lists a stitched buffer of this material files
    // its chunk in (1 and 2 are their own lists, 0 leaves it to the kind);
    // copied from the mesh material it was made from.
    void SetDrawGroup(uint8_t group) { m_drawGroup = group; }
    uint8_t GetDrawGroup() const { return m_drawGroup; }

    // The interned "matDiffuse".
    static const Zel::PString& DiffuseName();

private:
    struct Serverless
    {};
    explicit ClientMaterial(Serverless) {}

    struct Slot
    {
        Zel::PString name;
        CXAutoReference<ClientTexture> texture;
        Zel::PString textureName;
    };
    void SendTexture(const Zel::PString& name, ClientTexture* texture);
    void SendDiffuse();

    bool m_descriptorSet = false;
    float m_diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::unique_ptr<Slot>> m_slots;
    E2::RenderIface::RenderMaterialDescriptor m_descriptor;
    uint8_t m_blendMode = 0;
    uint8_t m_drawGroup = 0;
};
