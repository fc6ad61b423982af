// StdProject: the projection every built-in material uses. A depth program
// building PSSM splits in its geometry stage hands the vertex on in object
// space; every other program projects it here.

vec4 StdProjectPosition(vec3 objectPosition)
{
#if defined(OUTPUT_VERTEX_IN_OBJECT_SPACE)
    return vec4(objectPosition, 1.0);
#elif defined(BUILD_INSTANCED_PSSM_SHADOWS)
    int split = clamp(pssmSplitRange.x + gl_InstanceID, 0, NUM_PSSM_SPLITS - 1);
    return mul(pssmSplitMatrices[split], vec4(objectPosition, 1.0));
#else
    return mul(modelViewProjection, vec4(objectPosition, 1.0));
#endif
}
