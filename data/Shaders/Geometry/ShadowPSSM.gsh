// ShadowPSSM: the geometry stage of PSSM shadow generation. Each triangle is
// written once per split of the node's split range into the split's layer
// (or viewport), projected by the split's matrix; the instanced forms take
// the split from the instance or the invocation.

#if defined(USE_GPU5_INSTANCED_GEOM_SHADER)
layout(triangles, invocations = NUM_PSSM_SPLITS) in;
#else
layout(triangles) in;
#endif
layout(triangle_strip, max_vertices = NUM_VERTS_FOR_POLYS) out;

in vec2 gsTexCoord0[];
in vec2 gsTexCoord1[];
in vec4 gsColour[];
in vec3 gsViewNormal[];
in vec3 gsViewPosition[];
in vec3 gsObjectNormal[];
in vec3 gsObjectPosition[];

out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec4 vColour;
out vec3 vViewNormal;
out vec3 vViewPosition;
out vec3 vObjectNormal;
out vec3 vObjectPosition;

void EmitSplit(int split, bool project)
{
    for (int i = 0; i < 3; ++i) {
        vTexCoord0 = gsTexCoord0[i];
        vTexCoord1 = gsTexCoord1[i];
        vColour = gsColour[i];
        vViewNormal = gsViewNormal[i];
        vViewPosition = gsViewPosition[i];
        vObjectNormal = gsObjectNormal[i];
        vObjectPosition = gsObjectPosition[i];
        gl_Position = project ? mul(pssmSplitMatrices[split], gl_in[i].gl_Position) : gl_in[i].gl_Position;
#if defined(USE_MULTI_VIEWPORT_GEOM_SHADER)
        gl_ViewportIndex = split;
#else
        gl_Layer = split;
#endif
        EmitVertex();
    }
    EndPrimitive();
}

void main()
{
#if defined(USE_GPU5_INSTANCED_GEOM_SHADER)
    int split = pssmSplitRange.x + gl_InvocationID;
    if (split <= pssmSplitRange.y)
        EmitSplit(split, true);
#elif defined(BUILD_INSTANCED_PSSM_SHADOWS)
    EmitSplit(0, false);
#else
    int first = max(pssmSplitRange.x, 0);
    int last = min(pssmSplitRange.y, NUM_PSSM_SPLITS - 1);
    for (int split = first; split <= last; ++split)
        EmitSplit(split, true);
#endif
}
