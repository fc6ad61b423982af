// StdUtilities (Direct3D 11): the helpers of the fragment stage that every
// program shares, in HLSL, and the fog of the material programs. Shadows
// are not written for Direct3D 11 yet.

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
