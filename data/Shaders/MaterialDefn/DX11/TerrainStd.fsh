// TerrainStd (Direct3D 11): ground: the main texture (register 0) over the
// material colours, its coverage the vertex colour's alpha (a blending
// layer's weight); DO_SIMPLE_BUMP tilts the normal by the bump texture
// (register 1).

StdUniformBlock(MaterialData)
{
    float4 matDiffuse;
    float4 matSpecular;
    float specPower;
};

Texture2D texMain : register(t0);
SamplerState texMainSampler : register(s0);
#if defined(DO_SIMPLE_BUMP)
Texture2D texBump : register(t1);
SamplerState texBumpSampler : register(s1);
#endif

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo = matDiffuse * texMain.Sample(texMainSampler, fin.vTexCoord0);
    surface.albedo.a *= fin.vColour.a;
#if defined(DO_SIMPLE_BUMP)
    float2 slope = texBump.Sample(texBumpSampler, fin.vTexCoord0).xy * 2.0 - 1.0;
    surface.normal = StdSafeNormalize(surface.normal + float3(slope, 0.0));
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
