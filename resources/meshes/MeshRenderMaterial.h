#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "renderclient/ClientTexture.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The material of a mesh chunk as the render client's material is to be
// given it: the server material type and instance name, the named textures
// in the order they were bound, the named parameters and the diffuse colour
// ("matDiffuse"), and the blend mode the chunk's flags follow. Built once by
// the mesh load, then shared (by key, ShareMeshMaterial) and only read.
class MeshRenderMaterial : public DynamicReferenceCount
{
public:
    static constexpr uint8_t kOpaque = 1;
    static constexpr uint8_t kMasked = 2;
    static constexpr uint8_t kBlended = 3;

    // Parameter record types of the server: one float, four floats.
    static constexpr int32_t kFloat = 0;
    static constexpr int32_t kFloat4 = 7;

    struct TextureSlot
    {
        Zel::PString name;
        CXAutoReference<ClientTexture> texture; // null: bound to nothing
    };
    struct Parameter
    {
        Zel::PString name;
        int32_t type = kFloat;
        std::vector<float> values;
    };

    static CXAutoReference<MeshRenderMaterial> Create();

    void SetDescriptor(const Zel::PString& type, const Zel::PString& instance);
    // Sets or adds the named slot; true when a slot of that name existed.
    bool SetTexture(const Zel::PString& slot, ClientTexture* texture);
    // A later value of the same name replaces the earlier one.
    void SetParameter(const Zel::PString& name, int32_t type, const float* values, uint32_t count);
    void SetDiffuseColour(float r, float g, float b, float a);
    void SetBlendMode(uint8_t mode) { m_blendMode = mode; }
    // Which of the stitched buffers' later lists its chunks are filed in
    // when their kind does not choose one (1: the ground walls'); 0 for none.
    void SetDrawGroup(uint8_t group) { m_drawGroup = group; }
    // The asset's files of the textures the mesh names, in its order,
    // whether or not they loaded: a texture that could not load yet has no
    // slot, but a client may still need to know which it was.
    void AddTextureFile(const CXString& file) { m_textureFiles.push_back(file); }
    const std::vector<CXString>& GetTextureFiles() const { return m_textureFiles; }

    bool HasDescriptor() const { return m_hasDescriptor; }
    const Zel::PString& GetType() const { return m_type; }
    const Zel::PString& GetInstanceName() const { return m_instance; }
    uint8_t GetBlendMode() const { return m_blendMode; }
    uint8_t GetDrawGroup() const { return m_drawGroup; }
    const std::vector<TextureSlot>& GetTextures() const { return m_slots; }
    // The slot's texture, or null.
    ClientTexture* GetTexture(const Zel::PString& slot) const;
    const std::vector<Parameter>& GetParameters() const { return m_parameters; }
    // Null when not set.
    const Parameter* FindParameter(const Zel::PString& name) const;
    const float (&GetDiffuseColour() const)[4] { return m_diffuse; }

    // What the render client made of the material, kept with it so that the
    // chunks sharing this material share that one too (the client layer,
    // above this one, is the only one to set and read it).
    CXAutoReference<DynamicReferenceCount> GetClientObject() const;
    void SetClientObject(DynamicReferenceCount* object);

private:
    mutable std::mutex m_clientLock;
    CXAutoReference<DynamicReferenceCount> m_client;
    MeshRenderMaterial() = default;

    bool m_hasDescriptor = false;
    Zel::PString m_type;
    Zel::PString m_instance;
    uint8_t m_blendMode = 0;
    uint8_t m_drawGroup = 0;
    std::vector<TextureSlot> m_slots;
    std::vector<Parameter> m_parameters;
    float m_diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<CXString> m_textureFiles;
};

// The process's table of mesh materials by key ("<location><path>**<material
// name>"): the first material given under a key is the one every later call
// with that key gets back, so the chunks of one file, and later loads of the
// same file, share one material.
CXAutoReference<MeshRenderMaterial> ShareMeshMaterial(const CXString& key, MeshRenderMaterial* material);
// Drops the materials nothing but the table holds (shutdown, tests).
void PurgeSharedMeshMaterials();
uint32_t CountSharedMeshMaterials();
