/*
 * Turns one chunk's material record into a filled render material. The work runs in a fixed order:
 * textures are opened and sorted into named slots, the material name's extension and the diffuse
 * texture's alpha settle the blend mode, and the two together pick the type. Descriptor, slots and
 * parameters are written to the material only after that, because the type and instance names
 * depend on the blend mode. The colours and specular values at the end apply with or without
 * textures.
 */
#include "meshes/MeshMaterials.h"

#include "files/HolvarAssetAccessor.h"
#include "kinds/SpecKinds.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "system/VoskLog.h"
#include "text/CXTextBuilder.h"
#include "text/HolvarTextParameters.h"
#include "textures/TextureCache.h"

#include <cstring>
#include <map>
#include <string>

namespace meshmaterials {

// Slot and parameter names, built once on first use and then shared by every call, so later
// materials don't construct them again.
struct Names
{
    Zel::PString texture0{"texture0"};
    Zel::PString texBump{"texBump"};
    Zel::PString texReflect{"texReflect"};
    Zel::PString texReflCube{"texReflCube"};
    Zel::PString reflectionAmount{"reflectionAmount"};
    Zel::PString matSpecular{"matSpecular"};
    Zel::PString specPower{"specPower"};
};

const Names& Interned()
{
    static const Names names;
    return names;
}

// The length test covers the whole name, not the part before the dot: "a.gloss" has 7 characters
// and gives an empty string, while "wall.gloss" has 10 and gives ".gloss".
std::string Extension(const Zel::PString& name)
{
    const char* text = name.TextOrEmpty();
    if (name.Length() <= 8)
        return std::string();
    const char* dot = std::strrchr(text, '.');
    return dot ? std::string(dot) : std::string();
}

// Null when the asset can't be had as a texture spec; the caller then binds its cube slot to
// nothing.
CXAutoReference<ClientTexture> EnvironmentTexture()
{
    SpecReference spec;
    GetSpecOfType<TextureSpec>(spec, MeshEnvironmentTextureKUID(), 0);
    auto* resource = spec.As<TextureAssetSpec>();
    return resource ? resource->GetTexture(0) : CXAutoReference<ClientTexture>();
}

// Leaves out the fourth component, so opacity has no say in which colour is brighter. Squares
// order the same way as lengths, so no root is needed.
float SquaredLength(const float (&c)[4])
{
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}

} // namespace meshmaterials

KUID MeshEnvironmentTextureKUID()
{
    return KUID(30501, 311279, 0);
}

