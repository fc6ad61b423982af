#pragma once

#include "interface/RenderParameters.h"

#include <cstdint>

// The server's one set of render options (almost all about shadows) and its
// fixed switches. Clients read and write the whole set directly on their
// thread; a change that shaders or shadow resources depend on has the server
// drop what was built with the old value.
namespace E2 {

// The three rebuilds a change can ask for, done by whoever owns views and
// materials (installed there). The default drops nothing: nothing is built yet.
class RenderOptionRebuilds
{
public:
    virtual ~RenderOptionRebuilds() = default;
    virtual void RebuildShadowViews() {}
    // Variants of draw methods 5, 14, 15, 16 and 17.
    virtual void RebuildSplitShaders() {}
    // Variants of draw methods 4, 5, 6, 7, 9, 10 and 12.
    virtual void RebuildShadowReceivingShaders() {}
    static void Install(RenderOptionRebuilds* rebuilds);
    static RenderOptionRebuilds& Get();
};

void GetRenderOptions(RenderOptions& out);
// Applies a record in the fixed order; rebuilds only while the server is up
// (its debug controller exists), each through the manager's control thread.
void SetRenderOptions(const RenderOptions& record);
// Back to the values the server starts with.
void ResetRenderOptions();

bool GetShadowsEnabled();
bool GetMainShadows();
bool GetExtraShadows();
int32_t GetShadowSplitCount();
float GetShadowSplitDistribution();
bool GetShowShadowSplits();
bool GetFilteredShadows();
int32_t GetShadowSamples();
void GetShadowMapSize(int32_t& width, int32_t& height);
float GetShadowDistance();
bool GetVariableShadowBias();
bool GetDerivativeShadowBias();
bool GetCameraShadowBias();

bool GetTextureStreaming();
void SetTextureStreaming(bool on);
bool GetFeature5Switch();
void SetFeature5Switch(bool on);

} // namespace E2
