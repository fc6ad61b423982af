// StdUtilities (Direct3D 11): the helpers of the fragment stage that every
// program shares, in HLSL. The material programs' helpers (fog, shadows)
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
