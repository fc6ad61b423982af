// BasicUnlit (Direct3D 11): vertex colour, times texture0 (USE_TEX0;
// DISABLE_LAYER0 leaves the texture out), plus the emissive colour
// (USE_EMISSIVE). The texture and its sampler share register 0.

#if defined(USE_EMISSIVE)
StdUniformBlock(EmissiveData)
{
    float4 emissive;
};
#endif

#if defined(USE_TEX0) || defined(DISABLE_LAYER0)
Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);
#endif

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
#if defined(USE_TEX0) && !defined(DISABLE_LAYER0)
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0);
#endif
#if defined(USE_EMISSIVE)
    surface.emissive = emissive.rgb;
#endif
    return surface;
}
