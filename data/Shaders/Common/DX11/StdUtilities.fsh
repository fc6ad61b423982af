// StdUtilities (Direct3D 11): the helpers of the fragment stage that every
// program shares, in HLSL, and the fog and shadow-map reads of the material
// programs.

float StdSaturate(float value)
{
    return saturate(value);
}

float3 StdSafeNormalize(float3 value)
{
    float length2 = dot(value, value);
    return length2 > 1.0e-12 ? value * rsqrt(length2) : float3(0.0, 0.0, 1.0);
}

// The share of the surface's colour left after fog over the distance.
float StdFogFactor(float distance)
{
#if defined(DO_STD_FOG) && defined(BUILD_MATERIAL_SHADERS)
    return saturate(exp(-max(viewValues0.x, 0.0) * distance));
#else
    return 1.0;
#endif
}

#if defined(BUILD_MATERIAL_SHADERS) && defined(USE_SHADOW_MAP)
#if defined(USE_PSSM_SHADOWS)
Texture2DArray<float> shadowMap : register(TEXTURE_SLOT_shadowMap);
#else
Texture2D<float> shadowMap : register(TEXTURE_SLOT_shadowMap);
#endif
// The filtered taps compare in the comparison sampler the draw stage binds
// with them; a single tap reads the depth through the plain sampler and
// compares here.
#if defined(USE_PCF_FILTER)
SamplerComparisonState shadowMapSampler : register(SAMPLER_SLOT_shadowMap);
#else
SamplerState shadowMapSampler : register(SAMPLER_SLOT_shadowMap);
#endif

// How much of the main light reaches a point given in view space: the split
// whose far depth lies beyond the point's depth, its shadow matrix, and one
// comparison (or a 3 x 3 filter with USE_PCF_FILTER).
float StdShadowFactor(float3 viewPosition)
{
    float4 clip = mul(projectionMatrix, float4(viewPosition, 1.0));
    float depth = clip.z / max(clip.w, 1.0e-6) * 0.5 + 0.5;
    // The splits' far depths rise from near to far, or fall where the view
    // keeps reversed depth.
    float direction =
        shadowSplits[NUM_PSSM_SPLITS - 1].inverseScaleAndDepth.w < shadowSplits[0].inverseScaleAndDepth.w ? -1.0 : 1.0;
    int split = 0;
    for (int i = 0; i < NUM_PSSM_SPLITS - 1; ++i)
        if (direction * depth > direction * shadowSplits[i].inverseScaleAndDepth.w)
            split = i + 1;
    float4 coord = mul(shadowMatrices[split], float4(viewPosition, 1.0));
    coord.xyz /= max(coord.w, 1.0e-6);
    float bias = 0.0;
#if defined(VARIABLE_SHADOW_BIAS)
    bias += 0.0005 * float(split + 1);
#endif
#if defined(VARIABLE_CAMERA_SHADOW_BIAS)
    bias += 0.0002 * StdSaturate(length(viewPosition) / max(nearPlaneSize.w, 1.0));
#endif
#if defined(VARIABLE_PARTIAL_DERIV_SHADOW_BIAS)
    bias += abs(ddx(coord.z)) + abs(ddy(coord.z));
#endif
    float reference = coord.z - bias;
#if defined(USE_PSSM_SHADOWS) && defined(USE_PCF_FILTER)
#define SHADOW_TAP(offset) shadowMap.SampleCmpLevelZero(shadowMapSampler, float3(coord.xy + (offset), float(split)), reference)
#elif defined(USE_PSSM_SHADOWS)
#define SHADOW_TAP(offset) (reference <= shadowMap.SampleLevel(shadowMapSampler, float3(coord.xy + (offset), float(split)), 0.0) ? 1.0 : 0.0)
#elif defined(USE_PCF_FILTER)
#define SHADOW_TAP(offset) shadowMap.SampleCmpLevelZero(shadowMapSampler, coord.xy + (offset), reference)
#else
#define SHADOW_TAP(offset) (reference <= shadowMap.SampleLevel(shadowMapSampler, coord.xy + (offset), 0.0) ? 1.0 : 0.0)
#endif
#if defined(USE_PCF_FILTER)
    float width = 1.0, height = 1.0, elements = 1.0;
#if defined(USE_PSSM_SHADOWS)
    shadowMap.GetDimensions(width, height, elements);
#else
    shadowMap.GetDimensions(width, height);
#endif
    float2 texel = 1.0 / float2(width, height);
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += SHADOW_TAP(float2(float(x), float(y)) * texel);
    float lit = sum / 9.0;
#else
    float lit = SHADOW_TAP(float2(0.0, 0.0));
#endif
#undef SHADOW_TAP
#if defined(SHOW_PSSM_SPLITS)
    lit *= 0.75 + 0.25 * float(split & 1);
#endif
    return lit;
}
#endif
