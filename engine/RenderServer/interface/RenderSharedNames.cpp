/*
 * Builds one process-wide set of interned names and hands it out by const reference. Intern makes
 * a full set in a local object, then assigns it over the shared one, so references that Get
 * returned earlier show the new names without being fetched again. The shared set starts
 * default-constructed, and a read through Get before the first Intern sees it in that state. Get
 * takes no lock, and the lock in Intern only keeps two internings apart, so no reader may overlap
 * an Intern.
 */
#include "interface/RenderSharedNames.h"

#include <mutex>

namespace E2 {

namespace {

RenderSharedNames& SharedNameStore()
{
    // Held by a pointer that is never deleted, so the names are not destroyed at process exit and
    // code running in static destructors can still read them.
    static RenderSharedNames* names = new RenderSharedNames();
    return *names;
}

} // namespace

void RenderSharedNames::Intern()
{
    static std::mutex internLock;
    std::lock_guard<std::mutex> hold(internLock);
    // Each member has to be assigned here: one left out reaches the shared set
    // default-constructed, even if an earlier interning had filled it.
    RenderSharedNames made;
    made.undefined = Zel::PString("Undefined");
    made.null = Zel::PString("NULL");
    made.blitData = Zel::PString("BlitData");
    made.scaleOffset = Zel::PString("ScaleOffset");
    made.sizeData = Zel::PString("SizeData");
    // Member and text are spelled separately: this text starts in lower case, that of mainLight
    // with a capital. Renaming a member leaves the interned name alone; editing the text changes
    // it.
    made.mainShadowCamera = Zel::PString("mainShadowCamera");
    made.mainShadowView = Zel::PString("mainShadowView");
    made.centre = Zel::PString("centre");
    made.emissive = Zel::PString("emissive");
    made.radius = Zel::PString("radius");
    made.axis0 = Zel::PString("axis0");
    made.axis1 = Zel::PString("axis1");
    made.axis2 = Zel::PString("axis2");
    made.alphaDraw = Zel::PString("AlphaDraw");
    made.depthDraw = Zel::PString("DepthDraw");
    made.fogDraw = Zel::PString("FogDraw");
    made.stdDraw = Zel::PString("StdDraw");
    made.debugDraw = Zel::PString("DebugDraw");
    made.debugOutput = Zel::PString("DebugOutput");
    made.depthOnly = Zel::PString("DepthOnly");
    made.mainLight = Zel::PString("MainLight");
    made.secondPassLight = Zel::PString("SecndPassLight");
    made.globalLightData = Zel::PString("GlobalLightData");
    made.objectLightData = Zel::PString("ObjectLightData");
    made.transformBuffer = Zel::PString("TransformBuffer");
    made.objectDebugOutputData = Zel::PString("ObjectDebugOutputData");
    made.viewParameters = Zel::PString("ViewParameters");
    made.offsetBuffer = Zel::PString("OffsetBuffer");
    made.postProcStd = Zel::PString("PostProcStd");
    made.vertexSetup = Zel::PString("VertexSetup");
    made.materialDefn = Zel::PString("MaterialDefn");
    made.materialOutput = Zel::PString("MaterialOutput");
    made.geometry = Zel::PString("Geometry");
    made.common = Zel::PString("Common");
    made.glue = Zel::PString("Glue");
    made.nonMaterial = Zel::PString("NonMaterial");
    made.stdUniforms = Zel::PString("StdUniforms");
    made.stdVertex = Zel::PString("StdVertex");
    made.stdFrag = Zel::PString("StdFrag");
    made.stdLighting = Zel::PString("StdLighting");
    made.stdUtilities = Zel::PString("StdUtilities");
    made.shadowPSSM = Zel::PString("ShadowPSSM");
    made.pssmGenPerObjectData = Zel::PString("PSSMGenPerObjectData");
    made.numPSSMSplits = Zel::PString("NUM_PSSM_SPLITS");
    made.maxPSSMSplits = Zel::PString("MAX_PSSM_SPLITS");
    made.effectError = Zel::PString("EffectError");
    made.errorTexture = Zel::PString("errorTexture");
    made.colorTarget0 = Zel::PString("ColorTarget0");
    made.colorTarget1 = Zel::PString("ColorTarget1");
    made.debugTarget0 = Zel::PString("DebugTarget0");
    made.debugTarget1 = Zel::PString("DebugTarget1");
    made.depthTarget = Zel::PString("DepthTarget");
    made.shadowTarget = Zel::PString("ShadowTarget");
    made.previousTarget = Zel::PString("PreviousTarget");
    made.stdOutput0 = Zel::PString("StdOutput0");
    made.stdOutput1 = Zel::PString("StdOutput1");
    made.fragmentExtension = Zel::PString(".fsh");
    made.geometryExtension = Zel::PString(".gsh");
    made.vertexExtension = Zel::PString(".vsh");
    SharedNameStore() = made;
}

const RenderSharedNames& RenderSharedNames::Get()
{
    return SharedNameStore();
}

} // namespace E2
