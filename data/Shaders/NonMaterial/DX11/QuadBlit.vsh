// QuadBlit (Direct3D 11): a screen-space quad without vertex data. The four
// corners of the strip come from the vertex index; "SizeData" holds the
// quad's rectangle in clip space (left, bottom, right, top).

StdUniformBlock(SizeData)
{
    float4 quadRect;
};

struct QuadVertexToFragment
{
    float4 position : SV_POSITION;
    float2 quadTexCoord : TEXCOORD0;
};

QuadVertexToFragment main(uint vertexId : SV_VertexID)
{
    QuadVertexToFragment vout;
    float2 corner = float2(float(vertexId & 1u), float((vertexId >> 1) & 1u));
    vout.quadTexCoord = corner;
    vout.position = float4(lerp(quadRect.xy, quadRect.zw, corner), 0.0, 1.0);
    return vout;
}
