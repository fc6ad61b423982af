// Vertex setup p3c01t02t12 (Direct3D 11): the inputs of its vertex formats, met by
// the input layout's semantics; the skinned formats add their weights.

#define VCX_POSITION 1
#define VCX_COLOR0 1
#define VCX_TEXTURE0 1
#define VCX_TEXTURE1 1

struct StdVertexInput
{
    float3 position : POSITION0;
    float4 color0 : COLOR0;
    float2 texture0uv : TEXCOORD0;
    float2 texture1uv : TEXCOORD1;
    ANIMATION_DECL
};
