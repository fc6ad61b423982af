#pragma once

#include <cstdint>

namespace E2 {

class RenderMaterialManager;

// The particle material type "PFXMaterial". Its variant (a descriptor's
// instance name) decides how the six vertices of each particle become a quad,
// so each variant is a material of its own, with its own programs:
//
//   variant                 material                          records
//   "CamFaceRotateBlend"    "PFXMaterialCamFaceRotateBlend"   48 bytes, facing the camera, turned
//   "FaceMotionBlend"       "PFXMaterialFaceMotionBlend"      64 bytes, streaks along the motion
//   "AutoFaceRotateBlend"   "PFXMaterialAutoFaceRotateBlend"  48 bytes, in the "userRotation" plane
//   ""                      "PFXMaterialCamFaceBlend"         48 bytes, facing the camera, upright
//
// Every variant reads its records from the buffer block "PFXParticleData"
// (an object the client binds each frame) and its texture from "texture0";
// only the auto-facing one has the parameter "userRotation" (a 4 x 4 matrix).
// They blend in the particle list ("PFX") and take part in no lit draw.
class PFXMaterials
{
public:
    static constexpr const char* kTypeName = "PFXMaterial";
    static constexpr const char* kRecordBlock = "PFXParticleData";
    // The vec4s the programs' record block declares: 256 records of 64 bytes,
    // the smallest uniform block every device takes (16 KB).
    static constexpr uint32_t kRecordBlockBytes = 16384;

    // Registers the four materials with the manager (false when one is
    // refused) and, once for the process, the type "PFXMaterial", which makes
    // a proxy of the variant's material through the back end's maker.
    static bool Add(RenderMaterialManager& manager);
    // The material of a variant (case-insensitive), or null for a variant the
    // type does not have.
    static const char* MaterialOfVariant(const char* variant);
};

} // namespace E2