bool CreateChunkMaterial(HolvarAssetAccessor* accessor, const CXString& meshPath, MeshRenderMaterial& material,
                         uint32_t chunkIndex, const IndexedMeshMaterial& definition)
{
    const meshmaterials::Names& names = meshmaterials::Interned();
    // Chunk 2 of "a/b.im" starts as "Mtl_a/b.im:2" and may end as "Mtl_a/b.im:2-oneTexBlend".
    std::string instance = std::string("Mtl_") + meshPath.Text() + ":" + std::to_string(chunkIndex);
    float diffuse[4];
    std::memcpy(diffuse, definition.diffuse, sizeof diffuse);
    // The record's opacity replaces whatever alpha the diffuse colour carried.
    diffuse[3] = definition.opacity;
    const bool opaque = definition.opacity >= 1.0f;

    if (definition.textures.empty()) {
        instance += "-noTex";
        material.SetDescriptor(Zel::PString(opaque ? "StdZeroTex" : "StdZeroTexBlend"), Zel::PString(instance.c_str()));
        material.SetBlendMode(opaque ? MeshRenderMaterial::kOpaque : MeshRenderMaterial::kBlended);
    } else {
        // Keyed by slot name, so a second texture of the same type replaces the first, and slots
        // are later bound in name order rather than file order.
        std::map<Zel::PString, CXAutoReference<ClientTexture>, MeshNameLess> slots;
        // Stays 1, the value of kOpaque, when no diffuse texture opens.
        uint8_t diffuseAlpha = 1;
        bool hasBump = false;
        float reflection = 1.0f;
        CXString folder = meshPath;
        CXString removed;
        folder.RemoveLastPathComponent(removed);
        for (const IndexedMeshTexture& entry : definition.textures) {
            CXString path = folder;
            path.AppendPathComponent(entry.fileName.TextOrEmpty());
            // Recorded before the open, so that a texture that fails below is still listed.
            material.AddTextureFile(path);
            CXAutoReference<ClientTexture> texture = TextureCache::Open(accessor, path, kTextureOpenNoWait);
            if (!texture) {
                CXTextBuilder text = CXTextBuilder::InitFromTextTag("$nim_mesh_failedmaterial");
                HolvarTextReplaceAll(text, "$(MATERIAL)", definition.name.TextOrEmpty());
                HolvarTextReplaceAll(text, "$(TEXTURE)", path.Text());
                HolvarTextReplaceAll(text, "$(FILE)", meshPath.Text());
                VoskLog::LogToCurrent(3, text.Text());
                // Skipping the rest also leaves hasBump and the reflection amount alone: a
                // ".tbumptex" material whose bump map fails becomes a one-texture type.
                continue;
            }
            if (entry.type == 1) {
                diffuseAlpha = texture->alphaKind.load();
                slots[names.texture0] = texture;
            } else if (entry.type == 8) {
                hasBump = true;
                slots[names.texBump] = texture;
            } else if (entry.type == 9) {
                reflection = entry.amount;
                slots[names.texReflect] = texture;
            }
        }
        const std::string extension = meshmaterials::Extension(definition.name);
        const bool bump = hasBump && (extension == ".tbumptex" || extension == ".tbumpenv");
        // The texture's alpha kind is used directly as a blend mode. The steps below override it
        // in order: some extensions force opaque, then an opacity under 1 forces blended whatever
        // came before. A ".gloss" material with alpha kind 3 is opaque at opacity 1 and blended at
        // 0.5. The size test counts the record's entries, including those that failed to open.
        uint8_t blend = diffuseAlpha;
        if ((extension == ".tbumptex" && definition.textures.size() == 1) || extension == ".tbumpenv" ||
            extension == ".gloss" || extension == ".tbumpgloss")
            blend = MeshRenderMaterial::kOpaque;
        if (!opaque)
            blend = MeshRenderMaterial::kBlended;
        instance += bump ? "-bump" : "-oneTex";
        if (blend != MeshRenderMaterial::kOpaque)
            instance += "Blend";

        // Masked counts as blended for the names, though the material keeps the masked mode:
        // ".reflect" with alpha kind 2 at full opacity takes "quorreflect.blend" and blend mode 2.
        const bool blended = blend != MeshRenderMaterial::kOpaque;
        const char* type;
        bool reflects = false;
        if (extension == ".tbumpgloss") {
            type = blended ? "quorbumpgloss.blend" : "quorbumpgloss";
            reflects = true;
        } else if (extension == ".tbumpenv") {
            type = blended ? "quorbumpenv.blend" : "quorbumpenv";
            slots[names.texReflCube] = meshmaterials::EnvironmentTexture();
        } else if (extension == ".gloss") {
            type = blended ? "quorgloss.blend" : "quorgloss";
            // Discards the amount read from a reflection texture's entry.
            reflection = 1.0f;
            reflects = true;
        } else if (extension == ".reflect") {
            type = blended ? "quorreflect.blend" : "quorreflect";
            reflects = true;
        } else if (bump) {
            type = blended ? "quorStdBump.blend" : "quorStdBump";
        } else {
            type = blended ? "StdOneTexBlend" : "StdOneTex";
        }
        material.SetDescriptor(Zel::PString(type), Zel::PString(instance.c_str()));
        material.SetBlendMode(blend);
        for (const auto& [slot, texture] : slots)
            material.SetTexture(slot, texture.Get());
        if (reflects)
            material.SetParameter(names.reflectionAmount, MeshRenderMaterial::kFloat, &reflection, 1);
    }

    // The brighter of the two colours becomes the diffuse one, and a tie keeps the record's
    // diffuse. Black against (0.5, 0.5, 0.5) compares 0 with 0.75, so colourA wins. Alpha is the
    // opacity either way.
    if (meshmaterials::SquaredLength(definition.diffuse) >= meshmaterials::SquaredLength(definition.colourA))
        material.SetDiffuseColour(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    else
        material.SetDiffuseColour(definition.colourA[0], definition.colourA[1], definition.colourA[2],
                                  definition.opacity);
    material.SetParameter(names.matSpecular, MeshRenderMaterial::kFloat4, definition.specular, 4);
    material.SetParameter(names.specPower, MeshRenderMaterial::kFloat, &definition.specularPower, 1);
    return true;
}
