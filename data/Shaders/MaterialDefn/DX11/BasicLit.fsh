// BasicLit (Direct3D 11): vertex colour times texture0 (USE_TEX0), with the
// material's diffuse and specular colours.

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

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo *= matDiffuse;
#if defined(USE_TEX0)
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0);
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
