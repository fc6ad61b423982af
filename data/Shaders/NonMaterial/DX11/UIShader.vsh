// UIShader (Direct3D 11): interface geometry in pixels of the view.
// "ScaleOffset" holds (offset x, offset y, scale x, scale y) from pixels to
// clip space. USE_TEX0 and USE_TEX1 pass one or two texture coordinates
// through.

StdUniformBlock(ScaleOffset)
{
    float4 scaleOffset;
};

struct UIVertexIn
{
    float3 position : POSITION0;
    float4 colour : COLOR0;
#if defined(USE_TEX0)
    float2 texCoord0 : TEXCOORD0;
#endif
#if defined(USE_TEX1)
    float2 texCoord1 : TEXCOORD1;
#endif
};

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

UIVertexToFragment main(UIVertexIn vin)
{
    UIVertexToFragment vout;
    vout.uiColour = vin.colour;
#if defined(USE_TEX0)
    vout.uiTexCoord0 = vin.texCoord0;
#endif
#if defined(USE_TEX1)
    vout.uiTexCoord1 = vin.texCoord1;
#endif
    vout.position = float4(vin.position.xy * scaleOffset.zw + scaleOffset.xy, 0.0, 1.0);
    return vout;
}
