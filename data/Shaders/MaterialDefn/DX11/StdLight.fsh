// StdLight (Direct3D 11): the standard lit surface: texture0 (USE_TEX0) over
// the vertex colour and the material colours; DO_SIMPLE_BUMP tilts the
// normal by the bump texture's slope (register 1).

StdUniformBlock(MaterialData)
{
    float4 matDiffuse;
    float4 matSpecular;
    float specPower;
};

#if defined(USE_TEX0)
Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);
#endif
#if defined(DO_SIMPLE_BUMP)
Texture2D texBump : register(t1);
SamplerState texBumpSampler : register(s1);
#endif

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo *= matDiffuse;
#if defined(USE_TEX0)
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0);
#endif
#if defined(DO_SIMPLE_BUMP)
    float2 slope = texBump.Sample(texBumpSampler, fin.vTexCoord0).xy * 2.0 - 1.0;
    surface.normal = StdSafeNormalize(surface.normal + float3(slope, 0.0));
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
