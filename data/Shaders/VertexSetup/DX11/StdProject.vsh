// StdProject (Direct3D 11): the projection every built-in material uses. A
// program that hands its vertex on in object space does not project it.

float4 StdProjectPosition(float3 objectPosition)
{
#if defined(OUTPUT_VERTEX_IN_OBJECT_SPACE)
    return float4(objectPosition, 1.0);
#else
    return mul(modelViewProjection, float4(objectPosition, 1.0));
#endif
}
