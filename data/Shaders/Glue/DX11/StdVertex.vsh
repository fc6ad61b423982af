// StdVertex (Direct3D 11): the vertex stage of every material program. It
// reads what the vertex setup declares (VCX_*), lets the material edit the
// vertex (CALL_EDIT_VERTEX), projects it (StdProject) and hands the pixel
// stage the same interpolants whatever the format, so every vertex stage
// pairs with every pixel stage (StdFrag declares the same structure).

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
    VERTEX_GLUE_DECL_STD
};

struct StdVertexData
{
    float3 position;
    float3 normal;
    float4 colour;
    float2 texCoord0;
    float2 texCoord1;
};

VertexToFragment main(StdVertexInput vin)
{
    StdVertexData v;
    v.position = float3(0.0, 0.0, 0.0);
    v.normal = float3(0.0, 0.0, 1.0);
    v.colour = float4(1.0, 1.0, 1.0, 1.0);
    v.texCoord0 = float2(0.0, 0.0);
    v.texCoord1 = float2(0.0, 0.0);
#if defined(VCX_NO_VERTEX)
    // A strip of four corners in clip space.
    v.texCoord0 = float2(float(vin.vertexId & 1u), float((vin.vertexId >> 1) & 1u));
    v.position = float3(v.texCoord0 * 2.0 - 1.0, 0.0);
#endif
#if defined(VCX_GENERIC)
    v.position = vin.generic0.xyz;
    v.texCoord0 = vin.generic1.xy;
    v.normal = vin.generic2.xyz;
#endif
#if defined(VCX_POSITION)
    v.position = vin.position;
#endif
#if defined(VCX_NORMAL)
    v.normal = vin.normal;
#endif
#if defined(VCX_COLOR0)
    v.colour = vin.color0;
#endif
#if defined(VCX_TEXTURE0)
    v.texCoord0 = vin.texture0uv;
#endif
#if defined(VCX_TEXTURE1)
    v.texCoord1 = vin.texture1uv;
#endif
#if defined(CALL_EDIT_VERTEX)
    EditVertex(v.position, v.normal, v.colour, v.texCoord0);
#endif

    VertexToFragment vout = (VertexToFragment)0;
    vout.vTexCoord0 = v.texCoord0;
    vout.vTexCoord1 = v.texCoord1;
    vout.vColour = v.colour;
    vout.vObjectNormal = v.normal;
    vout.vObjectPosition = v.position;
    vout.vViewNormal = mul(modelView, float4(v.normal, 0.0)).xyz;
    vout.vViewPosition = mul(modelView, float4(v.position, 1.0)).xyz;
#if defined(VCX_NO_VERTEX)
    vout.position = float4(v.position, 1.0);
#else
    vout.position = StdProjectPosition(v.position);
#endif
    return vout;
}
