// Vertex setup g04g14g24g34g44g54g62 (Direct3D 11): the generic inputs of its
// vertex formats, met by the input layout's semantics.

#define VCX_GENERIC 1

struct StdVertexInput
{
    float4 generic0 : GENERIC0;
    float4 generic1 : GENERIC1;
    float4 generic2 : GENERIC2;
    float4 generic3 : GENERIC3;
    float4 generic4 : GENERIC4;
    float4 generic5 : GENERIC5;
    float2 generic6 : GENERIC6;
    ANIMATION_DECL
};
