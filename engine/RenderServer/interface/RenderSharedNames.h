#pragma once

#include "text/ZelPString.h"

namespace E2 {

// The interned names the render server's modules pass around (blocks,
// passes, lights, segments, targets, file extensions), compared by identity.
// Intern fills them at start-up and may run again: a later interning replaces
// the earlier one. Read them only after the server has started.
struct RenderSharedNames
{
    // Blit and size data.
    Zel::PString undefined, null, blitData, scaleOffset, sizeData;
    // Shadow objects.
    Zel::PString mainShadowCamera, mainShadowView;
    // Material parameters.
    Zel::PString centre, emissive, radius, axis0, axis1, axis2;
    // Draw passes.
    Zel::PString alphaDraw, depthDraw, fogDraw, stdDraw, debugDraw, debugOutput, depthOnly;
    // Lights.
    Zel::PString mainLight, secondPassLight;
    // Uniform blocks.
    Zel::PString globalLightData, objectLightData, transformBuffer, objectDebugOutputData, viewParameters, offsetBuffer;
    // Shader segments and sources.
    Zel::PString postProcStd, vertexSetup, materialDefn, materialOutput, geometry, common, glue, nonMaterial,
        stdUniforms, stdVertex, stdFrag, stdLighting, stdUtilities, shadowPSSM, pssmGenPerObjectData;
    // Shader defines.
    Zel::PString numPSSMSplits, maxPSSMSplits;
    // Fall-backs.
    Zel::PString effectError, errorTexture;
    // Render targets.
    Zel::PString colorTarget0, colorTarget1, debugTarget0, debugTarget1, depthTarget, shadowTarget, previousTarget,
        stdOutput0, stdOutput1;
    // Shader file extensions.
    Zel::PString fragmentExtension, geometryExtension, vertexExtension;

    static void Intern();
    static const RenderSharedNames& Get();
};

} // namespace E2
