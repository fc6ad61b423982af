/*
 * Draws blended chunks from six buckets, one for each pair of half and kind. Add files a chunk
 * into a bucket, and DrawKind checks the kind's switch before passing that bucket to DrawAlpha.
 * DrawAlpha works on the state cache: it pushes the state, sets culling, depth and blending for
 * the kind, runs the shared entry loop and pops again. Being static, it also serves buckets that
 * belong to another list.
 */
#include "drawlists/AlphaDrawList.h"

#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"
#include "drawlists/DrawListSwitches.h"
#include "manager/RenderServerManager.h"
#include "methods/DrawMethod.h"

namespace E2 {

namespace {

bool AlphaListPerTargetBlending()
{
    // Without a published server the answer is false, and DrawAlpha gives both targets the same
    // blend.
    RenderServerManager* server = RenderServerManager::GetPublished();
    return server && server->IsFeatureSupported(9);
}

} // namespace

AlphaDrawList::AlphaDrawList() : DrawList(kAlpha)
{
    const char* names[kKinds] = {"AlphaCoverage", "DistanceSort", "PFX"};
    for (int32_t k = 0; k < kKinds; ++k)
        m_switches[k] = DrawListSwitches::Register(names[k]);
}

void AlphaDrawList::Clear()
{
    for (DrawBucket& bucket : m_buckets)
        bucket.Clear();
}

bool AlphaDrawList::Add(int32_t half, int32_t kind, ChunkProxy* chunk, MaterialProxy* material,
                        NodeInstanceRecord* node)
{
    if (half < 0 || half > 1 || kind < 0 || kind >= kKinds)
        return false;
    // Buckets lie half by half: half 1, kind 2 is index 1 * 3 + 2 = 5, the last of six.
    return m_buckets[half * kKinds + kind].Add(chunk, material, node);
}

int32_t AlphaDrawList::DrawKind(int32_t half, int32_t kind, DrawListContext& context, const DrawMethod& method)
{
    if (half < 0 || half > 1 || kind < 0 || kind >= kKinds || !DrawListSwitches::IsOn(m_switches[kind]))
        return 0;
    return DrawAlpha(m_buckets[half * kKinds + kind], kind, context, method);
}

int32_t AlphaDrawList::DrawAlpha(const DrawBucket& bucket, int32_t kind, DrawListContext& context,
                                 const DrawMethod& method)
{
    RenderContextState* state = StateOf(context);
    if (!state || bucket.IsEmpty())
        return 0;
    // Pairs with the Pop after the entry loop, so nothing set here outlasts the bucket; the early
    // return above must stay before it.
    state->Push();
    SetCullBack(*state);
    RenderContextState::Block& b = state->Desired();
    b.depthTest = method.GetDepthTest() ? 1 : 0;
    b.depthDirty |= RenderContextState::kDepthTest;
    if (method.GetDepthTest()) {
        b.depthFunction = method.GetDepthCompare();
        b.depthDirty |= RenderContextState::kDepthFunction;
    }
    const bool additive = method.IsAdditivePass();
    const bool perTarget = AlphaListPerTargetBlending();
    const RenderContextState::TargetBlend standard = {
        kFactorSrcAlpha, kFactorOneMinusSrcAlpha, kBlendAdd, kFactorZero, kFactorOne, kBlendMax};
    // Flagged once here for every kind, so the branches below only fill in blend values.
    b.blendDirty |=
        RenderContextState::kTargetMask0 | (RenderContextState::kTargetMask0 << 1) | RenderContextState::kBlendFactors;
    if (kind == 0) {
        if (additive) {
            b.depthWrite = method.GetDepthWrite() ? 1 : 0;
            BlendAdditive(*state);
        } else {
            // Without additive blending the chunk writes depth whatever the method asks for.
            b.depthWrite = 1;
            BlendOff(*state, true);
        }
        b.depthDirty |= RenderContextState::kDepthWrite;
        b.alphaToCoverage = 1;
        b.blendDirty |= RenderContextState::kAlphaToCoverage;
    } else if (kind == 1) {
        b.depthWrite = method.GetDepthWrite() ? 1 : 0;
        b.depthDirty |= RenderContextState::kDepthWrite;
        b.blendEnable0 = b.blendEnable1 = 1;
        b.targetBlend[0] = b.targetBlend[1] = standard;
        // An additive pass changes only target 0's colour, to SrcAlpha / One. Without per-target
        // blending the additive flag has no effect on this kind.
        if (additive && perTarget) {
            b.targetBlend[0].colourSource = kFactorSrcAlpha;
            b.targetBlend[0].colourDestination = kFactorOne;
        }
    } else {
        b.depthWrite = 0;
        b.depthDirty |= RenderContextState::kDepthWrite;
        b.blendEnable0 = b.blendEnable1 = 1;
        if (perTarget) {
            b.targetBlend[0] = {kFactorSrcAlpha, kFactorOneMinusSrcAlpha, kBlendAdd,
                                kFactorSrcAlpha, kFactorOneMinusSrcAlpha, kBlendAdd};
            // Target 1 gets the Max equation while target 0 blends colour and alpha by source
            // alpha.
            b.targetBlend[1] = {kFactorZero, kFactorOne, kBlendMax, kFactorZero, kFactorOne, kBlendMax};
        } else {
            b.targetBlend[0] = b.targetBlend[1] = standard;
        }
    }
    const int32_t drawn = DrawEntries(bucket, context, method, false);
    state->Pop();
    return drawn;
}

} // namespace E2
