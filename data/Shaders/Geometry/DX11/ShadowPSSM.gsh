// ShadowPSSM (Direct3D 11): the geometry stage of PSSM shadow generation.
// Each triangle is written once per split of the node's split range into
// the split's slice (or viewport), projected by the split's matrix; the
// instanced forms take the split from the instance or the invocation. The
// interpolants are StdVertex's, handed on unchanged.

struct VertexToFragment
{
    float4 position : SV_POSITION;
    float2 vTexCoord0 : TEXCOORD0;
    float2 vTexCoord1 : TEXCOORD1;
    float4 vColour : COLOR0;
    float3 vViewNormal : TEXCOORD2;
    float3 vViewPosition : TEXCOORD3;
    float3 vObjectNormal : TEXCOORD4;
    float3 vObjectPosition : TEXCOORD5;
    GEOM_GLUE_VERTEX_DECL
};

struct GeometryToFragment
{
    float4 position : SV_POSITION;
    float2 vTexCoord0 : TEXCOORD0;
    float2 vTexCoord1 : TEXCOORD1;
    float4 vColour : COLOR0;
    float3 vViewNormal : TEXCOORD2;
    float3 vViewPosition : TEXCOORD3;
    float3 vObjectNormal : TEXCOORD4;
    float3 vObjectPosition : TEXCOORD5;
    GEOM_GLUE_FRAGMENT_DECL
#if defined(USE_MULTI_VIEWPORT_GEOM_SHADER)
    uint split : SV_ViewportArrayIndex;
#else
    uint split : SV_RenderTargetArrayIndex;
#endif
};

void EmitSplit(triangle VertexToFragment gin[3], inout TriangleStream<GeometryToFragment> stream, int split,
               bool project)
{
    for (int i = 0; i < 3; ++i) {
        GeometryToFragment gout = (GeometryToFragment)0;
        gout.vTexCoord0 = gin[i].vTexCoord0;
        gout.vTexCoord1 = gin[i].vTexCoord1;
        gout.vColour = gin[i].vColour;
        gout.vViewNormal = gin[i].vViewNormal;
        gout.vViewPosition = gin[i].vViewPosition;
        gout.vObjectNormal = gin[i].vObjectNormal;
        gout.vObjectPosition = gin[i].vObjectPosition;
        gout.position = project ? mul(pssmSplitMatrices[split], gin[i].position) : gin[i].position;
        gout.split = uint(split);
        stream.Append(gout);
    }
    stream.RestartStrip();
}

[maxvertexcount(NUM_VERTS_FOR_POLYS)]
#if defined(USE_GPU5_INSTANCED_GEOM_SHADER)
[instance(NUM_PSSM_SPLITS)]
#endif
void main(triangle VertexToFragment gin[3], inout TriangleStream<GeometryToFragment> stream,
          uint invocation : SV_GSInstanceID)
{
#if defined(USE_GPU5_INSTANCED_GEOM_SHADER)
    int split = pssmSplitRange.x + int(invocation);
    if (split <= pssmSplitRange.y)
        EmitSplit(gin, stream, split, true);
#elif defined(BUILD_INSTANCED_PSSM_SHADOWS)
    EmitSplit(gin, stream, 0, false);
#else
    int first = max(pssmSplitRange.x, 0);
    int last = min(pssmSplitRange.y, NUM_PSSM_SPLITS - 1);
    for (int split = first; split <= last; ++split)
        EmitSplit(gin, stream, split, true);
#endif
}
