// StdUtilities: helpers of the fragment stage shared by every program.

float StdSaturate(float value)
{
    return clamp(value, 0.0, 1.0);
}

vec3 StdSafeNormalize(vec3 value)
{
    float length2 = dot(value, value);
    return length2 > 1.0e-12 ? value * inversesqrt(length2) : vec3(0.0, 0.0, 1.0);
}

#if defined(BUILD_MATERIAL_SHADERS)

// The share of the surface colour left after fog over a distance; the
// density is the view's first parameter value (0: no fog).
float StdFogFactor(float distance)
{
#if defined(DO_STD_FOG)
    return StdSaturate(exp(-max(viewValues0.x, 0.0) * distance));
#else
    return 1.0;
#endif
}

#if defined(USE_SHADOW_MAP)
// The filtered taps compare in the comparison sampler the draw stage binds
// with them; a single tap reads the depth through the plain sampler and
// compares here.
#if defined(USE_PSSM_SHADOWS) && defined(USE_PCF_FILTER)
uniform sampler2DArrayShadow shadowMap;
#elif defined(USE_PSSM_SHADOWS)
uniform sampler2DArray shadowMap;
#elif defined(USE_PCF_FILTER)
uniform sampler2DShadow shadowMap;
#else
uniform sampler2D shadowMap;
#endif

// How much of the main light reaches a point given in view space: the split
// whose far depth lies beyond the point's depth, its shadow matrix, and one
// comparison (or a 3 x 3 filter with USE_PCF_FILTER).
float StdShadowFactor(vec3 viewPosition)
{
    vec4 clip = mul(projectionMatrix, vec4(viewPosition, 1.0));
    float depth = clip.z / max(clip.w, 1.0e-6) * 0.5 + 0.5;
    // The splits' far depths rise from near to far, or fall where the view
    // keeps reversed depth.
    float direction =
        shadowSplits[NUM_PSSM_SPLITS - 1].inverseScaleAndDepth.w < shadowSplits[0].inverseScaleAndDepth.w ? -1.0 : 1.0;
    int split = 0;
    for (int i = 0; i < NUM_PSSM_SPLITS - 1; ++i)
        if (direction * depth > direction * shadowSplits[i].inverseScaleAndDepth.w)
            split = i + 1;
    vec4 coord = mul(shadowMatrices[split], vec4(viewPosition, 1.0));
    coord.xyz /= max(coord.w, 1.0e-6);
    float bias = 0.0;
#if defined(VARIABLE_SHADOW_BIAS)
    bias += 0.0005 * float(split + 1);
#endif
#if defined(VARIABLE_CAMERA_SHADOW_BIAS)
    bias += 0.0002 * StdSaturate(length(viewPosition) / max(nearPlaneSize.w, 1.0));
#endif
#if defined(VARIABLE_PARTIAL_DERIV_SHADOW_BIAS)
    bias += abs(dFdx(coord.z)) + abs(dFdy(coord.z));
#endif
    float reference = coord.z - bias;
#if defined(USE_PSSM_SHADOWS) && defined(USE_PCF_FILTER)
#define SHADOW_TAP(offset) texture(shadowMap, vec4(coord.xy + (offset), float(split), reference))
#elif defined(USE_PSSM_SHADOWS)
#define SHADOW_TAP(offset) (reference <= texture(shadowMap, vec3(coord.xy + (offset), float(split))).r ? 1.0 : 0.0)
#elif defined(USE_PCF_FILTER)
#define SHADOW_TAP(offset) texture(shadowMap, vec3(coord.xy + (offset), reference))
#else
#define SHADOW_TAP(offset) (reference <= texture(shadowMap, coord.xy + (offset)).r ? 1.0 : 0.0)
#endif
#if defined(USE_PCF_FILTER)
    vec2 texel = 1.0 / vec2(textureSize(shadowMap, 0).xy);
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += SHADOW_TAP(vec2(float(x), float(y)) * texel);
    float lit = sum / 9.0;
#else
    float lit = SHADOW_TAP(vec2(0.0));
#endif
#undef SHADOW_TAP
#if defined(SHOW_PSSM_SPLITS)
    lit *= 0.75 + 0.25 * float(split & 1);
#endif
    return lit;
}
#endif // USE_SHADOW_MAP

#endif // BUILD_MATERIAL_SHADERS
