// UIShader (Direct3D 11): the vertex colour times the component's textures.
// With VERTEX_ONLY_ALPHA the first texture gives colour only and the vertex
// the alpha.

#if defined(USE_TEX0)
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
#endif
#if defined(USE_TEX1)
Texture2D texture1 : register(t1);
SamplerState sampler1 : register(s1);
#endif

struct UIVertexToFragment
{
    float4 position : SV_POSITION;
    float4 uiColour : COLOR0;
#if defined(USE_TEX0)
    float2 uiTexCoord0 : TEXCOORD0;
#endif
#if defined(USE_TEX1)
    float2 uiTexCoord1 : TEXCOORD1;
#endif
};

float4 main(UIVertexToFragment fin) : SV_Target
{
    float4 result = fin.uiColour;
#if defined(USE_TEX0)
    float4 first = texture0.Sample(sampler0, fin.uiTexCoord0);
#if defined(VERTEX_ONLY_ALPHA)
    result.rgb *= first.rgb;
#else
    result *= first;
#endif
#endif
#if defined(USE_TEX1)
    result *= texture1.Sample(sampler1, fin.uiTexCoord1);
#endif
    return result;
}
