/*
 * Holds the state helpers and the entry loop that the draw lists share. A list pushes the state
 * cache and sets its own depth, blend and cull values through the desired block, marking dirty
 * bits beside each value. DrawEntries then filters the bucket by material mask and light, binds
 * the data each node needs and draws the chunk. A material's override is laid over the list's
 * state for one entry and popped after it.
 */
#include "drawlists/DrawList.h"

#include "buffers/RenderChunk.h"
#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"
#include "drawlists/DrawBucket.h"
#include "drawlists/DrawListContext.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "manager/RenderContext.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "stages/RenderDrawStage.h"

namespace E2 {

namespace {

constexpr int32_t kDrawListInfluenceBinding = 4;

int32_t DrawListOverrideCompare(uint8_t value)
{
    // Override values are one higher than the compare constants, as 0 means no override: 4 becomes
    // 3, while 9 falls back to never.
    return value >= 1 && value <= 8 ? value - 1 : kCompareNever;
}

int32_t DrawListOverrideFactor(uint8_t value)
{
    if (value >= 1 && value <= 10)
        return value - 1;
    // Values 1 to 10 map to 0 to 9 and 11 has its own constant; anything else, such as 12, becomes
    // Zero.
    return value == 11 ? kFactorSrcAlphaSaturate : kFactorZero;
}

void DrawListApplyOverride(RenderContextState& state, const MaterialProxy::RenderStateOverride& o)
{
    RenderContextState::Block& b = state.Desired();
    if (o.depthFunction) {
        b.depthFunction = DrawListOverrideCompare(o.depthFunction);
        b.depthDirty |= RenderContextState::kDepthFunction;
    }
    // For the test and write fields 2 means leave the list's value alone, since 0 is a real
    // choice: off.
    if (o.depthTest != 2) {
        b.depthTest = o.depthTest ? 1 : 0;
        b.depthDirty |= RenderContextState::kDepthTest;
    }
    if (o.depthWrite != 2) {
        b.depthWrite = o.depthWrite ? 1 : 0;
        b.depthDirty |= RenderContextState::kDepthWrite;
    }
    // Both factors must be given, or the list's blending stays. An override blends target 0 only
    // and turns target 1's blending off.
    if (o.sourceBlend && o.destinationBlend) {
        b.blendEnable0 = 1;
        b.blendEnable1 = 0;
        RenderContextState::TargetBlend& t = b.targetBlend[0];
        t.colourSource = t.alphaSource = DrawListOverrideFactor(o.sourceBlend);
        t.colourDestination = t.alphaDestination = DrawListOverrideFactor(o.destinationBlend);
        t.colourEquation = t.alphaEquation = kBlendAdd;
        b.blendDirty |= RenderContextState::kBlendFactors | RenderContextState::kTargetMask0 |
                        (RenderContextState::kTargetMask0 << 1);
    }
}

} // namespace

RenderContextState* DrawList::StateOf(DrawListContext& context)
{
    // Null when there is no render context, so callers must check before using the result.
    return context.context ? context.context->GetStateCache() : nullptr;
}

void DrawList::ApplyMethodDepth(RenderContextState& state, const DrawMethod& method)
{
    RenderContextState::Block& b = state.Desired();
    b.depthWrite = method.GetDepthWrite() ? 1 : 0;
    b.depthTest = method.GetDepthTest() ? 1 : 0;
    b.depthDirty |= RenderContextState::kDepthWrite | RenderContextState::kDepthTest;
    // With the test off the earlier compare function is left as it was and not flagged.
    if (method.GetDepthTest()) {
        b.depthFunction = method.GetDepthCompare();
        b.depthDirty |= RenderContextState::kDepthFunction;
    }
}

void DrawList::BlendOff(RenderContextState& state, bool bothTargets)
{
    RenderContextState::Block& b = state.Desired();
    b.blendEnable0 = 0;
    b.blendDirty |= RenderContextState::kTargetMask0;
    // With bothTargets false, target 1 and all the factors keep what they had.
    if (bothTargets) {
        b.blendEnable1 = 0;
        for (RenderContextState::TargetBlend& t : b.targetBlend)
            t = {kFactorOne, kFactorZero, kBlendAdd, kFactorOne, kFactorZero, kBlendAdd};
        b.blendDirty |= (RenderContextState::kTargetMask0 << 1) | RenderContextState::kBlendFactors;
    }
}

void DrawList::BlendAdditive(RenderContextState& state)
{
    RenderContextState::Block& b = state.Desired();
    b.blendEnable0 = b.blendEnable1 = 1;
    for (RenderContextState::TargetBlend& t : b.targetBlend)
        t = {kFactorOne, kFactorOne, kBlendAdd, kFactorZero, kFactorOne, kBlendMax};
    b.blendDirty |=
        RenderContextState::kTargetMask0 | (RenderContextState::kTargetMask0 << 1) | RenderContextState::kBlendFactors;
}

void DrawList::SetCullBack(RenderContextState& state)
{
    state.Desired().cullMode = 1;
    state.Desired().rasterDirty |= RenderContextState::kCullMode;
}

int32_t DrawList::DrawEntries(const DrawBucket& bucket, DrawListContext& context, const DrawMethod& method,
                              bool depthList)
{
    RenderContextState* state = StateOf(context);
    const int32_t methodMask = method.GetMaterialMask();
    const DrawLightRecord* light = method.GetLightBinding();
    const bool pssm = method.GetDepthKind() == DrawMethod::kPSSMShadow;
    int32_t drawn = 0;
    bucket.ForEach([&](const DrawEntry& entry) {
        const int32_t materialMask = entry.material->GetMaterialMask();
        // One shared bit is enough: material mask 6 passes method mask 2, but mask 4 does not.
        if (!(materialMask & methodMask))
            return;
        if (!depthList) {
            // When material and method share bit 2 the light's reach is not asked. Otherwise an
            // entry without a node is tested with scene index -1.
            const bool bothUnlit = (materialMask & 2) && (methodMask & 2);
            const int32_t sceneIndex = entry.node ? entry.node->sceneIndex : -1;
            if (!bothUnlit && light && !light->Reaches(sceneIndex))
                return;
        }
        // Neighbouring entries may share influence data, so it is bound only when it is not
        // already at that binding.
        if (state && entry.node && entry.node->influence &&
            !state->IsBound(entry.node->influence, kDrawListInfluenceBinding))
            state->Bind(entry.node->influence, kDrawListInfluenceBinding);
        const MaterialProxy::RenderStateOverride* o = depthList ? nullptr : entry.material->GetRenderStateOverride();
        // Kept in a variable so that the Pop after the draw matches this Push exactly. Without a
        // state cache the override is skipped but the chunk is still drawn.
        const bool pushed = state && o && o->IsActive();
        if (pushed) {
            state->Push();
            DrawListApplyOverride(*state, *o);
        }
        // A PSSM depth pass projects each node into the splits by its own
        // record; a point or spot pass gives each node its light in its own
        // object space. Both back ends' chunk draws find them bound.
        if (depthList && pssm && entry.node && context.stage)
            context.stage->BindShadowGenData(context.context, context, method, *entry.node);
        if (!depthList && light && entry.node && context.stage &&
            (light->lightType == DrawMethod::kLightPoint || light->lightType == DrawMethod::kLightSpot))
            context.stage->BindObjectLightData(context.context, context, *light, *entry.node);
        // Node data must be bound and the override applied by this point.
        entry.chunk->Draw(context, method, entry.material, entry.node, 1);
        if (pushed)
            state->Pop();
        // Filtered entries return earlier and are not counted.
        ++drawn;
    });
    return drawn;
}

} // namespace E2
